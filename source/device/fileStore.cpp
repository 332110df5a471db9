/*
 * Lists, reads, writes and deletes files on a Zolt by exchanging 64-byte reports over its data
 * channels. Single commands run on channel 0 through command(), which leaves the outcome in status
 * and the answer in the caller's buffer. Whole files are split into one portion per channel and
 * moved by WriteStep or ReadStep, which the caller repeats while they return 0. UploadFile and
 * DownloadFile drive those loops for a FileRecord, lending the store a buffer for the duration.
 * The channels must be open first, and one store runs one transfer at a time, since the slots,
 * total and phase are shared.
 */
#include "device/fileStore.h"

#include <algorithm>
#include <cstring>

#include "base/bigEndian.h"
#include "base/localFile.h"
#include "base/progress.h"
#include "base/sleep.h"
#include "base/text.h"

// An empty optional covers every failure, a file over MaxFileSize included; the reason is dropped.
std::optional<std::vector<uint8_t>> ReadLocalFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadRegularFile(path, MaxFileSize, bytes, error)) return std::nullopt;
    return bytes;
}

// ---------------------------------------------------------------------------
// FileStore: transport

namespace {

using BigEndian::Read16;
using BigEndian::Read32;
using BigEndian::Write32;

constexpr int MaxReads = 5;

}  // namespace

FileStore::FileStore() = default;

FileStore::~FileStore() {
    CloseDataChannels();
}

// Nulls each handle after closing it, so calling this again, or from the destructor after an
// explicit close, does nothing more.
void FileStore::CloseDataChannels() {
    for (hid::Device*& handle : handles) {
        if (handle) hid::backend().close(handle);
        handle = nullptr;
    }
    channelCount = 0;
}

// The old handles are closed first because the array is about to be overwritten. The store owns
// the handles it receives here. OpenFailed in status does not mean there are no channels: those
// that did open are kept and counted.
void FileStore::OpenDataChannels() {
    CloseDataChannels();
    DataChannelSearch found = OpenDataInterfaces(vendorId, productId, usagePage, serial);
    for (int i = 0; i < found.count; ++i) handles[i] = found.handles[i];
    channelCount = found.count;
    if (found.openFailed) status = FileStatus::OpenFailed;
}

bool FileStore::writeReport(int channel, const std::array<uint8_t, 64>& buf) {
    hid::Device* handle = handles[channel];
    if (!handle) return false;
    return my_hid_write(handle, buf.data(), static_cast<unsigned>(buf.size())) >= 0;
}

bool FileStore::readReport(int channel, std::array<uint8_t, 64>& buf) {
    hid::Device* handle = handles[channel];
    if (!handle) return false;
    std::array<uint8_t, 64> answer{};
    // A count of 0 means nothing came within the timeout and is tried again, so a silent device
    // costs up to five timeouts; a negative count gives up at once.
    for (int attempt = 0; attempt < MaxReads; ++attempt) {
        int count = hid::backend().read(handle, answer.data(), answer.size(), hid::ReadTimeoutMs);
        if (count < 0) return false;
        if (count > 0) {
            // A short answer replaces only its own bytes; the rest of buf keeps what the caller
            // had there.
            std::copy(answer.begin(), answer.begin() + std::min<size_t>(count, answer.size()), buf.begin());
            return true;
        }
    }
    return false;
}

// An answer echoes the request code with the top bit set, so a request 0x05 must come back as
// 0x85. Only then is the status byte read, at index 2 in the extended layout and index 1
// otherwise.
uint8_t FileStore::statusOf(const std::array<uint8_t, 64>& answer, uint8_t requestCode) const {
    if (answer[0] != (requestCode | 0x80)) return FileStatus::BadAnswer;
    return Icd::HasExtendedFileAnswer(icd()) ? answer[2] : answer[1];
}

// The data follow the status byte directly, so this must stay in step with the index used in
// statusOf.
int FileStore::dataStart() const {
    return Icd::HasExtendedFileAnswer(icd()) ? 3 : 2;
}

