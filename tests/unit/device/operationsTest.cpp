// Whole-device operations against the simulated Zolt: load, save with its
// file transfers, retrieval, and a save that loses the device at every one of
// its commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>

#include "base/bigEndian.h"
#include "device/commandChannel.h"
#include "device/operations.h"
#include "device/settingsTransfer.h"
#include "device/zolt.h"
#include "fileStoreTestData.h"
#include "model/configFile.h"
#include "support/configFileImage.h"
#include "support/savedFiles.h"
#include "support/scratchDirectory.h"
#include "support/simFixture.h"
#include "support/tempPath.h"

namespace {

using test::Files;

// A simulated Zolt with three files and two actions, and a Zolt object that
// has loaded its configuration. Owns its bus so that tests can make many.
struct World {
    // The device is stocked before its files are copied into the expected set, and both happen
    // before the host connects. Loading the configuration is left to the test.
    explicit World(sim::SimConfig config = {}) : device(bus.addDevice(config)) {
        test::StockUsedDevice(device);
        files = test::FilesOf(device);
        connect();
    }
    // The body runs before the members are destroyed, so the handles are closed while the bus and
    // its backend still exist.
    ~World() { CloseAllDevices(); }

    // Also used after a replug, to find the device again and tie the same Zolt object to it. A
    // failed ASSERT leaves only this function, not the calling test.
    void connect() {
        ASSERT_EQ(DiscoverDevices(), 1);
        test::Place(zolt);
    }

    // The files the device holds, by id.
    Files deviceFiles() const { return test::FilesOf(device); }

