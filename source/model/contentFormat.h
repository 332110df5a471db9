// What a Zolt makes of a file's bytes when it stores them: whether it plays
// them as audio, and at which rate and width. The device reads a RIFF WAVE
// file's chunks in order: a format chunk ("fmt ") must come before the
// "data" chunk, and only uncompressed PCM (format 1) of 8 or 16 bits is audio.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

struct ContentFormat {
    bool riffWave = false;  // starts as a RIFF WAVE file
    // From the last format chunk before the data chunk (0 without one).
    int format = 0;
    int channels = 0;
    uint32_t sampleRate = 0;
    int bitsPerSample = 0;
    uint32_t dataOffset = 0;  // where the samples start; 0: no data chunk found
    uint32_t dataLength = 0;  // sample bytes present (a length past the end is cut)
    // Audio as the device plays it; frames counts its samples per channel.
    bool audio = false;
    uint32_t frames = 0;
};

// The device's reading of a file's bytes.
ContentFormat DescribeContent(std::span<const uint8_t> bytes);

// Whether a file entry's attributes can say how this content plays: audio
// with samples, mono, at 11025 or 22050 Hz (one attribute bit), 8 or 16 bits
// (another).
bool RecordableAudio(const ContentFormat& content);

// The format in words for a message, after "is": "a 44100 Hz 16 bits mono
// WAV" (PCM), "a 22050 Hz 16 bits mono ADPCM WAV", "no RIFF WAVE file".
std::string ContentFormatText(const ContentFormat& content);