uint8_t FileStore::command(int channel, std::array<uint8_t, 64>& buf) {
    // Kept aside because the answer overwrites the request in the same buffer.
    uint8_t code = buf[0];
    // Answers left from an exchange or transfer that broke off, or copies of
    // another handle's answers, must not be taken for this request's. Every
    // exchange and every transfer begins here; inside a transfer each chunk's
    // answer has been read before the next chunk goes, and any failure ends
    // the transfer.
    if (handles[channel]) hid::Drain(handles[channel]);
    // The results need no check here: when either call fails, buf still holds the request, whose
    // code lacks the answer bit, and statusOf turns that into BadAnswer.
    if (writeReport(channel, buf)) readReport(channel, buf);
    status = statusOf(buf, code);
    return status;
}

// The answer stays in commandBuffer until the next command on it, so callers must take their
// values out before sending another.
uint8_t FileStore::startCommand(std::initializer_list<uint8_t> bytes) {
    commandBuffer.fill(0);
    std::copy(bytes.begin(), bytes.end(), commandBuffer.begin());
    return command(0, commandBuffer);
}

// ---------------------------------------------------------------------------
// Directory queries and single commands

int FileStore::ReadFileCount() {
    constexpr int MaxRequests = 100;
    int count = 0;
    for (int request = 0; request < MaxRequests; ++request) {
        if (startCommand({Cmd::Directory, 0}) != 0) {
            fileCount = 0;
            return 0;
        }
        count = Read16(commandBuffer.data() + dataStart());
        // A count of 61 or more is asked for again, up to 100 times; after that the last answer
        // stands. Code that indexes by fileCount must therefore bound it, as Lists does.
        if (count < 61) break;
    }
    fileCount = count;
    return count;
}

void FileStore::ClearDirectory() {
    directory.fill(DirectoryEntry{});
    fileCount = 0;
    capacity = 0;
}

// The result tells only whether the count could be read. A listing that breaks off later still
// returns true, with directoryUnread set, so callers that need a complete list must look at that
// too.
bool FileStore::RefreshDirectory() {
    ReadFileCount();
    directoryUnread = status != 0;
    if (directoryUnread) return false;
    directory.fill(DirectoryEntry{});
    int next = 0;
    // Device positions count from 1, while the entries found are packed from index 0: files at
    // positions 1 and 3 land in directory[0] and directory[1]. Lists depends on this, as it looks
    // at the first fileCount places only.
    for (int position = 1; position < MaxFiles; ++position) {
        if (startCommand({Cmd::Directory, 2, static_cast<uint8_t>(position)}) != 0) {
            // A device status ends the listing; a failed exchange leaves it incomplete.
            directoryUnread = status == FileStatus::BadAnswer;
            break;
        }
        const uint8_t* e = commandBuffer.data() + dataStart();
        uint32_t size = Read32(e + 1);
        if (e[0] == 0xFF || size == 0) continue;
        DirectoryEntry& entry = directory[next++];
        entry.id = e[0];
        entry.size = size;
        entry.extra = Read16(e + 5);
        entry.attributes = Read16(e + 7);
        entry.infoA = Read32(e + 9);
        entry.infoB = Read32(e + 13);
        entry.infoC = Read32(e + 17);
        // The entry's name runs past the end of a legacy answer; the missing
        // bytes count as zero.
        size_t offset = static_cast<size_t>(e + 21 - commandBuffer.data());
        // With data starting at byte 2 the name begins at byte 23 and 41 bytes of the report
        // remain; starting at 3, it begins at 24 and 40 remain. The copy must not go beyond them.
        size_t n = std::min<size_t>(FileNameLength, commandBuffer.size() - offset);
        entry.name.fill(0);
        std::memcpy(entry.name.data(), e + 21, n);
    }
    return true;
}

// Returns 0 for a failed request as well as for an empty file; status tells the two apart, and
// ReadStep relies on that.
uint32_t FileStore::ReadFileSize(int id) {
    if (startCommand({Cmd::Directory, 3, static_cast<uint8_t>(id)}) != 0) return 0;
    return Read32(commandBuffer.data() + dataStart() + 1);
}