    // The declaration order matters: the backend and the device reference both depend on the bus,
    // so it is built first and destroyed last.
    sim::SimBus bus;
    sim::ScopedBackend installed{bus};
    sim::SimulatedZolt& device;
    Files files;  // what the device should hold after the next save
    Zolt zolt;
};

class OperationsTest : public test::SimTest {
  protected:
    // The load is here and not in a constructor because ASSERT returns from the function, which a
    // constructor does not allow.
    void SetUp() override { ASSERT_EQ(LoadConfiguration(world.zolt), 0); }
    World world;
    Zolt& zolt = world.zolt;
    sim::SimulatedZolt& device = world.device;
};

// Directory requests share one command byte and carry their sub-command in byte 1, so counting by
// command alone would mix them.
size_t countSub(const sim::SimulatedZolt& device, uint8_t sub) {
    auto all = device.requestsFor(Cmd::Directory);
    return std::count_if(all.begin(), all.end(),
                         [&](const sim::LoggedRequest& r) { return r.bytes[1] == sub; });
}

TEST_F(OperationsTest, LoadReadsTheWholeConfiguration) {
    test::RecordingLogger log;
    Log::CurrentLogger = &log;
    Zolt other;
    other.deviceIndex = 0;
    other.usbSerial = zolt.usbSerial;
    // A value the device does not have. The load must overwrite it, which the last check of this
    // test confirms.
    other.workingConfig.bassLevel = 9;
    ASSERT_EQ(LoadConfiguration(other), 0);
    EXPECT_EQ(log.headings, (std::vector<std::string>{"Loading Configuration", "Loading Zolt Status"}));

    const ZoltConfig& c = other.deviceConfig;
    EXPECT_EQ(c.nameText(), "My Zolt");
    EXPECT_EQ(c.fileCapacity, device.config.fileCapacity);
    EXPECT_EQ(c.startupVolume, 160);
    EXPECT_EQ(other.fileStore.channelCount, 4);
    EXPECT_EQ(other.fileStore.icdMinor, 0x37);
    // The records are packed in order of id: the device holds ids 0, 2 and 5, and they fill
    // entries 0, 1 and 2. Many tests here rely on this, such as files[1] meaning id 2.
    ASSERT_EQ(c.files[0].id, 0);
    EXPECT_EQ(c.files[0].role(), 1);
    EXPECT_EQ(c.files[0].sampleRate, 11025);
    EXPECT_EQ(c.files[1].id, 2);
    EXPECT_EQ(c.files[1].kind(), FileKind::Script);
    EXPECT_EQ(c.files[2].id, 5);
    EXPECT_EQ(c.files[2].bits, 16);
    EXPECT_TRUE(c.files[3].empty());
    // A load brings the directory but not the contents, so a later step that needs the bytes has
    // to retrieve them.
    for (const FileRecord& r : c.files) EXPECT_FALSE(r.hasData());
    EXPECT_EQ(c.actions.at(0, 0).command, 2);
    EXPECT_FALSE(c.actions.startup(5).isEmpty());
    EXPECT_TRUE(other.workingConfig.equals(c));
    EXPECT_EQ(other.workingConfig.bassLevel, 0);
}

TEST_F(OperationsTest, ServiceModeLoadsNoConfiguration) {
    sim::SimConfig config;
    config.mode = 'S';
    // The mode is part of the configuration a device is added with, so this test needs a World of
    // its own beside the fixture's.
    World service(config);
    service.zolt.workingConfig.bassLevel = 5;
    ASSERT_EQ(LoadConfiguration(service.zolt), 0);
    EXPECT_TRUE(service.zolt.status.serviceMode());
    for (uint8_t cmd : {Cmd::ReadName, Cmd::ReadSettings, Cmd::Directory, Cmd::ReadAction, Cmd::OpenFile})
        EXPECT_TRUE(service.device.requestsFor(cmd).empty()) << int(cmd);
    // The edit made above is gone: even without a configuration to read, the load makes the
    // working copy equal to the device copy.
    EXPECT_TRUE(service.zolt.workingConfig.equals(service.zolt.deviceConfig));
    EXPECT_EQ(service.zolt.fileStore.channelCount, 0);
}

TEST_F(OperationsTest, ASaveWithoutNewFilesHasNoTransferPhase) {
    test::RecordingProgress progress;
    zolt.workingConfig.bassLevel = -3;
    zolt.workingConfig.files[0].setRole(3);
    zolt.workingConfig.actions.at(2, 4).command = 3;
    // Drops the requests of the load, so the counts below belong to the save alone.
    device.requests.clear();

    ASSERT_EQ(SaveConfiguration(zolt), 0);
    ASSERT_EQ(progress.phases.size(), 1u);
    EXPECT_EQ(progress.phases[0].message, "Saving Configuration...");
    EXPECT_EQ(progress.phases[0].total, 100u);
    EXPECT_EQ(progress.phases[0].advanced, 100);
    EXPECT_EQ(progress.pauses, 1);
    // Changing one role still sends 60 of these requests, as many as there are file ids from 0 to
    // 59. The action writes behave the same way: one edited action leads to all 64 being written.
    EXPECT_EQ(countSub(device, 10), 60u);
    EXPECT_EQ(device.requestsFor(Cmd::WriteAction).size(), 64u);
    EXPECT_TRUE(device.requestsFor(Cmd::WriteChunk).empty());
    EXPECT_TRUE(device.requestsFor(Cmd::DeleteFile).empty());
    // The level is stored as a signed byte: -3 is 256 - 3 = 253, or 0xFD.
    EXPECT_EQ(device.settings.bass, 0xFD);
    EXPECT_EQ(sim::ReportedAttributes(*device.flash.find(0)) >> 2 & 0x1F, 8);
    // Records are stored in rows of 14, so the action at (2, 4) is record 32.
    EXPECT_EQ(device.actions.records[2 * 14 + 4][0], 5);  // command 3's device code
    EXPECT_TRUE(zolt.deviceConfig.equals(zolt.workingConfig));
    EXPECT_EQ(world.deviceFiles(), world.files);
}

TEST_F(OperationsTest, RemoveAllThenSaveErasesFirst) {
    test::RecordingProgress progress;
    // Changes only the working copy and marks an erase as owed. The device keeps its files until
    // the save below.
    RemoveAllFiles(zolt);
    std::vector<uint8_t> a = test::Wav(22050, 16, 6000, 11), b = test::Pattern(4000, 12);
    int idA = zolt.workingConfig.AddFile(test::MakeRecord("a.wav", a));
    int idB = zolt.workingConfig.AddFile(test::MakeRecord("b.txt", b, 0x1080));
    device.requests.clear();
    sleeper.waits.clear();

    ASSERT_EQ(SaveConfiguration(zolt), 0);
    EXPECT_EQ(world.deviceFiles(), (Files{{idA, a}, {idB, b}}));
    EXPECT_TRUE(device.requestsFor(Cmd::DeleteFile).empty());
    // Looks for the first request in the range of file commands. It must be the erase: an upload
    // that came before it would be wiped along with the old files.
    auto first =
        std::find_if(device.requests.begin(), device.requests.end(), [](const sim::LoggedRequest& r) {
            return r.bytes[0] >= Cmd::OpenFile && r.bytes[0] <= Cmd::EraseAll;
        });
    ASSERT_NE(first, device.requests.end());
    EXPECT_EQ(first->bytes[0], Cmd::EraseAll);
    ASSERT_EQ(progress.phases.size(), 2u);
    EXPECT_EQ(progress.phases[0].message, "Transferring files...");
    // The phase is measured in bytes of the files to upload, so the progress must add up to
    // exactly the two new sizes.
    EXPECT_EQ(progress.phases[0].total, a.size() + b.size());
    EXPECT_EQ(progress.phases[0].advanced, static_cast<long>(a.size() + b.size()));
    EXPECT_EQ(progress.pauses, 2);
    EXPECT_EQ(sleeper.waits, (std::vector<unsigned>{500, 500, 500, 500}));
    EXPECT_FALSE(zolt.filesChanged);
    EXPECT_TRUE(zolt.workingConfig.files[0].onDevice);
    EXPECT_TRUE(zolt.deviceConfig.equals(zolt.workingConfig));
}

// "Remove All" only changes the working copy; once a reload has put the
// device's files back into it, the next save must not erase them.
TEST_F(OperationsTest, AReloadDropsThePendingEraseOfRemoveAll) {
    // Both functions refresh the working copy from the device, so both must cancel the owed erase.
    // The removal is repeated in each round because the reload before it undid the last one.
    const struct {
        const char* label;
        ResultCode (*reload)(Zolt&);
    } reloads[] = {{"LoadConfiguration", LoadConfiguration}, {"ReadName", ReadName}};
    for (const auto& r : reloads) {
        SCOPED_TRACE(r.label);
        RemoveAllFiles(zolt);
        ASSERT_EQ(r.reload(zolt), 0);
        EXPECT_FALSE(zolt.filesChanged);
        ASSERT_TRUE(zolt.workingConfig.files[0].onDevice);
        // Gives the save something to show: a bass of 0xFC on the device proves that it ran and
        // did not simply skip everything.
        zolt.workingConfig.bassLevel = -4;
        device.requests.clear();

        ASSERT_EQ(SaveConfiguration(zolt), 0);
        EXPECT_TRUE(device.requestsFor(Cmd::EraseAll).empty());
        EXPECT_TRUE(world.deviceFiles() == world.files) << device.flash.files.size() << " files left";
        EXPECT_EQ(device.settings.bass, 0xFC);
    }
}

TEST_F(OperationsTest, AReplacedRecordIsDeletedAndUploadedAgain) {
    std::vector<uint8_t> fresh = test::Pattern(7000, 21);
    // The replacement keeps the id, so the device has to lose the old file 2 before the new one
    // can be written under the same id. File 5 is only deleted.
    zolt.workingConfig.ReplaceFile(2, test::MakeRecord("notes2.txt", fresh));
    zolt.workingConfig.RemoveFile(5);
    device.requests.clear();

    ASSERT_EQ(SaveConfiguration(zolt), 0);
    auto deletes = device.requestsFor(Cmd::DeleteFile);
    ASSERT_EQ(deletes.size(), 2u);
    // The deletes go out in order of id, the replaced file as well as the removed one.
    EXPECT_EQ(deletes[0].bytes[1], 2);
    EXPECT_EQ(deletes[1].bytes[1], 5);
    EXPECT_EQ(world.deviceFiles(), (Files{{0, world.files[0]}, {2, fresh}}));
    EXPECT_EQ(device.flash.find(2)->nameText(), "notes2.txt");
    EXPECT_EQ(device.flash.find(2)->attributes, 0x1080);  // kept by the replacement
}

TEST_F(OperationsTest, AFailedUploadStopsBeforeTheActions) {
    zolt.workingConfig.AddFile(test::MakeRecord("big.bin", test::Pattern(5000)));
    zolt.workingConfig.actions.at(0, 3).command = 4;
    ZoltConfig before;
    CopyConfig(before, zolt.deviceConfig);
    // The device has no room for the new file, so the save fails at the upload. The directory and
    // action writes come after it and must not be sent.
    device.flash.storageFull = true;
    device.requests.clear();

    EXPECT_EQ(SaveConfiguration(zolt), 1);
    EXPECT_TRUE(device.requestsFor(Cmd::WriteAction).empty());
    EXPECT_EQ(countSub(device, 10), 0u);
    // The three stocked files fill entries 0 to 2, so the added one is entry 3.
    EXPECT_FALSE(zolt.workingConfig.files[3].onDevice);
    // The device copy still describes what the device really holds, so the working copy differs
    // from it and the changes count as unsaved.
    EXPECT_TRUE(zolt.deviceConfig.equals(before));
    EXPECT_FALSE(zolt.workingConfig.equals(zolt.deviceConfig));
}

// Files the device could not take, or whose content is not at hand, stop the
// save before a single command goes out: nothing is renamed, set or erased.
TEST_F(OperationsTest, FilesTheZoltCannotTakeStopTheSaveBeforeAnythingIsSent) {
    // One way to damage the working copy, the result of the save and the text that explains it.
    // The text is computed from the Zolt after the change, because it quotes the display names of
    // the records.
    struct Case {
        const char* label;
        std::function<void(Zolt&)> change;
        ResultCode result;
        // What the window tells the user: the file and the rule it breaks.
        std::function<std::wstring(const Zolt&)> problem;
    } cases[] = {
        {"id 60", [](Zolt& z) { z.workingConfig.files[1].id = 60; }, Result::InvalidConfigFile,
         [](const Zolt& z) {
             return L"\"" + z.workingConfig.files[1].displayName() +
                    L"\": id 60 is outside 0-59 (255 marks an empty entry)";
         }},
        {"the same id twice", [](Zolt& z) { z.workingConfig.files[2].id = 0; }, Result::InvalidConfigFile,
         [](const Zolt& z) {
             return L"\"" + z.workingConfig.files[2].displayName() + L"\": id 0 is already the id of \"" +
                    z.workingConfig.files[0].displayName() + L"\"";
         }},
        {"a new file of 0 bytes", [](Zolt& z) { z.workingConfig.AddFile(test::MakeRecord("none.bin", {})); },
         Result::InvalidConfigFile,
         [](const Zolt&) { return std::wstring(L"\"none.bin\": size 0 is outside 1-16773120 bytes"); }},
        {"a new file without its content",
         [](Zolt& z) {
             // The record keeps its size but loses its bytes. It breaks no rule of the format, so
             // there is no text for the user, yet the save cannot send it and fails with
             // UnknownError.
             FileRecord record = test::MakeRecord("gone.bin", test::Pattern(300));
             record.releaseData();
             z.workingConfig.AddFile(record);
         },
         Result::UnknownError, [](const Zolt&) { return std::wstring(); }},
        {"an erase owed with a file of 0 bytes",
         [](Zolt& z) {
             // With an erase owed, even a file already on the device has to be written again, so
             // its size is checked like that of a new one.
             z.filesChanged = true;
             z.workingConfig.files[0].size = 0;
         },
         Result::InvalidConfigFile,
         [](const Zolt& z) {
             return L"\"" + z.workingConfig.files[0].displayName() +
                    L"\": size 0 is outside 1-16773120 bytes";
         }},
    };
    for (const Case& c : cases) {
        World w;
        ASSERT_EQ(LoadConfiguration(w.zolt), 0);
        // Without this edit an empty request log would prove little. With it, a save that went
        // ahead would have something to send.
        w.zolt.workingConfig.bassLevel = 7;
        c.change(w.zolt);
        w.device.requests.clear();
        EXPECT_EQ(FileProblemBeforeSave(w.zolt), c.problem(w.zolt)) << c.label;
        EXPECT_EQ(SaveConfiguration(w.zolt), c.result) << c.label;
        EXPECT_TRUE(w.device.requests.empty()) << c.label;
        EXPECT_EQ(w.deviceFiles(), w.files) << c.label;
    }
}

// A transfer that breaks off while the device still answers: the file the
// device created at its full size goes, so it cannot pass for complete; the
// next upload writes it again even when the device would not delete it.
TEST_F(OperationsTest, AnUploadThatBreaksOffLeavesNoFileBehind) {
    for (bool deletable : {true, false}) {
        SCOPED_TRACE(deletable ? "the device deletes" : "the device refuses deletes");
        World w;
        ASSERT_EQ(LoadConfiguration(w.zolt), 0);
        std::vector<uint8_t> bytes = test::Pattern(30000, 17);
        int id = w.zolt.workingConfig.AddFile(test::MakeRecord("long.bin", bytes));
        // The upload gets 40 chunks through and then fails in the middle of the file. Setting -1
        // later lifts the limit for the second save.
        w.device.flash.chunkWritesLeft = 40;
        w.device.flash.refuseDelete = !deletable;

        EXPECT_EQ(SaveConfiguration(w.zolt), 1);
        const FileRecord& record = *w.zolt.workingConfig.findRecord(id);
        EXPECT_FALSE(record.onDevice);
        EXPECT_TRUE(record.uploadIncomplete);
        // The partial file is gone exactly when the device allows deletes. When it does not,
        // uploadIncomplete is what makes the next save write the file again.
        EXPECT_EQ(w.device.flash.find(id) == nullptr, deletable);
        EXPECT_EQ(w.zolt.fileStore.transferPhase, TransferPhase::Idle);

        w.device.flash.chunkWritesLeft = -1;
        ASSERT_EQ(SaveConfiguration(w.zolt), 0);
        ASSERT_NE(w.device.flash.find(id), nullptr);
        EXPECT_EQ(w.device.flash.find(id)->bytes, bytes);
        EXPECT_FALSE(w.zolt.workingConfig.findRecord(id)->uploadIncomplete);
        EXPECT_TRUE(w.zolt.deviceConfig.equals(w.zolt.workingConfig));
    }
}

// The replaced file would stay and stand in for its replacement.
TEST_F(OperationsTest, ARefusedDeleteFailsTheSave) {
    // A copy of the old contents, taken before the save, to show that the refused delete left them
    // untouched.
    std::vector<uint8_t> old = device.flash.find(2)->bytes, fresh = test::Pattern(7000, 21);
    zolt.workingConfig.ReplaceFile(2, test::MakeRecord("notes2.txt", fresh));
    device.flash.refuseDelete = true;
    device.requests.clear();

    EXPECT_EQ(SaveConfiguration(zolt), 1);
    EXPECT_EQ(device.flash.find(2)->bytes, old);
    // The save stops at the refused delete. The upload would come next, and the actions after
    // that.
    EXPECT_TRUE(device.requestsFor(Cmd::WriteChunk).empty());
    EXPECT_TRUE(device.requestsFor(Cmd::WriteAction).empty());
    EXPECT_FALSE(zolt.workingConfig.equals(zolt.deviceConfig));

    device.flash.refuseDelete = false;
    ASSERT_EQ(SaveConfiguration(zolt), 0);
    EXPECT_EQ(device.flash.find(2)->bytes, fresh);
    EXPECT_EQ(device.flash.find(2)->nameText(), "notes2.txt");
}

// A delete that finds nothing to delete is no obstacle: the file is gone.
TEST_F(OperationsTest, DeletingAFileThatIsAlreadyGoneStillSaves) {
    // Removed behind the host's back: its loaded directory still lists file 5, so the save sends
    // the delete once and accepts that the file is not there.
    device.flash.remove(5);
    zolt.workingConfig.RemoveFile(5);
    ASSERT_EQ(SaveConfiguration(zolt), 0);
    EXPECT_EQ(device.requestsFor(Cmd::DeleteFile).size(), 1u);
    EXPECT_EQ(device.flash.find(5), nullptr);
}

// Without a data interface the directory cache would still describe whatever
// device the Zolt held before.
TEST_F(OperationsTest, NoDataInterfaceFailsTheLoadAndForgetsTheDirectory) {
    zolt.workingConfig.bassLevel = 6;
    ZoltConfig before = zolt.deviceConfig;
    // Makes sure there is something to forget, as the checks for an empty directory below would
    // otherwise pass from the start.
    ASSERT_GT(zolt.fileStore.fileCount, 0);
    CloseAllDevices();
    // Has to be set between closing and reconnecting, because the interfaces are found during
    // discovery.
    device.faults.commandInterfaceOnly = true;
    world.connect();
    device.requests.clear();

    EXPECT_EQ(LoadConfiguration(zolt), Result::CommunicationError);
    EXPECT_EQ(zolt.fileStore.channelCount, 0);
    EXPECT_EQ(zolt.fileStore.fileCount, 0);
    for (const DirectoryEntry& e : zolt.fileStore.directory) EXPECT_TRUE(e.empty());
    EXPECT_TRUE(device.requestsFor(Cmd::ReadName).empty());
    EXPECT_TRUE(device.requestsFor(Cmd::ReadAction).empty());
    // Nothing was loaded, so nothing the user had is overwritten.
    EXPECT_EQ(zolt.workingConfig.bassLevel, 6);
    EXPECT_TRUE(zolt.deviceConfig.equals(before));
    EXPECT_EQ(zolt.deviceConfig.fileCapacity, device.config.fileCapacity);
}

// A retrieve that fails in the middle of a pass leaves the answers of the
// later interfaces unread; the next transfer must not read them as its own.
TEST_F(OperationsTest, ATransferAfterAFailedPassStartsClean) {
    // Refuses a single read, so the first retrieval fails and the second can succeed. Comparing
    // whole contents then shows whether an old answer was mixed into them.
    device.flash.chunkReadsRefused = 1;
    EXPECT_EQ(RetrieveFiles(zolt), Result::CommunicationError);
    EXPECT_EQ(zolt.fileStore.transferPhase, TransferPhase::Idle);

    ASSERT_EQ(RetrieveFiles(zolt), Result::Success);
    EXPECT_EQ(*zolt.workingConfig.files[0].data, world.files[0]);
    EXPECT_EQ(*zolt.workingConfig.files[1].data, world.files[2]);
    EXPECT_EQ(*zolt.workingConfig.files[2].data, world.files[5]);
}

// A configuration file of an older generation carries 16 records; the other
// records of the working configuration stay as they were, still on the device
// and without their contents in memory. The save owes an erase: it must bring
// them across it, not lose them while the window still lists them.
TEST_F(OperationsTest, AnOldFormatImportKeepsTheRecordsItDoesNotCarry) {
    sim::SimConfig config;
    World many(config);
    // Nineteen more files make 22 records, six more than the old format carries. The sizes differ
    // by id, so two files cannot be confused.
    for (int id = 6; id < 25; ++id)
        many.device.flash.store(id, "kept" + std::to_string(id), test::Pattern(900 + id, id));
    // Taken again here because the World's own copy was made before these files were stored.
    Files before = many.deviceFiles();
    ASSERT_EQ(LoadConfiguration(many.zolt), 0);
    // Entries 0 to 2 hold ids 0, 2 and 5. From entry 3 on the id is the entry number plus 3, so
    // entry 16 holds id 19 and entry 21 holds id 24.
    ASSERT_EQ(many.zolt.workingConfig.files[16].id, 19);
    ASSERT_EQ(many.zolt.workingConfig.files[21].id, 24);

    // Version (3, 0x14): a 29-byte settings run and 16 entries; one carries id
    // 19, which a later record of the working configuration has too.
    std::vector<uint8_t> horn = test::Wav(11025, 8, 4000, 60), bell = test::Pattern(2500, 61);
    test::FileImage file;
    file.header("QEL0002", {3, 0x14});
    file.append(std::vector<uint8_t>(29, 0));
    file.entry(1, "horn.wav", horn, true);
    file.entry(19, "bell.bin", bell, true);
    // Two entries with files and 14 empty ones make up the 16 the format expects.
    for (int i = 2; i < 16; ++i) file.emptyEntry();
    file.append(std::vector<uint8_t>(64 * 16, 0));
    const std::string path = test::TempPath("old-format.qelconfig");
    {
        // The stream lives in its own block so that it is closed, and the file complete, before
        // the import reads it.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.bytes.data()),
                  static_cast<std::streamsize>(file.bytes.size()));
    }
    ASSERT_EQ(ImportConfiguration(path, many.zolt), Result::Success);
    std::remove(path.c_str());

