// A configuration file assembled byte by byte, the way each generation of
// the format lays it out.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/bigEndian.h"
#include "base/version.h"
#include "model/actionTable.h"
#include "model/fileRecord.h"

namespace test {

// Appends the parts of a file in the order they are called.
struct FileImage {
    std::vector<uint8_t> bytes;

    void text(const std::string& s) { bytes.insert(bytes.end(), s.begin(), s.end()); }
    void u8(int v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v) { ByteWriter(bytes).writeNumber(v, 2); }
    void u32(uint32_t v) { ByteWriter(bytes).writeNumber(v, 4); }
    void append(const std::vector<uint8_t>& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }

    void header(const std::string& magic, Version version, uint16_t product = 0xA216, uint32_t memory = 0) {
        text(magic);
        u8(version.major);
        u8(version.minor);
        u16(product);
        u32(memory);
    }
    void entry(int id, const std::string& name, const std::vector<uint8_t>& content, bool withAttributes,
               uint16_t attributes = 0, int sampleRate = 11025, int bits = 8, bool notAudio = false) {
        u8(id);
        u32(static_cast<uint32_t>(content.size()));
        u16(static_cast<uint32_t>(sampleRate));
        u8(bits);
        u8(notAudio ? 1 : 0);
        if (withAttributes) u16(attributes);
        std::vector<uint8_t> field(FileNameLength, 0);
        std::copy(name.begin(), name.end(), field.begin());
        append(field);
        append(content);
    }
    void emptyEntry() { u8(EmptyFileId); }
    // The 64 action records, canonical order.
    void actions(const ActionTable& table) {
        for (const SlotAddress& s : CanonicalSlots()) {
            const ActionRecord r = table.at(s.row, s.slot).encode();
            bytes.insert(bytes.end(), r.begin(), r.end());
        }
    }
};

}  // namespace test