uint16_t FileStore::ReadFileAttributes(int id) {
    startCommand({Cmd::Directory, 3, static_cast<uint8_t>(id)});
    if (commandBuffer[1] != 3) return 0;
    // Byte 10 is a data start of 3 plus the attributes' offset of 7 in an entry. Without an answer
    // the buffer is still the zero-filled request and this gives 0, so a caller must check status
    // before using the value.
    return Read16(commandBuffer.data() + 10);
}

uint32_t FileStore::ReadCapacity() {
    if (startCommand({Cmd::Directory, 1}) != 0) return 0;
    // Reached only on success: a failed request returns 0 but leaves the last known capacity in
    // place.
    capacity = Read32(commandBuffer.data() + dataStart() + 4);
    return capacity;
}

// Lists the whole directory again on each call, which takes many exchanges; use Lists when the
// cached directory will do. False can also mean that the directory was not read, which
// directoryUnread shows.
bool FileStore::FileExists(int id) {
    RefreshDirectory();
    return Lists(id);
}

bool FileStore::Lists(int id) const {
    // The count came from the device as a 16-bit number and could exceed the array.
    int places = std::clamp(fileCount, 0, MaxFiles);
    for (int i = 0; i < places; ++i)
        if (directory[i].id == static_cast<uint32_t>(id)) return true;
    return false;
}

uint8_t FileStore::SetFileAttributes(int id, uint16_t value) {
    // The value goes out high byte first: 0x1234 is sent as 0x12, 0x34.
    uint8_t result =
        startCommand({Cmd::Directory, 10, static_cast<uint8_t>(id), static_cast<uint8_t>(value >> 8),
                      static_cast<uint8_t>(value), 0xFF, 0xFC});
    for (DirectoryEntry& entry : directory)
        if (entry.id == static_cast<uint32_t>(id)) entry.attributes = value;
    return result;
}

uint8_t FileStore::SendPostWriteNotice(int id) {
    return startCommand({Cmd::Directory, 4, static_cast<uint8_t>(id)});
}

// The cached directory is not touched, so Lists may still find the id until the next
// RefreshDirectory.
uint8_t FileStore::DeleteFile(int id) {
    return startCommand({Cmd::DeleteFile, static_cast<uint8_t>(id)});
}

uint8_t FileStore::EraseAllFiles() {
    return startCommand({Cmd::EraseAll, Guard::EraseAll[0], Guard::EraseAll[1], Guard::EraseAll[2]});
}

void FileStore::EntryToRecord(int index, FileRecord& record) const {
    // An index out of range or an unused entry sets only the id; the record's other fields keep
    // their old values.
    if (index < 0 || index >= MaxFiles || directory[index].id > 255) {
        record.id = EmptyFileId;
        return;
    }
    const DirectoryEntry& e = directory[index];
    record.id = static_cast<int>(e.id);
    record.extra = e.extra;
    record.size = e.size;
    record.sampleRate = (e.attributes & FileAttr::Rate11025) ? 11025 : 22050;
    record.bits = (e.attributes & FileAttr::Bits8) ? 8 : 16;
    record.notAudio = FileAttr::Type(e.attributes) != 0 || e.infoA == 0 || e.infoB == 0;
    record.attributes = e.attributes;
    record.name = e.name;
    record.onDevice = true;
}

// ---------------------------------------------------------------------------
// Whole-file transfers

void FileStore::portion(int n) {
    slotCount = n;
    // Shares are whole flash blocks, so portions start on block boundaries. With 10.5 blocks and 4
    // channels, (10 + 1) / 4 gives 2 blocks each: starts at 0, 2, 4 and 6, the last portion taking
    // the remaining 4.5. With half a block the share is 0 and the last slot gets everything. n
    // must not be 0; both step methods check channelCount first.
    uint32_t share = ((total / FlashBlockSize) + 1) / static_cast<uint32_t>(n) * FlashBlockSize;
    for (int i = 0; i < n; ++i) {
        TransferSlot& s = slots[i];
        // A share can exceed a small file; the portions then start past its end
        // and are empty.
        s.start = std::min<uint64_t>(static_cast<uint64_t>(i) * share, total);
        s.end = i == n - 1
                    ? total
                    : static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(i + 1) * share, total));
        s.start = std::min(s.start, s.end);
        s.length = s.end - s.start;
        s.remaining = s.length;
        s.position = 0;
        // Empty portions start unfinished too; their first pass moves no data and marks them
        // finished.
        s.finished = false;
    }
}