    // The device held ids 0, 2, 5, 6..24 in that order; records 16 on (ids 19
    // to 24) stay, except id 19, which the file now brings.
    Files expected = {{1, horn}, {19, bell}};
    // Ids 20 to 24 are the survivors of the device's old files. With the two from the import,
    // seven files must be there after the erase.
    for (int id = 20; id < 25; ++id) expected[id] = before[id];
    ASSERT_EQ(SaveConfiguration(many.zolt), 0);
    EXPECT_EQ(many.deviceFiles(), expected);
    EXPECT_TRUE(many.zolt.deviceConfig.equals(many.zolt.workingConfig));
    for (const FileRecord& r : many.zolt.workingConfig.files) {
        if (!r.empty()) {
            EXPECT_TRUE(r.onDevice) << "file " << r.id;
        }
    }

    // What the next load sees is what the window listed.
    Zolt again;
    again.deviceIndex = 0;
    again.usbSerial = many.zolt.usbSerial;
    ASSERT_EQ(LoadConfiguration(again), 0);
    // The load reads only the directory, so the contents must be fetched before they can be
    // compared.
    ASSERT_EQ(RetrieveFiles(again), 0);
    Files listed;
    for (const FileRecord& r : again.workingConfig.files)
        if (!r.empty()) listed[r.id] = *r.data;
    EXPECT_EQ(listed, expected);
}

