// Big-endian numbers at a pointer, and the bounds-checked byte reader and the
// appending writer built on them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "base/bigEndian.h"

namespace {

// Each row runs through the general functions, which take a byte count, and then through the
// fixed-width pair for that count, if the switch has one. The expected bytes are spelled out, so a
// reader and writer that shared the same wrong order would still fail.
TEST(BigEndian, ReadsAndWritesEveryWidth) {
    struct Case {
        int bytes;
        uint32_t value;
        std::vector<uint8_t> form;
    } cases[] = {
        {1, 0xAB, {0xAB}},
        {2, 0x1234, {0x12, 0x34}},
        {2, 0xFF00, {0xFF, 0x00}},
        {3, 0x123456, {0x12, 0x34, 0x56}},
        {3, 0x800001, {0x80, 0x00, 0x01}},
        {4, 0x12345678, {0x12, 0x34, 0x56, 0x78}},
        {4, 0xFFFFFFFE, {0xFF, 0xFF, 0xFF, 0xFE}},
        {4, 0x00000080, {0x00, 0x00, 0x00, 0x80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes, " << std::hex << c.value);
        // Six bytes leave room after the widest number, so the check of the byte just past it
        // stays inside the array.
        std::array<uint8_t, 6> out;
        out.fill(0xEE);  // bytes after the number stay as they were
        BigEndian::Write(out.data(), c.value, c.bytes);
        EXPECT_TRUE(std::equal(c.form.begin(), c.form.end(), out.begin()));
        EXPECT_EQ(out[static_cast<size_t>(c.bytes)], 0xEE);
        EXPECT_EQ(BigEndian::Read(c.form.data(), c.bytes), c.value);

        // Wiped again, or the bytes left by the general write would satisfy the checks on the
        // fixed-width one.
        out.fill(0xEE);
        switch (c.bytes) {
            case 2:
                BigEndian::Write16(out.data(), c.value);
                EXPECT_EQ(BigEndian::Read16(c.form.data()), c.value);
                break;
            case 3:
                BigEndian::Write24(out.data(), c.value);
                EXPECT_EQ(BigEndian::Read24(c.form.data()), c.value);
                break;
            case 4:
                BigEndian::Write32(out.data(), c.value);
                EXPECT_EQ(BigEndian::Read32(c.form.data()), c.value);
                break;
            default:
                // Moves on to the next row: one-byte numbers have no fixed-width call here, and
                // the checks below would find only the 0xEE filling.
                continue;
        }
        EXPECT_TRUE(std::equal(c.form.begin(), c.form.end(), out.begin()));
        EXPECT_EQ(out[static_cast<size_t>(c.bytes)], 0xEE);
    }
    // Only the low bytes of a wider value are written.
    uint8_t two[2];
    BigEndian::Write16(two, 0xABCD1234);
    EXPECT_EQ(BigEndian::Read16(two), 0x1234);
}

// One, two and two bytes are taken from seven, which leaves 06 and 07 for the four-byte read that
// overruns.
TEST(ByteReader, ReadsInOrderAndStopsAtTheEnd) {
    const std::vector<uint8_t> bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    ByteReader reader(bytes);
    EXPECT_EQ(reader.readByte(), 0x01);
    EXPECT_EQ(reader.readNumber(2), 0x0203u);
    const std::span<const uint8_t> run = reader.take(2);
    ASSERT_EQ(run.size(), 2u);
    EXPECT_EQ(run.data(), bytes.data() + 3);  // a view into the span, not a copy
    EXPECT_FALSE(reader.truncated());
    EXPECT_EQ(reader.remaining(), 2u);

    // A number that runs past the end: the missing bytes read as zero.
    EXPECT_EQ(reader.readNumber(4), 0x06070000u);
    EXPECT_TRUE(reader.truncated());
    EXPECT_EQ(reader.remaining(), 0u);
    // The overrun stops at position 7, not at 5 + 4 = 9, and later reads give zero or an empty
    // run.
    EXPECT_EQ(reader.position(), bytes.size());
    EXPECT_EQ(reader.readByte(), 0);
    EXPECT_TRUE(reader.take(5).empty());
}

TEST(ByteReader, ShortRunsAreZeroFilledAndMarkTheReaderTruncated) {
    const std::vector<uint8_t> bytes = {0xA1, 0xA2, 0xA3};
    // (bytes read first, run asked for, bytes the span gives)
    const struct {
        size_t lead, count, given;
    } cases[] = {{0, 0, 0}, {0, 3, 3}, {1, 2, 2}, {1, 5, 2}, {3, 4, 0}, {0, 100, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lead << " + " << c.count);
        ByteReader reader(bytes);
        // No lead exceeds the three bytes there are, so this step never truncates and the flag
        // checked below comes from readBytes alone.
        reader.take(c.lead);
        // Filled with a nonzero value so that the zeros expected past the end must have been
        // written by the reader.
        std::vector<uint8_t> out(c.count, 0xEE);
        EXPECT_EQ(reader.readBytes(out.data(), out.size()), c.given);
        for (size_t i = 0; i < c.count; ++i) EXPECT_EQ(out[i], i < c.given ? bytes[c.lead + i] : 0) << i;
        // Reaching the end exactly is not truncation: one byte read and two asked for uses up all
        // three and leaves the flag clear, while asking for five sets it.
        EXPECT_EQ(reader.truncated(), c.given < c.count);
    }
}

// The values count up from 1 across the calls, so a swapped byte or a wrong width shows up as a
// break in the sequence.
TEST(ByteWriter, AppendsNumbersRunsAndZeros) {
    std::vector<uint8_t> out = {0x99};  // appended to, not replaced
    ByteWriter writer(out);
    writer.writeByte(0x01);
    writer.writeNumber(0x0203, 2);
    writer.writeNumber(0x040506, 3);
    writer.writeNumber(0x0708090A, 4);
    writer.writeBytes("\x0B\x0C", 2);
    writer.writeZeros(3);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x99, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0}));
    // The size covers the whole vector, 16 bytes here, including the 0x99 that was there before
    // the writer.
    EXPECT_EQ(writer.size(), out.size());
}

}  // namespace
