/*
 * Sends a firmware image to the Zolt in three stages: a header command, the image data in chunks,
 * and a check command whose answer decides the result. Both LoadFirmware overloads fill the same
 * header and zero-padded buffer, one from a file and one from memory, and hand them to sendImage.
 * A failed stage ends the run before the next command goes out. Restarting the device is a
 * separate call, left to the caller.
 */
#include "device/firmware.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "base/bigEndian.h"
#include "base/progress.h"
#include "base/sleep.h"
#include "device/zolt.h"

namespace {

// Progress::Current may be null, in which case the transfer runs without reporting.
void advance(int amount) {
    if (Progress::Current) Progress::Current->Advance(amount);
}

void pausePhase() {
    if (Progress::Current) Progress::Current->Pause();
}

// unique_ptr skips its deleter for a null pointer, so fclose never sees one.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Opens path for reading only when it names a regular file: a FIFO or a
// device would block the read or never end.
std::FILE* openRegularFile(const std::string& path) {
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, so the type check below
    // gets its turn.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info;
    // Checking the open descriptor, not the path, ties the answer to the very file that will be
    // read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    // fdopen takes over the descriptor only on success; after a failure it still has to be closed
    // here.
    if (!file) ::close(fd);
    return file;
}

// Reads the header and the transfer buffer of the image at path. Returns
// false (result 3) when the file cannot be read, the header is incomplete
// or out of range, or the buffer cannot be allocated.
bool readImage(const std::string& path, FirmwareHeader& header, std::vector<uint8_t>& buffer) {
    std::unique_ptr<std::FILE, FileCloser> file(openRegularFile(path));
    if (!file) return false;
    uint8_t raw[FirmwareHeader::Size];
    if (std::fread(raw, 1, sizeof raw, file.get()) != sizeof raw) return false;
    header = FirmwareHeader::Parse(raw);
    // This must precede the allocation: it caps the length at 0x7FFFFF, so the buffer never
    // exceeds 0x800010 bytes.
    if (!header.inRange()) return false;
    try {
        buffer.assign(FirmwareTransferLength(header.imageLength()), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // A file shorter than the transfer length leaves zeros at the end.
    size_t filled = std::fread(buffer.data(), 1, buffer.size(), file.get());
    // A short read is accepted when it came from the end of the file, and refused when it came
    // from a read error.
    return filled == buffer.size() || !std::ferror(file.get());
}

// The header and the transfer buffer of an image in memory, as readImage
// makes them from a file.
bool takeImage(std::span<const uint8_t> image, FirmwareHeader& header, std::vector<uint8_t>& buffer) {
    if (image.size() < FirmwareHeader::Size) return false;
    header = FirmwareHeader::Parse(image.data());
    if (!header.inRange()) return false;
    try {
        buffer.assign(FirmwareTransferLength(header.imageLength()), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const std::span<const uint8_t> rest = image.subspan(FirmwareHeader::Size);
    // Copies no more than both sides hold. With an image length of 100 the buffer is 128 bytes, so
    // 100 bytes after the header leave 28 zeros, and anything past 128 is ignored.
    std::copy_n(rest.begin(), std::min(rest.size(), buffer.size()), buffer.begin());
    return true;
}

// Declared early because both LoadFirmware overloads call it ahead of its definition.
ResultCode sendImage(Zolt& zolt, bool read, const FirmwareHeader& header, std::vector<uint8_t>& buffer);

}  // namespace

// Word i comes from bytes 4i to 4i+3, so H5 is read from bytes 20 to 23. The caller must supply 36
// readable bytes; both image readers check that first.
FirmwareHeader FirmwareHeader::Parse(const uint8_t* bytes) {
    FirmwareHeader header;
    for (size_t i = 0; i < Words; ++i) header.words[i] = BigEndian::Read32(bytes + 4 * i);
    return header;
}

// An image length of 0 passes, while H1 must not be 0. H6 to H8 are not restricted.
bool FirmwareHeader::inRange() const {
    const auto& h = words;
    return h[0] <= FirmwareTransfer::MaxImageLength && h[1] != 0 && h[2] <= 512 && h[3] <= 512 &&
           h[4] >= 512 && h[4] <= 0xF7FFFF && h[5] >= 256;
}

// The result is always a multiple of 16 and at least 16: 96 gives 112, and 100 gives 100 - 4 + 32
// = 128. An accepted image therefore never yields an empty buffer, which sendImage relies on.
uint32_t FirmwareTransferLength(uint32_t imageLength) {
    if (imageLength % 16 == 0) return imageLength + 16;
    return imageLength - imageLength % 16 + 32;
}

ResultCode SendFirmwareData(CommandPacket& packet, size_t length, const uint8_t* bytes) {
    using namespace FirmwareTransfer;
    if (length == 0 || !bytes) return Result::UnknownError;

    for (size_t offset = 0; offset < length; offset += ChunkSize) {
        size_t count = std::min(ChunkSize, length - offset);
        // The packet is reused for each chunk, so it is rebuilt from its command byte on. Clearing
        // it keeps bytes of the previous chunk out of a shorter last one: 128 bytes go out as 63,
        // 63 and 2.
        packet.request.fill(0);
        packet.request[0] = static_cast<uint8_t>(packet.command);
        packet.writeCursor = 1;
        packet.append(bytes + offset, count);

        int status = 0;
        ResultCode exchange = Result::Success;
        int attempts = 0;
        do {
            packet.response.fill(0);
            exchange = Transact(packet);
            ++attempts;
            // A failed exchange gets a status other than busy, so it is not retried and ends as a
            // refusal below.
            status = exchange != Result::Success ? ChunkTransactionFailed : packet.response[1];
            if (status == AnswerBusy) SleepMs(BusyWaitMs);
        } while (status == AnswerBusy && exchange == Result::Success && attempts < MaxChunkAttempts);

        advance(static_cast<int>(count));
        // Also reached with the status still busy once the attempts are used up.
        if (status != AnswerAccepted) return Result::UnknownError;
    }
    return Result::Success;
}

ResultCode LoadFirmware(Zolt& zolt, const std::string& path) {
    Progress::StartPhase("Loading Firmware...", 0);
    FirmwareHeader header;
    std::vector<uint8_t> buffer;
    // A failure is passed on instead of returned here, so that sendImage also pauses the loading
    // phase in that case.
    const bool read = readImage(path, header, buffer);
    return sendImage(zolt, read, header, buffer);
}

ResultCode LoadFirmware(Zolt& zolt, std::span<const uint8_t> image) {
    Progress::StartPhase("Loading Firmware...", 0);
    FirmwareHeader header;
    std::vector<uint8_t> buffer;
    const bool read = takeImage(image, header, buffer);
    return sendImage(zolt, read, header, buffer);
}

namespace {

ResultCode sendImage(Zolt& zolt, bool read, const FirmwareHeader& header, std::vector<uint8_t>& buffer) {
    ResultCode result = Result::Success;
    if (!read) {
        result = Result::FirmwareLoadError;
        buffer.clear();
        buffer.shrink_to_fit();
    }

    // Empty only after a failed read; the load error set above then survives and nothing is sent.
    if (!buffer.empty()) {
        CommandPacket packet(zolt.deviceIndex, Cmd::FirmwareHeader);
        packet.append(0);
        packet.appendNumber(header.words[0], 4);
        packet.appendNumber(header.words[1], 4);
        // H3 is at most 512 after the range check, so cutting it to 16 bits loses nothing.
        packet.appendNumber(header.words[3] & 0xFFFF, 2);
        packet.appendNumber(header.words[5], 4);
        result = Transact(packet);
        if (result == Result::Success && packet.response[1] == FirmwareTransfer::AnswerNoStorage)
            result = Result::FirmwareStorage;
    }
    pausePhase();

    if (result == Result::Success) {
        Progress::StartPhase("Transferring firmware to Qel Zolt...", static_cast<unsigned>(buffer.size()));
        CommandPacket packet(zolt.deviceIndex, Cmd::FirmwareData);
        result = SendFirmwareData(packet, buffer.size(), buffer.data());
        pausePhase();
    }
    // The image is no longer needed, so its memory is released before the check exchange.
    buffer.clear();
    buffer.shrink_to_fit();
    if (result != Result::Success) return result;

    CommandPacket check(zolt.deviceIndex, Cmd::FirmwareCheck);
    result = Transact(check);
    if (result != Result::Success) return result;
    return check.response[1] != 0 ? Result::InvalidFirmware : Result::Success;
}

}  // namespace

ResultCode RebootZolt(const Zolt& zolt) {
    CommandPacket packet(zolt.deviceIndex, Cmd::Reboot);
    packet.append(Guard::Reboot);
    return Transact(packet);
}