TEST_F(OperationsTest, RetrieveFilesDownloadsWhatIsMissing) {
    test::RecordingProgress progress;
    ZoltConfig& w = zolt.workingConfig;
    // The argument is the position of the record and not the id of the file: 1 is the record of id
    // 2. An empty record is no error and gives 0, and fetching a single file starts no progress
    // phase.
    EXPECT_EQ(RetrieveFile(zolt, 1), 0);
    ASSERT_TRUE(w.files[1].hasData());
    EXPECT_EQ(*w.files[1].data, world.files[2]);
    EXPECT_EQ(w.files[1].attributes, 0x1080);
    EXPECT_EQ(RetrieveFile(zolt, 3), 0);  // empty record
    EXPECT_TRUE(progress.phases.empty());

    ASSERT_EQ(RetrieveFiles(zolt), 0);
    ASSERT_EQ(progress.phases.size(), 1u);
    EXPECT_EQ(progress.phases[0].message, "Retrieving files...");
    // File 2 is left out of the total because its contents are already in memory. Only the missing
    // files are fetched, so a further call sends no request at all.
    EXPECT_EQ(progress.phases[0].total, world.files[0].size() + world.files[5].size());
    EXPECT_EQ(progress.phases[0].advanced, static_cast<long>(progress.phases[0].total));
    EXPECT_EQ(*w.files[0].data, world.files[0]);
    EXPECT_EQ(*w.files[2].data, world.files[5]);

    device.requests.clear();
    EXPECT_EQ(RetrieveFiles(zolt), 0);
    EXPECT_TRUE(device.requests.empty());
}

