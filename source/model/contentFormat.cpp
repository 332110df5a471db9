/*
 * Walks the chunks of a RIFF WAVE file to find its format and sample data, then decides whether
 * that is playable PCM. The findings are kept even when it is not, and ContentFormatText words
 * them for a message.
 */
#include "model/contentFormat.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t le32(const uint8_t* p) {
    // The top byte is widened first, since shifting it as an int could reach the sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24);
}
uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

ContentFormat DescribeContent(std::span<const uint8_t> bytes) {
    ContentFormat c;
    const uint8_t* b = bytes.data();
    const size_t size = bytes.size();
    if (size < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0) return c;
    c.riffWave = true;
    size_t at = 12;
    while (at + 8 <= size) {
        const uint32_t length = le32(b + at + 4);
        const uint8_t* body = b + at + 8;
        const size_t available = size - (at + 8);
        // The last field read ends at byte 16 of the body. A later format chunk overwrites an
        // earlier one.
        if (std::memcmp(b + at, "fmt ", 4) == 0 && available >= 16) {
            c.format = le16(body);
            c.channels = le16(body + 2);
            c.sampleRate = le32(body + 4);
            c.bitsPerSample = le16(body + 14);
        } else if (std::memcmp(b + at, "data", 4) == 0) {
            c.dataOffset = static_cast<uint32_t>(at + 8);
            // A chunk announcing 1000 bytes with 600 present gives 600.
            c.dataLength = static_cast<uint32_t>(std::min<size_t>(length, available));
            break;
        }
        if (length > available) break;
        // Chunks are padded to even length: one of 5 bytes at offset 12 puts the next at 12 + 8 +
        // 5 + 1 = 26.
        at += 8 + length + (length & 1);
    }
    if (c.format != 1 || c.channels < 1 || c.sampleRate == 0 ||
        (c.bitsPerSample != 8 && c.bitsPerSample != 16) || c.dataOffset == 0)
        return c;
    c.audio = true;
    // The checks above keep the divisor at 1 or more. For 16-bit stereo it is 4, so 4410 bytes
    // make 1102 frames and the incomplete last one is not counted.
    c.frames = c.dataLength / static_cast<uint32_t>(c.channels * c.bitsPerSample / 8);
    return c;
}

bool RecordableAudio(const ContentFormat& content) {
    return content.audio && content.frames > 0 && content.channels == 1 &&
           (content.sampleRate == 11025 || content.sampleRate == 22050);
}

std::string ContentFormatText(const ContentFormat& c) {
    if (!c.riffWave) return "no RIFF WAVE file";
    if (c.format == 0)
        return c.dataOffset ? "a WAV with its data chunk before any format chunk"
                            : "a WAV without a format chunk";
    std::string kind;
    switch (c.format) {
        case 1:
            // PCM is left unnamed, so the text goes straight from the channels to "WAV".
            break;
        case 2:
            kind = "ADPCM";
            break;
        case 3:
            kind = "IEEE float";
            break;
        case 6:
            kind = "A-law";
            break;
        case 7:
            kind = "mu-law";
            break;
        case 0x11:
            kind = "IMA ADPCM";
            break;
        case 0xFFFE:
            kind = "extensible";
            break;
        default:
            kind = "format " + std::to_string(c.format);
    }
    std::string text = "a " + std::to_string(c.sampleRate) + " Hz " + std::to_string(c.bitsPerSample) +
                       " bits " +
                       (c.channels == 1 ? std::string("mono") : std::to_string(c.channels) + " channels") +
                       (kind.empty() ? "" : " " + kind) + " WAV";
    if (c.dataOffset == 0)
        text += " without a data chunk";
    else if (c.audio && c.frames == 0)
        text += " without samples";
    return text;
}
