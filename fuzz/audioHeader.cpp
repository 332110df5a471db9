// A small audio file from anywhere, converted as a file dropped onto the file
// list is: the first byte picks the quality preset, the rest is the file.
// A conversion either gives a mono WAV of the preset's rate and width with at
// least one sample, no larger than its limit, or fails with a reason and
// leaves no temporary file behind.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "audio/audioConversion.h"
#include "base/text.h"
#include "fuzzSupport.h"

namespace {

// Small enough that a source which would grow past it stops quickly.
constexpr uint64_t Limit = 256 * 1024;

struct World {
    World() {
        fuzz::Quiet();
        // Conversions write their temporary files into a folder of their own,
        // so that what one leaves behind can be seen.
        const char* parent = std::getenv("TMPDIR");
        std::string pattern = std::string(parent && *parent ? parent : "/tmp") + "/qel-fuzz-audio-XXXXXX";
        if (!mkdtemp(pattern.data())) fuzz::Fail("cannot make a temporary folder");
        folder = pattern;
        setenv("TMPDIR", folder.c_str(), 1);
        source = folder + "/source.wav";
    }
    std::string folder;
    std::string source;
};

size_t Entries(const std::string& folder) {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        count += entry.path().filename() != "source.wav";
    return count;
}

uint32_t Le(const std::vector<uint8_t>& bytes, size_t at, int n) {
    uint32_t value = 0;
    for (int i = n - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<size_t>(i)];
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World* world = new World;
    if (size < 1) return 0;
    const int preset = data[0] % AudioQualityPresetCount;
    {
        std::FILE* file = std::fopen(world->source.c_str(), "wb");
        if (!file || (size > 1 && std::fwrite(data + 1, 1, size - 1, file) != size - 1) ||
            std::fclose(file) != 0)
            fuzz::Fail("cannot write the source");
    }

    std::wstring output;
    ConversionProblem problem = ConversionProblem::Failed;
    const bool converted = ConvertAudioFile(ToWide(world->source), preset, output, ConversionCaller::Drop,
                                            nullptr, Limit, &problem);
    if (!converted) {
        fuzz::Require(problem != ConversionProblem::None, "a failed conversion without a reason");
        fuzz::Require(output.empty(), "a failed conversion named an output");
        fuzz::Require(Entries(world->folder) == 0, "a failed conversion left a file behind");
        return 0;
    }
    fuzz::Require(problem == ConversionProblem::None, "a conversion succeeded with a problem");
    const std::string path = ToNarrow(output);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    fuzz::Require(file != nullptr, "the converted file is missing");
    std::vector<uint8_t> wav;
    uint8_t block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0) wav.insert(wav.end(), block, block + n);
    std::fclose(file);
    std::filesystem::remove(path);

    const AudioQualityPreset format = QualityPreset(preset);
    fuzz::Require(wav.size() <= Limit, "the converted file passed its limit");
    fuzz::Require(wav.size() > 44 && std::equal(wav.begin(), wav.begin() + 4, "RIFF"), "not a WAV file");
    fuzz::Require(Le(wav, 22, 2) == 1, "more than one channel");
    fuzz::Require(Le(wav, 24, 4) == format.sampleRate, "not the preset's rate");
    fuzz::Require(Le(wav, 34, 2) == format.bitsPerSample, "not the preset's width");
    // A data chunk of an odd size is followed by a pad byte.
    const uint32_t dataBytes = Le(wav, 40, 4);
    fuzz::Require(dataBytes > 0 && dataBytes + (dataBytes & 1) == wav.size() - 44,
                  "no samples, or not all of them");
    fuzz::Require(Entries(world->folder) == 0, "a conversion left another file behind");
    return 0;
}
