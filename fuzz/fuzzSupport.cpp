#include "fuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "base/log.h"
#include "base/progress.h"
#include "base/sleep.h"
#include "device/commandChannel.h"

namespace fuzz {

void Quiet() {
    SetSleeper([](unsigned) {});
    Log::CurrentLogger = nullptr;
    Progress::Current = nullptr;
}

ScratchFile::ScratchFile(const char* suffix) {
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir && *dir ? dir : "/tmp") + "/qel-fuzz-" + std::to_string(::getpid()) + suffix;
}

ScratchFile::~ScratchFile() { remove(); }

void ScratchFile::write(const uint8_t* data, size_t size) const {
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    if (!file) Fail("cannot create a scratch file");
    if (size > 0 && std::fwrite(data, 1, size, file) != size) Fail("cannot write a scratch file");
    if (std::fclose(file) != 0) Fail("cannot write a scratch file");
}

std::vector<uint8_t> ScratchFile::read() const {
    std::vector<uint8_t> bytes;
    std::FILE* file = std::fopen(path_.c_str(), "rb");
    if (!file) Fail("cannot open a scratch file");
    uint8_t block[4096];
    size_t count;
    while ((count = std::fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + count);
    std::fclose(file);
    return bytes;
}

void ScratchFile::remove() const { std::remove(path_.c_str()); }

void Fail(const char* what) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
}

bool Connect(Zolt& zolt) {
    CloseAllDevices();
    if (DiscoverDevices() < 1) return false;
    zolt.deviceIndex = 0;
    zolt.usbSerial = CommandChannel.slots[0].serial;
    return true;
}

}  // namespace fuzz
