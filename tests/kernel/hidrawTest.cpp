// The device link on a real kernel's HID stack: hidapi's hidraw backend
// talking to simulated Zolts that zoltsim-uhid puts on /dev/uhid. Runs inside
// the test virtual machine (runVm.sh); it needs the uhid and hid-generic
// modules and write access to /dev/uhid.
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "device/commandChannel.h"
#include "device/fileStore.h"
#include "device/firmware.h"
#include "device/hid.h"
#include "device/operations.h"
#include "device/protocol.h"
#include "device/zolt.h"
#include "hidrawSetup.h"
#include "simulator/simFirmware.h"
#include "simulator/simOptions.h"

namespace kerneltest {

// Two Zolts of different models, each with its own serial number.
const char* const DeviceText = "serial=5A01,name=Left+product=0x2208,serial=C0DE02,name=Right";

// Assigned in main before the tests run, and dereferenced unchecked by ConfigOf and the fixture.
// GoogleTest owns the object once it is registered, so nothing here deletes it.
HidrawEnvironment* Environment = nullptr;

// The reference points into the environment's options, which SetUp fills from DeviceText, so call
// this only after that parse has succeeded.
const sim::SimConfig& ConfigOf(int device) {
    return Environment->options().devices.at(device);
}

// Converts the configured serial text to the number held in the command slots, so that the two can
// be compared directly.
int32_t SerialOf(int device) {
    return ParseSerial(ConfigOf(device).serialString());
}

// Enumeration returns the collections of both Zolts together, and the serial number is what tells
// them apart. The list is empty while the device is unplugged.
hid::DeviceList Collections(int device) {
    hid::DeviceList found;
    for (const hid::DeviceInfo& info : hid::backend().enumerate(usb::VendorId, usb::ProductId))
        if (info.serialNumber == ConfigOf(device).serialString()) found.push_back(info);
    return found;
}

// Polls every 50 ms until the number of collections is exactly the expected one, and gives up
// after 30 seconds. The count covers both devices at five collections each: 10 means both are
// present, 5 means one is gone.
bool WaitForCollections(size_t expected) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (hid::backend().enumerate(usb::VendorId, usb::ProductId).size() != expected) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

HidrawEnvironment::HidrawEnvironment(std::string program) : program_(std::move(program)) {}

void HidrawEnvironment::SetUp() {
    std::string error;
    // The same text configures these options and the child process, so what the tests expect
    // matches what is simulated.
    ASSERT_TRUE(sim::ParseSimulateOptions(DeviceText, options_, error)) << error;
    ASSERT_EQ(hid::backend().init(), 0);
    ASSERT_TRUE(zoltsim_.start(program_, DeviceText, error)) << error;
    // Two devices times five collections makes 10. The tests compare exact numbers, so none may
    // start while some collections are still to appear.
    ASSERT_TRUE(WaitForCollections(options_.devices.size() * 5))
        << "hidraw shows " << hid::backend().enumerate(usb::VendorId, usb::ProductId).size()
        << " Zolt collections";
}

// Open handles are closed first, while the backend is still initialised. The backend itself is
// shut down last.
void HidrawEnvironment::TearDown() {
    CloseAllDevices();
    zoltsim_.stop();
    hid::backend().exit();
}

namespace {

class HidrawTest : public ::testing::Test {
  protected:
    // Both devices are cleared before each test because the tests compare exact request counts.
    // running() only says that a child was started and not stopped; one that died since then shows
    // up in clear, which gets no "ok" from it.
    void SetUp() override {
        ASSERT_TRUE(zoltsim().running());
        for (int d = 0; d < 2; ++d) ASSERT_TRUE(zoltsim().clear(d));
    }
    // Runs after a failed assertion too, so handles left open by an aborted test don't reach the
    // next one.
    void TearDown() override { CloseAllDevices(); }

