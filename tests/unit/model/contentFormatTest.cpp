// What a Zolt makes of a file's bytes: the chunks it reads, in the order it
// reads them, and which files it plays as audio.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/contentFormat.h"

namespace {

using WavBytes = std::vector<uint8_t>;

// Checks how DescribeContent reads WAV bytes that are assembled here piece by piece. Put writes
// little-endian numbers, Chunk and Fmt frame them as RIFF chunks, and Riff joins chunks under a
// WAVE header in the order given, so a case can misplace, repeat or leave out a chunk. The single
// test compares the description of each image, including its text, with a table row.
void Put(WavBytes& b, uint32_t value, int count) {
    for (int i = 0; i < count; ++i) b.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A negative length means the body's true size; another value is written as it stands, so a chunk
// can announce more than it holds. The parameter has 64 bits to keep the full unsigned 32-bit
// range apart from -1.
WavBytes Chunk(const char* id, const WavBytes& body, int64_t length = -1) {
    WavBytes b(id, id + 4);
    Put(b, length < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(length), 4);
    b.insert(b.end(), body.begin(), body.end());
    // RIFF chunks start at even offsets; the padding byte is not part of the announced length.
    if (body.size() & 1) b.push_back(0);
    return b;
}

WavBytes Fmt(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits) {
    WavBytes body;
    Put(body, format, 2);
    Put(body, channels, 2);
    Put(body, rate, 4);
    // Byte rate and block size follow from the other fields: 22050 Hz mono at 16 bits gives 44100
    // and 2.
    Put(body, rate * channels * (bits / 8u), 4);
    Put(body, channels * (bits / 8u), 2);
    Put(body, bits, 2);
    return Chunk("fmt ", body);
}

WavBytes Riff(const std::vector<WavBytes>& chunks) {
    WavBytes body{'W', 'A', 'V', 'E'};
    for (const WavBytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    WavBytes b{'R', 'I', 'F', 'F'};
    Put(b, static_cast<uint32_t>(body.size()), 4);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// These 400 bytes make 200 frames of 16-bit mono, 400 of 8-bit mono or 100 of 16-bit stereo.
const WavBytes Samples(400, 0x11);

struct Case {
    const char* name;
    WavBytes bytes;
    bool audio, recordable;
    // dataOffset is where the samples start: 12 bytes of RIFF header, 24 of format chunk and 8 of
    // chunk header give 44. A second format chunk makes it 68, and data placed first makes it 20.
    // frames is 0 for content that is not audio, even when a data chunk is there.
    uint32_t rate, frames, dataOffset;
    const char* text;
};

// Data that announces 100000 bytes counts only the 400 present, so 200 frames. A LIST chunk that
// reaches past the end stops the search, and the format chunk behind it goes unseen.
TEST(ContentFormat, TheZoltPlaysOnlyPcmWithItsFormatBeforeItsData) {
    const Case cases[] = {
        {"22050 Hz 16 bits", Riff({Fmt(1, 1, 22050, 16), Chunk("data", Samples)}), true, true, 22050, 200, 44,
         "a 22050 Hz 16 bits mono WAV"},
        {"11025 Hz 8 bits", Riff({Fmt(1, 1, 11025, 8), Chunk("data", Samples)}), true, true, 11025, 400, 44,
         "a 11025 Hz 8 bits mono WAV"},
        {"44100 Hz: audio, not recordable", Riff({Fmt(1, 1, 44100, 16), Chunk("data", Samples)}), true, false,
         44100, 200, 44, "a 44100 Hz 16 bits mono WAV"},
        {"stereo", Riff({Fmt(1, 2, 22050, 16), Chunk("data", Samples)}), true, false, 22050, 100, 44,
         "a 22050 Hz 16 bits 2 channels WAV"},
        {"empty data", Riff({Fmt(1, 1, 22050, 16), Chunk("data", {})}), true, false, 22050, 0, 44,
         "a 22050 Hz 16 bits mono WAV without samples"},
        {"the last format chunk counts",
         Riff({Fmt(1, 1, 22050, 16), Fmt(1, 2, 44100, 16), Chunk("data", Samples)}), true, false, 44100, 100,
         68, "a 44100 Hz 16 bits 2 channels WAV"},
        {"ADPCM", Riff({Fmt(2, 1, 22050, 16), Chunk("data", Samples)}), false, false, 22050, 0, 44,
         "a 22050 Hz 16 bits mono ADPCM WAV"},
        {"float", Riff({Fmt(3, 1, 22050, 16), Chunk("data", Samples)}), false, false, 22050, 0, 44,
         "a 22050 Hz 16 bits mono IEEE float WAV"},
        {"A-law", Riff({Fmt(6, 1, 11025, 8), Chunk("data", Samples)}), false, false, 11025, 0, 44,
         "a 11025 Hz 8 bits mono A-law WAV"},
        {"extensible", Riff({Fmt(0xFFFE, 1, 22050, 16), Chunk("data", Samples)}), false, false, 22050, 0, 44,
         "a 22050 Hz 16 bits mono extensible WAV"},
        {"24 bits", Riff({Fmt(1, 1, 22050, 24), Chunk("data", Samples)}), false, false, 22050, 0, 44,
         "a 22050 Hz 24 bits mono WAV"},
        {"no data chunk", Riff({Fmt(1, 1, 22050, 16)}), false, false, 22050, 0, 0,
         "a 22050 Hz 16 bits mono WAV without a data chunk"},
        {"data before format", Riff({Chunk("data", Samples), Fmt(1, 1, 22050, 16)}), false, false, 0, 0, 20,
         "a WAV with its data chunk before any format chunk"},
        {"a chunk past the end", Riff({Chunk("LIST", Samples, 0x7FFFFFF0), Fmt(1, 1, 22050, 16)}), false,
         false, 0, 0, 0, "a WAV without a format chunk"},
        {"data longer than the file", Riff({Fmt(1, 1, 22050, 16), Chunk("data", Samples, 100000)}), true,
         true, 22050, 200, 44, "a 22050 Hz 16 bits mono WAV"},
        {"no WAV", WavBytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!'}, false, false, 0, 0,
         0, "no RIFF WAVE file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ContentFormat f = DescribeContent(c.bytes);
        EXPECT_EQ(f.audio, c.audio);
        EXPECT_EQ(RecordableAudio(f), c.recordable);
        EXPECT_EQ(f.sampleRate, c.rate);
        EXPECT_EQ(f.frames, c.frames);
        EXPECT_EQ(f.dataOffset, c.dataOffset);
        EXPECT_EQ(ContentFormatText(f), c.text);
    }
}

}  // namespace
