// Helpers for the audio tests: sources written through libsox, a reader for
// the converted WAV files, and file contents.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/scratchDirectory.h"

namespace test {

// A sound to write: interleaved 16-bit samples given per frame and channel.
struct SoundSpec {
    const char* type = "wav";  // any type libsox writes: "wav", "flac", "vorbis", "mp3"
    double rate = 44100;
    unsigned channels = 2;
    size_t frames = 4410;
    std::function<int16_t(size_t frame, unsigned channel)> sample;  // default: a 440 Hz tone
};

// Writes the sound through the libsox the conversion loads; false when libsox
// cannot write it.
bool WriteSound(const std::string& path, const SoundSpec& spec);

// The fields of a RIFF WAVE file as the device reads them.
struct WavInfo {
    bool riff = false;
    uint16_t format = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;
    std::vector<uint8_t> data;  // the data chunk's bytes
};
WavInfo ReadWav(const std::string& path);

// A PCM WAV as a damaged or hostile file may carry it: any rate and channel
// count in its header, followed by `dataBytes` bytes of samples.
std::vector<uint8_t> PcmWav(uint32_t rate, uint16_t channels, uint16_t bits, uint32_t dataBytes);

// The 44-byte header of that WAV alone, stating `dataBytes` bytes of samples
// that do not follow: for a sparse file, or one that ends early.
std::vector<uint8_t> WavHeader(uint32_t rate, uint16_t channels, uint16_t bits, uint32_t dataBytes);

// The 24-byte header of a Sun audio (.au) file of 16-bit linear samples,
// stating `dataBytes` bytes of them.
std::vector<uint8_t> AuHeader(uint32_t rate, uint32_t channels, uint64_t dataBytes);

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Open file descriptors of this process.
size_t OpenFileDescriptors();

}  // namespace test