    static ZoltsimProcess& zoltsim() { return Environment->zoltsim(); }
};

TEST_F(HidrawTest, DiscoveryFindsTwoZoltsWithFiveCollectionsEach) {
    for (int d = 0; d < 2; ++d) {
        hid::DeviceList collections = Collections(d);
        std::set<int> usages;
        for (const hid::DeviceInfo& info : collections) {
            EXPECT_EQ(info.usagePage, usb::UsagePage);
            // rfind with position 0 can only match at the start, which makes this a prefix test.
            EXPECT_EQ(info.path.rfind("/dev/hidraw", 0), 0u) << info.path;
            usages.insert(info.usage);
        }
        // The size and the set are both needed: five entries covering five different usages means
        // that each usage occurs exactly once.
        EXPECT_EQ(collections.size(), 5u) << "device " << d;
        EXPECT_EQ(usages, (std::set<int>{0, 1, 2, 3, 4})) << "device " << d;
    }

    ASSERT_EQ(DiscoverDevices(), 2);
    EXPECT_EQ(CommandChannel.deviceCount, 2);
    for (int d = 0; d < 2; ++d) {
        EXPECT_NE(CommandChannel.slots[d].handle, nullptr);
        EXPECT_EQ(CommandChannel.slots[d].serial, SerialOf(d));
    }
    // Two devices fill slots 0 and 1, so the slot after them must stay empty.
    EXPECT_EQ(CommandChannel.slots[2].handle, nullptr);

    // Each slot holds the device's usage-1 collection: that is where its
    // commands arrive.
    for (int d = 0; d < 2; ++d) {
        Zolt z;
        z.placeAt(d);
        ASSERT_EQ(QueryVersion(z), Result::Success);
        // Element i counts the requests on usage i. A single 1 also shows that discovery sent no
        // version request of its own since the fixture cleared the counts.
        EXPECT_EQ(zoltsim().count(d, Cmd::Version), (std::array<int, 5>{0, 1, 0, 0, 0})) << "device " << d;
    }
}

TEST_F(HidrawTest, DataInterfacesAreFourCollectionsOfTheSameDevice) {
    for (int d = 0; d < 2; ++d) {
        // Both devices are cleared on each pass, because the pass for device 0 leaves version
        // requests behind that would break the all-zero check on the other device when d is 1.
        ASSERT_TRUE(zoltsim().clear(0) && zoltsim().clear(1));
        DataChannelSearch search =
            OpenDataInterfaces(usb::VendorId, usb::ProductId, usb::UsagePage, SerialOf(d));
        EXPECT_EQ(search.count, MaxDataChannels);
        EXPECT_FALSE(search.openFailed);
        // One version query on each: the four answers come from four distinct
        // collections of this device and of no other.
        std::array<uint8_t, 64> request{Cmd::Version};
        // Byte 0 holds the command, the guard bytes follow from byte 1, and the rest of the 64
        // bytes stays zero.
        std::copy(Guard::Version.begin(), Guard::Version.end(), request.begin() + 1);
        for (int i = 0; i < search.count; ++i) {
            // 64 bytes of payload count as 65 written, since hidapi puts a report number byte in
            // front of them.
            ASSERT_EQ(my_hid_write(search.handles[i], request.data(), 64), 65);
            std::array<uint8_t, 64> answer{};
            EXPECT_EQ(
                hid::backend().read(search.handles[i], answer.data(), answer.size(), hid::ReadTimeoutMs), 64);
            // An answer repeats the command code with the acknowledge bit 0x80 set.
            EXPECT_EQ(answer[0], Cmd::Version | 0x80);
        }
        std::array<int, 5> counts = zoltsim().count(d, Cmd::Version);
        // Four ones and one zero mean four distinct collections. Two handles on the same
        // collection would produce a 2 and fail here.
        EXPECT_EQ(std::count(counts.begin(), counts.end(), 1), 4) << "device " << d;
        EXPECT_EQ(std::count(counts.begin(), counts.end(), 0), 1) << "device " << d;
        EXPECT_EQ(zoltsim().count(1 - d, Cmd::Version), (std::array<int, 5>{})) << "device " << 1 - d;
        // These handles came straight from OpenDataInterfaces rather than from a Zolt, so the test
        // closes them itself.
        for (int i = 0; i < search.count; ++i) hid::backend().close(search.handles[i]);
    }
}

TEST_F(HidrawTest, TransactRoundTripsReachTheRightDevice) {
    ASSERT_EQ(DiscoverDevices(), 2);
    for (int d = 0; d < 2; ++d) {
        Zolt z;
        z.placeAt(d);
        ASSERT_EQ(QueryVersion(z), Result::Success);
        ASSERT_EQ(Identify(z), Result::Success);
        const sim::SimConfig& c = ConfigOf(d);
        EXPECT_EQ(z.status.icdMajor, c.icdMajor);
        EXPECT_EQ(z.status.icdMinor, c.icdMinor);
        EXPECT_EQ(z.status.productCode, c.productCode);
        EXPECT_EQ(z.status.serialNumber, c.serialNumber);
        EXPECT_EQ(z.status.vendorId, usb::VendorId);
        EXPECT_TRUE(z.status.ready());
        EXPECT_FALSE(z.status.incompatible());
    }

    // Full 64-byte requests and answers: each device stores records of its
    // own and gives back exactly those bytes.
    const uint8_t addresses[][2] = {{0, 0}, {5, 1}, {13, 3}, {0x0F, 2}, {0x10, 3}};
    // Round 0 writes all records to both devices before round 1 reads any back. A write that
    // reached the wrong device would therefore have replaced that device's record by the time it
    // is read.
    for (int round = 0; round < 2; ++round) {
        for (int d = 0; d < 2; ++d) {
            for (const auto& address : addresses) {
                CommandPacket packet(d, round == 0 ? Cmd::WriteAction : Cmd::ReadAction);
                packet.append(address[0]);
                packet.append(address[1]);
                uint8_t record[16];
                // The bytes depend on device, event and position, and wrap at 256. For event 5,
                // byte 0 is 35 on device 0 and 17 + 35 = 52 on device 1. Both rounds compute the
                // same record, so nothing has to be kept between them.
                for (int i = 0; i < 16; ++i)
                    record[i] = static_cast<uint8_t>(0x11 * d + address[0] * 7 + i * 13);
                // A read request carries only the two address bytes; the record is sent in the
                // write round alone.
                if (round == 0) packet.append(record, 16);
                ASSERT_EQ(Transact(packet), Result::Success);
                if (round == 1) {
                    // The stored record starts at response byte 1, after the command byte.
                    EXPECT_TRUE(std::equal(record, record + 16, packet.response.begin() + 1))
                        << "device " << d << " event " << int(address[0]);
                }
            }
        }
    }
    // Five addresses, each read once, all on usage 1. This is checked before the refused request
    // below, which uses the same command code and would add to the count.
    for (int d = 0; d < 2; ++d)
        EXPECT_EQ(zoltsim().count(d, Cmd::ReadAction), (std::array<int, 5>{0, 5, 0, 0, 0}));

    // An address the device refuses comes back without the acknowledge bit.
    CommandPacket refused(0, Cmd::ReadAction);
    refused.append(0x20);
    refused.append(0);
    EXPECT_EQ(Transact(refused), Result::CommunicationError);
    // The channel is still in step afterwards.
    Zolt z;
    z.placeAt(1);
    EXPECT_EQ(CheckPresence(z), Result::Success);
}

TEST_F(HidrawTest, PresenceCheckFailsWhenTheDeviceIsUnplugged) {
    ASSERT_EQ(DiscoverDevices(), 2);
    Zolt left, right;
    left.placeAt(0);
    right.placeAt(1);
    ASSERT_EQ(CheckPresence(left), Result::Success);
    ASSERT_EQ(CheckPresence(right), Result::Success);

    ASSERT_TRUE(zoltsim().unplug(1));
    // The first failure closes the handle but leaves deviceCount at 2, so slot numbers don't shift
    // under the other Zolt. The second check on the right device must then fail on the closed
    // handle as well, while the left one keeps working.
    EXPECT_EQ(CheckPresence(right), Result::CommunicationError);
    EXPECT_EQ(CommandHandle(1), nullptr);  // the failed handle is closed
    EXPECT_EQ(CommandChannel.deviceCount, 2);
    EXPECT_EQ(CheckPresence(right), Result::CommunicationError);
    EXPECT_EQ(CheckPresence(left), Result::Success);

    // Rediscovery finds only the device that is left.
    ASSERT_TRUE(WaitForCollections(5));
    EXPECT_EQ(DiscoverDevices(), 1);
    EXPECT_EQ(CommandChannel.slots[0].serial, SerialOf(0));
    EXPECT_TRUE(Collections(1).empty());

    // Plugged in again, it is back with what it stored.
    ASSERT_TRUE(zoltsim().plug(1));
    ASSERT_TRUE(WaitForCollections(10));
    ASSERT_EQ(DiscoverDevices(), 2);
    // The returning device takes slot 1 again, so placing the Zolt there reaches the same hardware
    // as before.
    EXPECT_EQ(CommandChannel.slots[1].serial, SerialOf(1));
    right.placeAt(1);
    EXPECT_EQ(CheckPresence(right), Result::Success);
}

// A xorshift generator that gives the same bytes for the same size and seed, so the expected
// content can be made again instead of stored. The seed changes only the low byte of the start
// value, so the state is never zero; a zero state would yield nothing but zeros.
std::vector<uint8_t> PatternOf(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t x = 0x2545F491u ^ seed;
    for (uint8_t& b : bytes) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return bytes;
}

TEST_F(HidrawTest, FilesTravelOverFourDataInterfacesAndComeBackUnchanged) {
    ASSERT_EQ(DiscoverDevices(), 2);
    struct Case {
        int device;
        uint32_t size;
    };
    // A few hundred KB on one device; on the other a file smaller than the
    // four portions together, so every slot starts on its own 4 KB page.
    const Case cases[] = {{0, 300000}, {1, 20000}};
    constexpr int Id = 42;
    Zolt zolts[2];
    for (const Case& c : cases) {
        Zolt& zolt = zolts[c.device];
        zolt.placeAt(c.device);
        ASSERT_EQ(LoadStatus(zolt), Result::Success);
        FileStore& store = zolt.fileStore;
        ASSERT_EQ(store.channelCount, MaxDataChannels) << "device " << c.device;
        // The upload needs id 42 to be free, so a file already stored under it is deleted first.
        if (store.FileExists(Id)) {
            ASSERT_EQ(store.DeleteFile(Id), FileStatus::Success);
        }
        // Cleared after the status load and the possible delete, so that the counts below cover
        // the upload alone.
        ASSERT_TRUE(zoltsim().clear(c.device));

        FileRecord upload;
        upload.id = Id;
        upload.setName("kernel " + std::to_string(c.device) + ".wav");
        std::vector<uint8_t> bytes = PatternOf(c.size, static_cast<uint8_t>(c.device));
        upload.SetFileData(bytes.data(), bytes.size());
        ASSERT_EQ(UploadFile(store, upload), Result::Success) << "device " << c.device;
        EXPECT_TRUE(upload.onDevice);

        // The chunks went over four collections side by side, every byte once.
        std::array<int, 5> chunks = zoltsim().count(c.device, Cmd::WriteChunk);
        EXPECT_EQ(std::count_if(chunks.begin(), chunks.end(), [](int n) { return n > 0; }), 4)
            << "device " << c.device;
        int total = 0;
        for (int n : chunks) total += n;
        // The lower bound is the size divided by the chunk size, rounded up. The upper bound
        // allows for four portions that may each end in a partly filled chunk, which adds at most
        // four to the rounded-down quotient.
        EXPECT_GE(total, static_cast<int>((c.size + WriteChunkBytes - 1) / WriteChunkBytes));
        EXPECT_LE(total, static_cast<int>(c.size / WriteChunkBytes) + 4);
    }

    // Reading back starts only after both uploads, so content that went to the wrong device would
    // be noticed.
    for (const Case& c : cases) {
        FileStore& store = zolts[c.device].fileStore;
        store.RefreshDirectory();
        auto entry = std::find_if(store.directory.begin(), store.directory.end(),
                                  [](const DirectoryEntry& e) { return e.id == Id; });
        ASSERT_NE(entry, store.directory.end()) << "device " << c.device;
        EXPECT_EQ(entry->size, c.size);
        // The name field is read as a C string, up to its first zero byte.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry->name.data())),
                  "kernel " + std::to_string(c.device) + ".wav");

        ASSERT_TRUE(zoltsim().clear(c.device));
        // The record is built by hand with id, size and onDevice but no data, so the bytes
        // compared below can only come from the device.
        FileRecord download;
        download.id = Id;
        download.size = c.size;
        download.onDevice = true;
        ASSERT_EQ(DownloadFile(store, download), Result::Success) << "device " << c.device;
        ASSERT_TRUE(download.hasData());
        std::vector<uint8_t> expected = PatternOf(c.size, static_cast<uint8_t>(c.device));
        // The equal sizes asserted here keep the std::mismatch below within both buffers, as it is
        // given no end for the second one.
        ASSERT_EQ(download.data->size(), expected.size());
        EXPECT_TRUE(*download.data == expected)
            << "device " << c.device << ": the bytes differ from the first at "
            << std::mismatch(expected.begin(), expected.end(), download.data->begin()).first -
                   expected.begin();
        std::array<int, 5> reads = zoltsim().count(c.device, Cmd::ReadChunk);
        EXPECT_EQ(std::count_if(reads.begin(), reads.end(), [](int n) { return n > 0; }), 4)
            << "device " << c.device;
    }
}

// What the window does with a Zolt, on the kernel's stack where every open
// handle of a collection gets its own copy of each answer: load (name,
// settings, directory, 64 action records), add a file and edit an action,
// save, then load afresh, retrieve with the bytes compared, and check presence.
TEST_F(HidrawTest, LoadEditSaveRetrieveAndPresenceCheck) {
    ASSERT_EQ(DiscoverDevices(), 2);
    for (int d = 0; d < 2; ++d) {
        // Adds the device number to every failure message in this pass, so the single assertions
        // needn't carry it.
        SCOPED_TRACE(testing::Message() << "device " << d);
        Zolt zolt;
        zolt.placeAt(d);
        ASSERT_EQ(LoadConfiguration(zolt), Result::Success);
        ASSERT_EQ(zolt.fileStore.channelCount, MaxDataChannels);

        // Sizes are 20000 and 27000 with seeds 50 and 51, so the two devices get different
        // content.
        std::vector<uint8_t> bytes = PatternOf(20000 + 7000 * d, static_cast<uint8_t>(50 + d));
        FileRecord source;
        source.setName("flow " + std::to_string(d) + ".bin");
        source.SetFileData(bytes.data(), bytes.size());
        int id = zolt.workingConfig.AddFile(source);
        ASSERT_NE(id, EmptyFileId);
        ActionTable& actions = zolt.workingConfig.actions;
        // A 3 becomes 4 and anything else becomes 3, so the edit is a real change whatever the
        // device held before.
        actions.at(0, 5 + d).command = actions.at(0, 5 + d).command == 3 ? 4 : 3;
        const int command = actions.at(0, 5 + d).command;
        ASSERT_EQ(SaveConfiguration(zolt), Result::Success);
        EXPECT_TRUE(zolt.deviceConfig.equals(zolt.workingConfig));

        // A second Zolt object starts without the first one's state, so what it shows after
        // loading was read from the device.
        Zolt again;
        again.placeAt(d);
        ASSERT_EQ(LoadConfiguration(again), Result::Success);
        EXPECT_EQ(again.workingConfig.actions.at(0, 5 + d).command, command);
        // The pointer leads into again.workingConfig, and RetrieveFiles is expected to fill that
        // same record in place. Don't use it after RemoveFile below.
        const FileRecord* record = again.workingConfig.findRecord(id);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->size, bytes.size());
        ASSERT_EQ(RetrieveFiles(again), Result::Success);
        ASSERT_TRUE(record->hasData());
        EXPECT_TRUE(*record->data == bytes)
            << "the bytes differ from the first at "
            << std::mismatch(bytes.begin(), bytes.end(), record->data->begin()).first - bytes.begin();
        EXPECT_EQ(CheckPresence(again), Result::Success);

        // Leave the device as it was for the other tests.
        again.workingConfig.RemoveFile(id);
        EXPECT_EQ(SaveConfiguration(again), Result::Success);
        EXPECT_FALSE(again.fileStore.FileExists(id));
    }
}