TEST_F(OperationsTest, AFileLargerThanAnyZoltHoldsIsNotFetched) {
    // A damaged directory claims more than the largest file memory for file 5.
    device.flash.oversizeId = 5;
    // Above 16773120, the largest size a save accepts. The load takes the claimed size over as it
    // is, and the retrieval refuses it before opening the file or starting a transfer.
    device.flash.oversize = 20000000;
    ASSERT_EQ(LoadConfiguration(zolt), 0);
    ASSERT_EQ(zolt.workingConfig.files[2].size, 20000000u);
    device.requests.clear();

    EXPECT_EQ(RetrieveFile(zolt, 2), 2);
    EXPECT_FALSE(zolt.workingConfig.files[2].hasData());
    EXPECT_TRUE(device.requestsFor(Cmd::OpenFile).empty());
    EXPECT_EQ(zolt.fileStore.transferPhase, TransferPhase::Idle);
    // The other files still come.
    EXPECT_EQ(RetrieveFile(zolt, 0), 0);
    EXPECT_EQ(*zolt.workingConfig.files[0].data, world.files[0]);
}

TEST_F(OperationsTest, RetrievingAFileThatVanishedReportsIt) {
    // Removed after the load, so the record still exists and the retrieval asks for a file that is
    // no longer there.
    device.flash.remove(5);
    EXPECT_EQ(RetrieveFiles(zolt), 6);
    EXPECT_FALSE(zolt.workingConfig.files[2].hasData());
}