// Goes on to the other slots after a failure, so that closing reaches each channel, and reports
// the first failure rather than the last. Slot i talks on channel i.
uint8_t FileStore::everySlot(std::initializer_list<uint8_t> prefix, bool withStart) {
    uint8_t first = 0;
    for (int i = 0; i < slotCount; ++i) {
        std::array<uint8_t, 64>& p = slots[i].packet;
        p.fill(0);
        std::copy(prefix.begin(), prefix.end(), p.begin());
        if (withStart) Write32(p.data() + prefix.size(), slots[i].start);
        uint8_t result = command(i, p);
        if (result != 0 && first == 0) first = result;
    }
    status = first;
    return first;
}

void FileStore::closeEverySlot(int id) {
    everySlot({Cmd::CloseFile, static_cast<uint8_t>(id)}, false);
}

// Only the local phase is reset: nothing is sent, and status is left alone so that a failure code
// set before survives.
void FileStore::endTransfer() {
    transferPhase = TransferPhase::Idle;
    idlePasses_ = 0;
}

// The first call creates the file and prepares the channels without sending data; each later call
// sends one chunk per unfinished channel. The caller sets buffer and total beforehand and keeps
// them, and the id, unchanged until the result is not 0: TransferComplete on success, otherwise
// the failure.
uint8_t FileStore::WriteStep(int id, const std::string& name) {
    const uint8_t fileId = static_cast<uint8_t>(id);
    if (transferPhase != TransferPhase::Writing) {
        status = 0;
        // Refusing an empty file here also keeps the percent division below from dividing by 0.
        if (total == 0 || channelCount < 1 || !buffer || bufferLength < total) {
            status = FileStatus::BadAnswer;
            return status;
        }
        transferFileId = id;
        commandBuffer.fill(0);
        commandBuffer[0] = Cmd::OpenFile;
        commandBuffer[1] = fileId;
        // This open carries the full size and the name. The file has to exist at that size before
        // the channels open it for themselves and seek to their portions.
        commandBuffer[2] = 6;
        Write32(commandBuffer.data() + 3, total);
        SetField(commandBuffer.data() + 7, FileNameLength, name);
        if (command(0, commandBuffer) != 0) return status;
        SleepMs(500);
        if (startCommand({Cmd::CloseFile, fileId}) != 0) return status;

        portion(channelCount);
        if (everySlot({Cmd::OpenFile, fileId, 2}, false) != 0) return status;
        if (everySlot({Cmd::Seek, fileId}, true) != 0) return status;
        percent = 0;
        transferPhase = TransferPhase::Writing;
        return 0;
    }

    done = 0;
    lastPass = 0;
    for (int i = 0; i < slotCount; ++i) {
        TransferSlot& s = slots[i];
        if (!s.finished) {
            uint32_t count = std::min(s.remaining, WriteChunkBytes);
            s.packet.fill(0);
            s.packet[0] = Cmd::WriteChunk;
            s.packet[1] = fileId;
            s.packet[2] = static_cast<uint8_t>(count);
            std::memcpy(s.packet.data() + 3, buffer + s.start + s.position, count);
            if (!writeReport(i, s.packet)) s.packet[0] = 0;  // the answer check below fails
            lastPass += count;
        }
        // Counts chunks answered in earlier passes only, so percent trails by one pass and stays
        // below 100; the end is told by TransferComplete.
        done += s.position;
    }
    // Widened first, because done * 100 would overflow 32 bits from about 43 MB on.
    percent = static_cast<int>(uint64_t{done} * 100 / total);

    bool allFinished = true;
    // Answers are collected only after each channel has its chunk, so the device can work on them
    // side by side.
    for (int i = 0; i < slotCount; ++i) {
        TransferSlot& s = slots[i];
        if (s.finished) continue;
        // Moved on before the answer is known, which is harmless because a bad answer ends the
        // whole transfer.
        s.position += std::min(s.remaining, WriteChunkBytes);
        s.remaining = s.length - s.position;
        s.finished = s.position >= s.length;
        bool written = s.packet[0] == Cmd::WriteChunk;
        if (!written || !readReport(i, s.packet)) s.packet.fill(0);
        status = s.packet[0] == (Cmd::WriteChunk | 0x80) ? s.packet[1] : FileStatus::BadAnswer;
        if (status != 0) {
            endTransfer();
            return status;
        }
        if (!s.finished) allFinished = false;
    }
    if (!allFinished) return 0;

    endTransfer();
    closeEverySlot(id);
    SleepMs(500);
    RefreshDirectory();
    // Set last, because closing and refreshing leave their own codes in status.
    status = FileStatus::TransferComplete;
    return status;
}

