/*
 * Prepares audio input for tests and takes the results apart again. WriteSound encodes generated
 * samples through libsox, finding two further functions in the copy already loaded, while PcmWav,
 * WavHeader and AuHeader lay out bytes by hand, so their headers can state sizes or rates no
 * encoder would write. ReadWav parses what ReadBytes returns and keeps the fields as the file
 * states them, without checking them against each other.
 */
#include "audioFiles.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "audio/soxSession.h"

namespace test {

namespace {

uint32_t le32(const uint8_t* p) {
    // The top byte is widened to unsigned before the shift; as a promoted int, a value of 0x80 or
    // more would shift into the sign bit.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// A function of the libsox the conversion loaded that the conversion itself
// does not call; null when there is none.
template <typename Function>
Function SoxFunction(const SoxLibrary& sox, const char* name) {
    // The address of a function already in use leads back to the path of its library, so the
    // symbol comes from that same copy and not from another libsox on the search path.
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(sox.openWrite), &info) || !info.dli_fname) return nullptr;
    void* library = ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (!library) return nullptr;
    void* symbol = ::dlsym(library, name);
    ::dlclose(library);  // only the reference RTLD_NOLOAD added
    return reinterpret_cast<Function>(symbol);
}

}  // namespace

bool WriteSound(const std::string& path, const SoundSpec& spec) {
    // Declared first and so destroyed last: the session outlives every libsox call below,
    // including the close.
    SoxSession session;
    if (!session.ready()) return false;
    const SoxLibrary& sox = session.sox();
    auto initEncodingInfo = SoxFunction<decltype(&::sox_init_encodinginfo)>(sox, "sox_init_encodinginfo");
    auto write = SoxFunction<decltype(&::sox_write)>(sox, "sox_write");
    if (!initEncodingInfo || !write) return false;
    sox_signalinfo_t signal{};
    signal.rate = spec.rate;
    signal.channels = spec.channels;
    signal.precision = 16;
    sox_encodinginfo_t encoding{};  // the init call below leaves encoding and width alone
    initEncodingInfo(&encoding);
    // Only these two types get an explicit 16-bit width; other types keep what the init call set.
    if (std::strcmp(spec.type, "wav") == 0 || std::strcmp(spec.type, "flac") == 0) {
        encoding.bits_per_sample = 16;
    }
    bool written = false;
    if (sox_format_t* out = sox.openWrite(path.c_str(), &signal, &encoding, spec.type, nullptr, nullptr)) {
        std::vector<sox_sample_t> samples(spec.frames * spec.channels);
        for (size_t f = 0; f < spec.frames; ++f) {
            for (unsigned c = 0; c < spec.channels; ++c) {
                // The default tone peaks at 12000 and is the same in every channel; at 44100 Hz
                // one cycle takes about 100 frames.
                int16_t value = spec.sample
                                    ? spec.sample(f, c)
                                    : static_cast<int16_t>(12000 * std::sin(f * 2 * M_PI * 440 / spec.rate));
                // Moves the 16-bit value into the top half of libsox's 32-bit sample: 12000
                // becomes 786432000, and -32768 becomes exactly the 32-bit minimum, so nothing
                // overflows.
                samples[f * spec.channels + c] = static_cast<sox_sample_t>(value) * 65536;
            }
        }
        written = write(out, samples.data(), samples.size()) == samples.size();
        // The close stands first in the condition so that it runs even after a short write.
        written = sox.close(out) == SOX_SUCCESS && written;
    }
    return written;
}

WavInfo ReadWav(const std::string& path) {
    WavInfo info;
    std::vector<uint8_t> bytes = ReadBytes(path);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return info;
    info.riff = true;
    // Each pass needs a whole 8-byte chunk header; fewer trailing bytes end the walk.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint8_t* chunk = bytes.data() + at;
        uint32_t size = le32(chunk + 4);
        size_t body = at + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && body + 16 <= bytes.size()) {
            info.format = le16(chunk + 8);
            info.channels = le16(chunk + 10);
            info.rate = le32(chunk + 12);
            info.byteRate = le32(chunk + 16);
            info.blockAlign = le16(chunk + 20);
            info.bits = le16(chunk + 22);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // A data chunk may state more than the file holds: with 2000 stated and 500 present,
            // 500 bytes are returned.
            size_t end = std::min(bytes.size(), body + size);
            info.data.assign(bytes.begin() + body, bytes.begin() + end);
            break;
        }
        // RIFF chunks start on even offsets, so a 5-byte body is followed by one pad byte that its
        // size leaves out.
        at = body + size + (size & 1);
    }
    return info;
}

std::vector<uint8_t> PcmWav(uint32_t rate, uint16_t channels, uint16_t bits, uint32_t dataBytes) {
    std::vector<uint8_t> w;
    auto le = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) w.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    const uint32_t block = channels * (bits / 8u);
    w.insert(w.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data header make 36.
    le(36 + dataBytes, 4);
    w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    le(16, 4);
    le(1, 2);
    le(channels, 2);
    le(rate, 4);
    le(rate * block, 4);
    le(block, 2);
    le(bits, 2);
    w.insert(w.end(), {'d', 'a', 't', 'a'});
    le(dataBytes, 4);
    // The shifted term keeps the pattern from repeating every 256 bytes: byte 0 is 0, byte 256 is
    // 2.
    for (uint32_t i = 0; i < dataBytes; ++i) w.push_back(static_cast<uint8_t>(i * 37 + (i >> 7)));
    return w;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

size_t OpenFileDescriptors() {
    size_t count = 0;
    // The count includes the descriptor the iteration itself holds open, so compare two counts
    // rather than reading one as exact.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

}  // namespace test

namespace test {

std::vector<uint8_t> WavHeader(uint32_t rate, uint16_t channels, uint16_t bits, uint32_t dataBytes) {
    // Built with no samples, then patched at offsets 4 and 40, so even a size near 4 GB allocates
    // only the header.
    std::vector<uint8_t> header = PcmWav(rate, channels, bits, 0);
    for (int i = 0; i < 4; ++i) {
        header[4 + i] = static_cast<uint8_t>((36 + dataBytes) >> (8 * i));
        header[40 + i] = static_cast<uint8_t>(dataBytes >> (8 * i));
    }
    return header;
}

std::vector<uint8_t> AuHeader(uint32_t rate, uint32_t channels, uint64_t dataBytes) {
    std::vector<uint8_t> header = {'.', 's', 'n', 'd'};
    // A size that does not fit is stated as 0xFFFFFFFF, which the format reserves for an unknown
    // length.
    const uint32_t size = dataBytes > 0xFFFFFFFEu ? 0xFFFFFFFFu : static_cast<uint32_t>(dataBytes);
    for (uint32_t value : {24u, size, 3u /* 16-bit linear */, rate, channels})
        for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<uint8_t>(value >> shift));
    return header;
}

}  // namespace test