// ---------------------------------------------------------------------------
// Losing the device at every command of a save

struct SweepScenario {
    const char* label;
    void (*edit)(World&);
};

// Touches each part of a save at once: settings, name, motor, action, and a file replaced, removed
// and added. A disconnect can then fall into any of these steps.
void EditSome(World& w) {
    ZoltConfig& c = w.zolt.workingConfig;
    c.bassLevel = -7;
    c.setName("Renamed");
    c.motors[1].maxSpeed = 200;
    c.actions.at(0, 1).command = 2;
    std::vector<uint8_t> replaced = test::Pattern(7000, 31), added = test::Wav(11025, 8, 9000, 32);
    c.ReplaceFile(2, test::MakeRecord("notes.txt", replaced));
    c.RemoveFile(5);
    int id = c.AddFile(test::MakeRecord("new.wav", added, 3));
    // The new map is built completely before it replaces the old one, so reading file 0 from the
    // old map here is fine. File 5 is left out because it was removed.
    w.files = {{0, w.files[0]}, {2, replaced}, {id, added}};
}

// The other kind of save, where an erase is owed. Its two files have 6000 and 9000 bytes and
// replace everything the device held.
void RemoveAllAndAdd(World& w) {
    RemoveAllFiles(w.zolt);
    w.files.clear();
    for (int i = 0; i < 2; ++i) {
        std::vector<uint8_t> bytes = test::Pattern(6000 + 3000 * i, 40 + i);
        w.files[w.zolt.workingConfig.AddFile(test::MakeRecord("f" + std::to_string(i), bytes))] = bytes;
    }
}