// Works like WriteStep, but total comes from the device, and bufferLength must cover it. An empty
// file is valid: it finishes after one pass at 100 percent.
uint8_t FileStore::ReadStep(int id) {
    const uint8_t fileId = static_cast<uint8_t>(id);
    if (transferPhase != TransferPhase::Reading) {
        if (channelCount < 1) {
            status = FileStatus::BadAnswer;
            return status;
        }
        total = ReadFileSize(id);
        transferFileId = id;
        if (status != 0) return status;
        // The destination must hold the whole file.
        if (total > bufferLength || (total > 0 && !buffer)) {
            status = FileStatus::BadAnswer;
            return status;
        }
        portion(channelCount);
        if (everySlot({Cmd::OpenFile, fileId, 1}, false) != 0) return status;
        if (everySlot({Cmd::Seek, fileId}, true) != 0) return status;
        percent = 0;
        idlePasses_ = 0;
        transferPhase = TransferPhase::Reading;
        return 0;
    }

    for (int i = 0; i < slotCount; ++i) {
        TransferSlot& s = slots[i];
        if (s.finished) continue;
        // The request names no offset: the seek at the start and the chunks taken since then
        // decide what comes next on this channel.
        s.packet.fill(0);
        s.packet[0] = Cmd::ReadChunk;
        s.packet[1] = fileId;
        if (!writeReport(i, s.packet)) s.packet[0] = 0;
    }
    // All answers are checked before any is copied, so a bad one on one channel keeps this whole
    // pass out of the buffer. Byte 1 is the chunk's length; a value above ReadChunkBytes is passed
    // on as the status instead.
    for (int i = 0; i < slotCount; ++i) {
        TransferSlot& s = slots[i];
        if (s.finished) continue;
        bool answered = s.packet[0] == Cmd::ReadChunk && readReport(i, s.packet);
        // An answer that does not echo the read, or claims more than a report
        // holds, ends the transfer.
        if (!answered || s.packet[0] != (Cmd::ReadChunk | 0x80))
            status = FileStatus::BadAnswer;
        else if (s.packet[1] > ReadChunkBytes)
            status = s.packet[1];
        else
            continue;
        endTransfer();
        return status;
    }

    done = 0;
    lastPass = 0;
    bool allFinished = true;
    for (int i = 0; i < slotCount; ++i) {
        TransferSlot& s = slots[i];
        if (!s.finished) {
            // Limited to the portion, or the chunk would run into the next slot's bytes: with 10
            // remaining and 40 in the answer, 10 are copied.
            uint32_t count = std::min<uint32_t>(s.remaining, s.packet[1]);
            std::memcpy(buffer + s.start + s.position, s.packet.data() + 2, count);
            s.position += count;
            s.remaining = s.length - s.position;
            s.finished = s.position >= s.length;
            lastPass += count;
            if (!s.finished) allFinished = false;
        }
        done += s.position;
    }
    percent = total ? static_cast<int>(uint64_t{done} * 100 / total) : 100;
    if (!allFinished) {
        // A device that keeps answering with no data would hold the transfer
        // for ever.
        idlePasses_ = lastPass ? 0 : idlePasses_ + 1;
        // Only passes in a row count; a single byte on any channel starts the count again.
        if (idlePasses_ >= MaxIdlePasses) {
            endTransfer();
            status = FileStatus::BadAnswer;
            return status;
        }
        return 0;
    }
    endTransfer();
    closeEverySlot(id);
    status = FileStatus::TransferComplete;
    return status;
}

