// Simulated Zolt: the file commands (open, close, read, write, seek, the
// directory, delete and erase-all). Every status byte sits in answer byte 2 on
// devices whose interface version has the extended file answer (byte 1 then
// echoes the sub-command, or the file id), in byte 1 otherwise; directory data
// start right after it. Chunk answers keep their own layout: a write answers
// its status in byte 1, a read the byte count in byte 1 and the bytes from 2.
#include <algorithm>
#include <cstring>

#include "device/protocol.h"
#include "model/contentFormat.h"
#include "simulator/simBytes.h"
#include "simulator/simulatedZolt.h"

namespace sim {

// A name that fills all 32 bytes has no terminating zero, so the scan stops at the array's end as
// well as at the first zero byte.
std::string SimFile::nameText() const {
    size_t n = 0;
    while (n < name.size() && name[n]) ++n;
    return std::string(reinterpret_cast<const char*>(name.data()), n);
}

namespace {

// Rounds up to whole blocks: 0 bytes take 0 blocks, 1 and 4096 take 1, 4097 takes 2.
uint32_t blocks(size_t size) {
    return static_cast<uint32_t>((size + SimFlash::BlockSize - 1) / SimFlash::BlockSize);
}

}  // namespace

// Works from the current bytes on each call, so the answer follows the data as chunks are written.
// The block count is filled in for any content; the rate, bits and info fields stay 0 unless the
// data are audio.
SimFileInfo DescribeFile(const SimFile& file) {
    SimFileInfo info;
    info.extra = static_cast<uint16_t>(blocks(file.bytes.size()));
    const ContentFormat content = DescribeContent(file.bytes);
    if (!content.audio) return info;
    info.audio = true;
    info.sampleRate = static_cast<int>(content.sampleRate);
    info.bitsPerSample = content.bitsPerSample;
    info.infoA = content.sampleRate;
    info.infoB = content.frames;
    info.infoC = content.dataOffset;
    return info;
}

// Bit 0 stands for a rate up to 11025, bit 1 for 8-bit samples; the stored attributes are not
// changed. An 8-bit file at 11025 stored with 0x0100 is reported as 0x0103, a 16-bit one at 22050
// as 0x0100.
uint16_t ReportedAttributes(const SimFile& file) {
    SimFileInfo info = DescribeFile(file);
    if (!info.audio) return file.attributes;
    uint16_t bits =
        static_cast<uint16_t>((info.sampleRate <= 11025 ? 1 : 0) | (info.bitsPerSample == 8 ? 2 : 0));
    return static_cast<uint16_t>((file.attributes & ~3) | bits);
}

// The pointer leads into the files vector, so it must not be kept across a store, remove or
// eraseAll.
SimFile* SimFlash::find(int id) {
    for (SimFile& f : files)
        if (f.id == id) return &f;
    return nullptr;
}

const SimFile* SimFlash::find(int id) const {
    for (const SimFile& f : files)
        if (f.id == id) return &f;
    return nullptr;
}

// Sums rounded sizes, not lengths: files of 1 and 5000 bytes use 4096 + 8192 = 12288.
uint32_t SimFlash::usedBytes() const {
    uint32_t used = 0;
    for (const SimFile& f : files) used += blocks(f.bytes.size()) * BlockSize;
    return used;
}

// Checks neither capacity nor file count; openFile does that before it calls. A known id is
// overwritten in place and keeps its directory position, a new one goes to the end. The name is
// cut at 32 bytes, and clearing the array first keeps the tail of a longer old name from showing.
SimFile& SimFlash::store(int id, const std::string& name, std::vector<uint8_t> bytes, uint16_t attributes) {
    SimFile* file = find(id);
    if (!file) {
        files.push_back({});
        file = &files.back();
    }
    file->id = static_cast<uint8_t>(id);
    file->name.fill(0);
    std::memcpy(file->name.data(), name.data(), std::min(name.size(), file->name.size()));
    file->attributes = attributes;
    file->bytes = std::move(bytes);
    return *file;
}

bool SimFlash::remove(int id) {
    auto it = std::find_if(files.begin(), files.end(), [id](const SimFile& f) { return f.id == id; });
    if (it == files.end()) return false;
    files.erase(it);
    // The same file may be open on several interfaces; each of them is closed, so a file created
    // later under this id is not taken as already open.
    for (SimOpenFile& o : open)
        if (o.id == id) o = {};
    return true;
}

void SimFlash::eraseAll() {
    files.clear();
    open = {};
}

namespace {

// Puts the status where this device's answers carry it; returns the data start.
int answerStatus(const SimulatedZolt& zolt, Report& answer, uint8_t echo, uint8_t status) {
    if (zolt.extendedFileAnswer()) {
        answer[1] = echo;
        answer[2] = status;
        return 3;
    }
    answer[1] = status;
    return 2;
}

// A usage outside 0 to 4 is moved to the nearest slot, so the array index stays valid.
SimOpenFile& openOn(SimulatedZolt& zolt, int usage) {
    return zolt.flash.open[std::clamp(usage, 0, 4)];
}

// Mode 6 creates a file, modes 1 and 2 open an existing one for reading or writing. Creating
// allots the full size as zeros and leaves the file open in mode 6, which writeChunk refuses; the
// host has to open it again in mode 2 to fill it. A successful open replaces whatever this
// interface had open.
void openFile(SimulatedZolt& zolt, const Report& request, Report& answer, int usage) {
    SimFlash& flash = zolt.flash;
    uint8_t id = request[1], mode = request[2];
    auto reply = [&](uint8_t status) { answerStatus(zolt, answer, id, status); };
    if (id >= SimFlash::MaxFiles) return reply(FlashStatus::BadRequest);
    if (mode == 6) {
        uint32_t size = Get32(request, 3);
        const SimFile* old = flash.find(id);
        // Creating over an existing id gives its blocks back first. With a capacity of 8192 and
        // one file of 8192 bytes, replacing that file by one of 4096 gives 8192 - 8192 + 4096 and
        // fits.
        uint32_t freed = old ? blocks(old->bytes.size()) * SimFlash::BlockSize : 0;
        // The requested size comes from the host and may be near 4 GiB, where the rounded byte
        // count no longer fits 32 bits; the 64-bit product keeps the capacity test true.
        uint64_t needed = uint64_t{blocks(size)} * SimFlash::BlockSize;
        bool full = flash.storageFull || flash.usedBytes() - freed + needed > zolt.config.fileCapacity ||
                    (!old && flash.files.size() >= SimFlash::MaxFiles);
        if (full) return reply(FlashStatus::StorageFull);
        std::string name(reinterpret_cast<const char*>(request.data() + 7), 32);
        // Cuts the fixed 32-byte field at its first zero; a full field ends at the string's own
        // terminator.
        name.resize(std::strlen(name.c_str()));
        flash.store(id, name, std::vector<uint8_t>(size, 0), 0);
        openOn(zolt, usage) = {id, 6, 0};
        return reply(FlashStatus::Ok);
    }
    if (mode != 1 && mode != 2) return reply(FlashStatus::BadRequest);
    // Works once, and removes the file before the lookup so that this very open answers NotFound.
    // Creating a file returns earlier and does not trigger it.
    if (flash.vanishOnOpen == id) {
        flash.vanishOnOpen = -1;
        flash.remove(id);
    }
    if (!flash.find(id)) return reply(FlashStatus::NotFound);
    openOn(zolt, usage) = {id, mode, 0};
    reply(FlashStatus::Ok);
}

void closeFile(SimulatedZolt& zolt, const Report& request, Report& answer, int usage) {
    SimOpenFile& o = openOn(zolt, usage);
    // An idle slot has id -1, which no request byte equals. Closing another id than the open one
    // leaves the open file alone.
    bool wasOpen = o.id == request[1];
    if (wasOpen) o = {};
    answerStatus(zolt, answer, request[1], wasOpen ? FlashStatus::Ok : FlashStatus::NotOpen);
}

// An offset equal to the file size is accepted and puts the position at the end. A refused seek
// leaves the position where it was.
void seekFile(SimulatedZolt& zolt, const Report& request, Report& answer, int usage) {
    SimOpenFile& o = openOn(zolt, usage);
    const SimFile* file = zolt.flash.find(request[1]);
    uint8_t status = FlashStatus::Ok;
    uint32_t offset = Get32(request, 2);
    if (o.id != request[1] || !file)
        status = FlashStatus::NotOpen;
    else if (offset > file->bytes.size())
        status = FlashStatus::PastEnd;
    else
        o.position = offset;
    answerStatus(zolt, answer, request[1], status);
}

// Writes inside the size fixed at creation and never grows the file. In a file of 100 bytes at
// position 61, a chunk of 39 is taken and moves the position to 100, while one of 40 answers
// PastEnd and changes nothing.
void writeChunk(SimulatedZolt& zolt, const Report& request, Report& answer, int usage) {
    SimOpenFile& o = openOn(zolt, usage);
    SimFile* file = zolt.flash.find(request[1]);
    uint8_t count = request[2];
    if (o.id != request[1] || o.mode != 2 || !file) {
        answer[1] = FlashStatus::NotOpen;
    } else if (zolt.flash.chunkWritesLeft == 0) {
        answer[1] = FlashStatus::BadRequest;
    } else if (count > 61 || o.position + count > file->bytes.size()) {
        answer[1] = FlashStatus::PastEnd;
    } else {
        std::memcpy(file->bytes.data() + o.position, request.data() + 3, count);
        o.position += count;
        // Counts accepted chunks only; -1 means no limit and must stay -1, 0 refuses from then on.
        if (zolt.flash.chunkWritesLeft > 0) --zolt.flash.chunkWritesLeft;
        answer[1] = FlashStatus::Ok;
    }
}

// Delivers up to 62 bytes from the position and moves it on: 100 bytes arrive as 62, 38 and then
// 0, which marks the end.
void readChunk(SimulatedZolt& zolt, const Report& request, Report& answer, int usage) {
    SimOpenFile& o = openOn(zolt, usage);
    const SimFile* file = zolt.flash.find(request[1]);
    if (o.id != request[1] || o.mode != 1 || !file || zolt.flash.chunkReadsRefused > 0) {
        // Any refused read uses up one of the planned refusals, even one that would have failed
        // anyway.
        if (zolt.flash.chunkReadsRefused > 0) --zolt.flash.chunkReadsRefused;
        answer[1] = 0xFF;  // not a byte count: the reader stops
        return;
    }
    // Another interface can replace the file by a shorter one while this position stays; the test
    // keeps the unsigned difference from wrapping.
    size_t left = o.position < file->bytes.size() ? file->bytes.size() - o.position : 0;
    uint8_t count = static_cast<uint8_t>(std::min<size_t>(62, left));
    std::memcpy(answer.data() + 2, file->bytes.data() + o.position, count);
    o.position += count;
    // The override changes the claimed count only; data and position follow the true one.
    answer[1] =
        zolt.flash.readCountOverride >= 0 ? static_cast<uint8_t>(zolt.flash.readCountOverride) : count;
}

// Writes one entry relative to the given data start, so the same offsets serve both answer
// layouts.
void putEntry(const SimFlash& flash, Report& answer, int at, const SimFile& file) {
    SimFileInfo info = DescribeFile(file);
    answer[at] = file.id;
    uint32_t size = static_cast<uint32_t>(file.bytes.size());
    // Only the size field is falsified; the block count after it still comes from the real data.
    Put32(answer, at + 1, flash.oversizeId == file.id ? flash.oversize : size);
    Put16(answer, at + 5, info.extra);
    Put16(answer, at + 7, ReportedAttributes(file));
    Put32(answer, at + 9, info.infoA);
    Put32(answer, at + 13, info.infoB);
    Put32(answer, at + 17, info.infoC);
    // The name runs to the end of the report; the legacy layout loses its last byte.
    size_t room = std::min<size_t>(32, answer.size() - (at + 21));
    std::memcpy(answer.data() + at + 21, file.name.data(), room);
}

// The sub-command in byte 1 selects the query or change. Each case writes its status through
// reply, which also returns where the data go.
void directory(SimulatedZolt& zolt, const Report& request, Report& answer, int) {
    SimFlash& flash = zolt.flash;
    uint8_t sub = request[1];
    auto reply = [&](uint8_t status) { return answerStatus(zolt, answer, sub, status); };
    switch (sub) {
        case 0: {
            int at = reply(FlashStatus::Ok);
            uint32_t count = static_cast<uint32_t>(flash.files.size());
            if (flash.bogusCountAnswers > 0) {
                --flash.bogusCountAnswers;
                count = flash.bogusCount;
            }
            Put16(answer, at, count);
            break;
        }
        case 1: {
            int at = reply(FlashStatus::Ok);
            Put32(answer, at, flash.usedBytes());
            Put32(answer, at + 4, zolt.config.fileCapacity);
            break;
        }
        case 2: {
            // Positions count from 1.
            size_t position = request[2];
            if (position < 1 || position > flash.files.size()) return (void)reply(FlashStatus::NotFound);
            // Position 1 is files[0]. Deleting a file moves the later ones down by one, so a host
            // that walks the positions must not delete in between.
            putEntry(flash, answer, reply(FlashStatus::Ok), flash.files[position - 1]);
            break;
        }
        case 3: {
            const SimFile* file = flash.find(request[2]);
            if (!file) return (void)reply(FlashStatus::NotFound);
            putEntry(flash, answer, reply(FlashStatus::Ok), *file);
            break;
        }
        case 4: {
            SimFile* file = flash.find(request[2]);
            if (!file) return (void)reply(FlashStatus::NotFound);
            ++flash.postWriteNotices;
            // Clears the upper byte for audio data only: 0x0502 becomes 0x0002. The notice is
            // counted for any existing file.
            if (DescribeFile(*file).audio) file->attributes &= 0x00FF;  // type byte: WAV audio
            reply(FlashStatus::Ok);
            break;
        }
        case 10: {
            SimFile* file = flash.find(request[2]);
            if (!file) return (void)reply(FlashStatus::NotFound);
            uint16_t value = Get16(request, 3);
            uint16_t mask = Get16(request, 5);
            // Only bits set in the mask change: 0x0103 with value 0x0200 and mask 0xFF00 becomes
            // 0x0203.
            file->attributes = static_cast<uint16_t>((file->attributes & ~mask) | (value & mask));
            reply(FlashStatus::Ok);
            break;
        }
        default:
            reply(FlashStatus::BadRequest);
    }
}

void deleteFile(SimulatedZolt& zolt, const Report& request, Report& answer, int) {
    // Comes before the lookup, so an unknown id also gets BadRequest while this fault is on.
    if (zolt.flash.refuseDelete) return (void)answerStatus(zolt, answer, request[1], FlashStatus::BadRequest);
    bool removed = zolt.flash.remove(request[1]);
    answerStatus(zolt, answer, request[1], removed ? FlashStatus::Ok : FlashStatus::NotFound);
}

// Without the matching guard the files stay and the host gets BadRequest. There is no id to echo,
// hence the 0.
void eraseAll(SimulatedZolt& zolt, const Report& request, Report& answer, int) {
    bool guarded = GuardMatches(request, Guard::EraseAll);
    if (guarded) zolt.flash.eraseAll();
    answerStatus(zolt, answer, 0, guarded ? FlashStatus::Ok : FlashStatus::BadRequest);
}

}  // namespace

// The table takes handlers of one signature, which is why some of them carry an interface number
// they leave unnamed.
void RegisterFlashCommands(CommandTable& table) {
    table.add(Cmd::OpenFile, openFile);
    table.add(Cmd::CloseFile, closeFile);
    table.add(Cmd::ReadChunk, readChunk);
    table.add(Cmd::WriteChunk, writeChunk);
    table.add(Cmd::Seek, seekFile);
    table.add(Cmd::Directory, directory);
    table.add(Cmd::DeleteFile, deleteFile);
    table.add(Cmd::EraseAll, eraseAll);
}

}  // namespace sim