// After the replug the Zolt either only loads its status again, or loads its
// whole configuration and gets the kept working configuration back, as the
// window does after a rediscovery.
class UnplugSweepTest : public test::SimTest,
                        public testing::WithParamInterface<std::tuple<SweepScenario, bool>> {};

// A first save runs undisturbed to count its commands. Then the same save is repeated in a new
// World for each of them, with the device lost at that command, replugged and saved again. The
// second save must always reach the state the undisturbed one did.
TEST_P(UnplugSweepTest, EveryCommandOfASave) {
    const SweepScenario& scenario = std::get<0>(GetParam());
    const bool reload = std::get<1>(GetParam());
    int saveCommands = 0;
    {
        World w;
        ASSERT_EQ(LoadConfiguration(w.zolt), 0);
        scenario.edit(w);
        int start = w.device.commandCount;
        ASSERT_EQ(SaveConfiguration(w.zolt), 0);
        saveCommands = w.device.commandCount - start;
        ASSERT_EQ(w.deviceFiles(), w.files);
    }
    // If a save shrank to a few commands, the sweep would pass while testing almost nothing.
    ASSERT_GT(saveCommands, 100);
    RecordProperty("saveCommands", saveCommands);

    for (int k = 0; k < saveCommands; ++k) {
        SCOPED_TRACE(testing::Message() << "unplugged at command " << k << " of " << saveCommands);
        World w;
        // Copied before the edit, which changes w.files to the expected result. Both are needed
        // later to tell an old file from a new one and from a partial one.
        const Files original = w.files;
        ASSERT_EQ(LoadConfiguration(w.zolt), 0);
        scenario.edit(w);
        ZoltConfig edited = w.zolt.workingConfig;
        // The load has already used up commands, so the fault is set relative to the current
        // count: k = 0 loses the device at the first command of the save.
        w.device.faults.unplugAfter = w.device.commandCount + k;

        ResultCode result = SaveConfiguration(w.zolt);
        EXPECT_TRUE(result == 1 || result == 2) << "result " << result;
        // A failed save must leave the user's edits as they were, or there would be nothing
        // correct to save after the replug.
        ASSERT_TRUE(test::SameEdits(w.zolt.workingConfig, edited));

        w.device.plugged = true;
        // The fault has to be cleared as well as the device plugged in, because the command count
        // is already past the limit.
        w.device.faults.unplugAfter = -1;
        w.connect();
        if (reload) {
            // The load overwrites the working copy and cancels an owed erase, so both are set
            // aside first and put back afterwards. Without the flag the second save would not know
            // that the erase is still to be done.
            ZoltConfig kept = w.zolt.workingConfig;
            bool owed = w.zolt.filesChanged;
            ASSERT_EQ(LoadConfiguration(w.zolt), 0);
            RestoreWorkingConfiguration(w.zolt, kept, owed);
            ASSERT_TRUE(test::SameEdits(w.zolt.workingConfig, edited));
            // Every file on the device is whole: its old content or its new one.
            EXPECT_EQ(test::HalfWritten(w.deviceFiles(), original, w.files), std::vector<int>{});
        } else {
            ASSERT_EQ(LoadStatus(w.zolt), 0);
        }
        ASSERT_EQ(SaveConfiguration(w.zolt), 0);
        EXPECT_EQ(w.deviceFiles(), w.files);
        EXPECT_EQ(sim::DeviceNameText(w.device), w.zolt.workingConfig.nameText());
        // The device stores the level as an unsigned byte, so 0xF9 has to become -7 before it is
        // compared.
        EXPECT_EQ(static_cast<int8_t>(w.device.settings.bass), w.zolt.workingConfig.bassLevel);
        EXPECT_TRUE(w.zolt.deviceConfig.equals(w.zolt.workingConfig));
        // EXPECT failures do not end the test, and one broken step would probably fail again at
        // each later command, so the sweep stops at the first.
        if (HasFailure()) break;
    }
}