// ---------------------------------------------------------------------------
// Record transfers

namespace {

void advance(uint32_t amount) {
    if (Progress::Current && amount) Progress::Current->Advance(static_cast<int>(amount));
}

}  // namespace

ResultCode UploadFile(FileStore& store, FileRecord& record) {
    if (record.id == EmptyFileId || record.onDevice) return Result::Success;
    // A file already listed under this id is taken as the record's own without comparing contents;
    // its size is still reported so that the progress adds up. An incomplete upload skips this
    // test, since its leftover would be listed too.
    if (!record.uploadIncomplete && store.FileExists(record.id)) {
        advance(record.size);
    } else {
        if (!record.data || record.data->size() < record.size || record.size == 0) {
            record.onDevice = false;
            return Result::UnknownError;
        }
        // Whatever an earlier, broken-off upload left under this id goes first.
        if (record.uploadIncomplete) store.DeleteFile(record.id);
        // Set before the first step, so that it holds on every way out except a completed
        // transfer.
        record.uploadIncomplete = true;
        // Contents are shared and immutable; a write step only reads the buffer.
        store.SetBuffer(const_cast<uint8_t*>(record.data->data()), record.data->size());
        store.total = record.size;
        uint8_t step;
        do {
            step = store.WriteStep(record.id, record.nameText());
            advance(store.lastPass);
            // Cleared once reported, so a step that fails before sending anything does not count
            // the previous pass again.
            store.lastPass = 0;
        } while (step == 0);
        store.SetBuffer(nullptr, 0);
        if (step != FileStatus::TransferComplete) {
            // The device created the file at its full size when the
            // transfer began; without all its data it must not stay there
            // looking complete. The mark stays: the next upload rewrites it.
            store.DeleteFile(record.id);
            record.onDevice = false;
            return Result::UnknownError;
        }
        record.uploadIncomplete = false;
        if (Icd::UsesPostWriteNotice(store.icd()))
            store.SendPostWriteNotice(record.id);
        else
            store.SetFileAttributes(record.id, record.attributes);
    }
    record.onDevice = true;
    return Result::Success;
}

// Does nothing for a record that already has its contents. Data is attached only after a complete
// transfer, so a failed download can simply be tried again.
ResultCode DownloadFile(FileStore& store, FileRecord& record) {
    if (record.id == EmptyFileId || !record.onDevice || record.data) return Result::Success;
    // A directory that cannot be read is a failed exchange, not a missing
    // file; the record keeps its attributes until the device's are read.
    if (!store.FileExists(record.id)) {
        if (store.directoryUnread) return Result::CommunicationError;
        record.attributes = 0;
        return Result::AudioFileNotFound;
    }
    const uint16_t attributes = store.ReadFileAttributes(record.id);
    if (store.status == 0) record.attributes = attributes;
    // Only a damaged directory answer claims more; the buffer would take the
    // claimed size.
    if (record.size > MaxFileSize) return Result::CommunicationError;

    std::vector<uint8_t> content(record.size, 0);
    // ReadStep asks the device for the size again and refuses a file larger than this buffer.
    store.SetBuffer(content.data(), content.size());
    uint8_t step;
    do {
        step = store.ReadStep(record.id);
        advance(store.lastPass);
        store.lastPass = 0;
    } while (step == 0);
    store.SetBuffer(nullptr, 0);
    if (step != FileStatus::TransferComplete) return Result::CommunicationError;
    record.data = std::make_shared<const std::vector<uint8_t>>(std::move(content));
    return Result::Success;
}