TEST_F(HidrawTest, FirmwareTransferIsCheckedAndActiveAfterTheRestart) {
    ASSERT_EQ(DiscoverDevices(), 2);
    const sim::SimFirmwareVersion next{3, 0x12, 0x0345};
    std::vector<uint8_t> image = sim::MakeFirmwareImage(next, PatternOf(40000, 7));
    std::vector<uint8_t> damaged = image;
    // The flipped bit lies halfway into the 40000 bytes behind the header, so the header itself
    // stays intact.
    damaged[FirmwareHeader::Size + 20000] ^= 0x01;

    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path();
    // The process id in the name keeps simultaneous runs apart. The temporary stream is destroyed
    // at the end of its statement, so the file is flushed and closed before the path is returned.
    auto save = [&](const std::vector<uint8_t>& bytes, const std::string& name) {
        fs::path path = dir / (name + "-" + std::to_string(::getpid()) + ".img");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path.string();
    };
    std::string good = save(image, "qel-kernel-good"), bad = save(damaged, "qel-kernel-bad");

    Zolt zolt;
    zolt.placeAt(1);
    // One flipped bit: the whole image travels, and the device's check refuses it.
    EXPECT_EQ(LoadFirmware(zolt, bad), Result::InvalidFirmware);

    // Drops the requests of the refused transfer, so the counts below belong to the good image
    // only.
    ASSERT_TRUE(zoltsim().clear(1));
    ASSERT_EQ(LoadFirmware(zolt, good), Result::Success);
    // Rounds up, so a partly filled last chunk counts as one. Unlike file data, all firmware
    // chunks go through the usage-1 collection.
    const int chunks = static_cast<int>((FirmwareTransferLength(40000) + FirmwareTransfer::ChunkSize - 1) /
                                        FirmwareTransfer::ChunkSize);
    EXPECT_EQ(zoltsim().count(1, Cmd::FirmwareData), (std::array<int, 5>{0, chunks, 0, 0, 0}));
    EXPECT_EQ(zoltsim().count(1, Cmd::FirmwareCheck), (std::array<int, 5>{0, 1, 0, 0, 0}));
    fs::remove(good);
    fs::remove(bad);

    // The restart takes the device off the bus; it comes back with the new firmware.
    ASSERT_EQ(RebootZolt(zolt), Result::Success);
    // Waiting for 5 first matters: the count is still 10 until the device leaves the bus, so
    // waiting for 10 alone could succeed before the restart has begun.
    ASSERT_TRUE(WaitForCollections(5)) << "the device did not restart";
    ASSERT_TRUE(WaitForCollections(10)) << "the device did not come back";
    ASSERT_EQ(DiscoverDevices(), 2);
    Zolt restarted;
    restarted.placeAt(1);
    ASSERT_EQ(QueryVersion(restarted), Result::Success);
    ASSERT_EQ(Identify(restarted), Result::Success);
    EXPECT_EQ(restarted.status.serialNumber, ConfigOf(1).serialNumber);
    EXPECT_EQ(restarted.status.firmwareMajor, next.major);
    EXPECT_EQ(restarted.status.firmwareMinor, next.minor);
    EXPECT_EQ(restarted.status.firmwareBuild, next.build);
}

}  // namespace
}  // namespace kerneltest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // A write to a child that has died then fails with an error that ZoltsimProcess can handle,
    // instead of ending the test program.
    std::signal(SIGPIPE, SIG_IGN);

    // zoltsim-uhid: --zoltsim=PATH, else $QEL_ZOLTSIM_UHID, else beside this program.
    std::string program;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // "--zoltsim=" is 10 characters long, so the path starts at index 10. If the option is
        // repeated, the last one wins.
        if (arg.rfind("--zoltsim=", 0) == 0) program = arg.substr(10);
    }
    if (program.empty() && std::getenv("QEL_ZOLTSIM_UHID")) program = std::getenv("QEL_ZOLTSIM_UHID");
    if (program.empty()) {
        char self[PATH_MAX] = {};
        // readlink adds no terminating zero, so the string below is built from the returned
        // length.
        ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
        // Keeps everything up to the last slash: "/a/b/test" gives "/a/b/zoltsim-uhid". If
        // readlink failed, rfind returns npos, npos + 1 wraps to 0, and the bare name is left,
        // which execv looks up in the current directory.
        program = dir.substr(0, dir.rfind('/') + 1) + "zoltsim-uhid";
    }
    kerneltest::Environment = new kerneltest::HidrawEnvironment(program);
    ::testing::AddGlobalTestEnvironment(kerneltest::Environment);
    return RUN_ALL_TESTS();
}