// Two scenarios and both values of the flag give four tests, with names such as EditsThenReload
// and RemoveAllAndAddThenStatus.
INSTANTIATE_TEST_SUITE_P(Saves, UnplugSweepTest,
                         testing::Combine(testing::Values(SweepScenario{"Edits", EditSome},
                                                          SweepScenario{"RemoveAllAndAdd", RemoveAllAndAdd}),
                                          testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<SweepScenario, bool>>& info) {
                             return std::string(std::get<0>(info.param).label) +
                                    (std::get<1>(info.param) ? "ThenReload" : "ThenStatus");
                         });

// ---------------------------------------------------------------------------
// Export and import of a Zolt's configuration: the files' contents come
// from the device; an import fills the working configuration

class ConfigFileDeviceTest : public test::SimTest {
  protected:
    // The files are stored before the load, so the directory it reads already lists them. Their
    // contents are still only on the device when a test begins.
    void SetUp() override {
        device = &bus.addDevice({});
        device->flash.store(3, "engine.wav", test::Pattern(9000, 3));
        device->flash.store(8, "notes.txt", test::Pattern(130, 8));
        ASSERT_EQ(DiscoverDevices(), 1);
        test::Place(zolt);
        ASSERT_EQ(LoadConfiguration(zolt), Result::Success);
    }
    sim::SimulatedZolt* device = nullptr;
    Zolt zolt;
    test::ScratchDirectory dir;
};

TEST_F(ConfigFileDeviceTest, ExportRetrievesTheFilesFromTheDevice) {
    const std::string path = dir.file("device.qelconfig");
    ASSERT_EQ(ExportConfiguration(zolt, path), ExportStatus::Written);

    Zolt other;
    // This Zolt has not been loaded from a device, so it is given the largest capacity, which
    // leaves the import room for both files.
    other.workingConfig.fileCapacity = LargestFileCapacity;
    ASSERT_EQ(ImportConfiguration(path, other), Result::Success);
    // The import replaces the set of files, so the next save owes an erase.
    EXPECT_TRUE(other.filesChanged);
    int found = 0;
    for (const FileRecord& r : other.workingConfig.files) {
        if (r.empty()) continue;
        const sim::SimFile* stored = device->flash.find(r.id);
        ASSERT_NE(stored, nullptr) << r.id;
        EXPECT_EQ(r.nameText(), stored->nameText());
        EXPECT_EQ(test::Bytes(r.data), stored->bytes);
        ++found;
    }
    // The loop skips empty records, so without this count an import that brought no files would
    // pass.
    EXPECT_EQ(found, 2);
    ConfigFileBytes file;
    // Reads the same file again at a lower level, because the product code is in its header.
    ASSERT_EQ(LoadConfigurationFile(path, file), Result::Success);
    ByteReader reader(file.bytes());
    ConfigFileHeader header;
    ASSERT_EQ(ReadConfigurationHeader(reader, header), Result::Success);
    EXPECT_EQ(header.productCode, device->config.productCode);
}

TEST_F(ConfigFileDeviceTest, FailedRetrievalWritesNothing) {
    // The current count as the limit makes the very next command fail, so the export gets no
    // contents at all. The directory must then be empty, without even a partial file.
    device->faults.readErrorAfter = device->commandCount;
    const std::string path = dir.file("device.qelconfig");
    EXPECT_EQ(ExportConfiguration(zolt, path), ExportStatus::FilesNotRetrieved);
    EXPECT_TRUE(dir.entries().empty());
}

}  // namespace
