// Hand-typed command reports: how a text becomes a request, how an answer is
// shown, and one exchange with a simulated Zolt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/commandChannel.h"
#include "device/rawCommand.h"
#include "support/simFixture.h"

namespace {

using Request = std::array<uint8_t, 64>;

// Bytes not given stay zero, as the parser must leave them. The list may hold at most 64 bytes,
// since the copy does not check.
Request requestOf(std::vector<uint8_t> leading) {
    Request r{};
    for (size_t i = 0; i < leading.size(); ++i) r[i] = leading[i];
    return r;
}

struct ParseCase {
    const char* what;
    // A std::string rather than a C string, so that a case can contain a zero byte.
    std::string text;
    std::vector<uint8_t> expected;  // leading bytes; the rest are zero
};

class RawCommandParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(RawCommandParse, GivesTheRequest) {
    const ParseCase& c = GetParam();
    EXPECT_EQ(ParseRawCommand(c.text), requestOf(c.expected)) << c.what << ": \"" << c.text << "\"";
}

// The expected bytes follow from taking two characters at a time and skipping one space before
// each pair after the code. In "45  AB CD" the second space therefore joins the A, giving 0x0A,
// then "B " gives 0x0B and "CD" is whole again. The split literals keep the digit 1 out of the hex
// escape before it, and the explicit length 7 keeps the text after the zero byte.
INSTANTIATE_TEST_SUITE_P(
    Texts, RawCommandParse,
    ::testing::Values(
        ParseCase{"empty text: command 0 and zeros", "", {}}, ParseCase{"code only", "45", {0x45}},
        ParseCase{"pairs with single spaces", "45 00 01", {0x45, 0x00, 0x01}},
        ParseCase{"pairs without spaces", "450001", {0x45, 0x00, 0x01}},
        ParseCase{"lower-case digits", "ab cd ef", {0xAB, 0xCD, 0xEF}},
        ParseCase{"a double space shifts the pairs", "45  AB CD", {0x45, 0x0A, 0x0B, 0xCD}},
        ParseCase{"one digit in the code", "4", {0x04}}, ParseCase{"odd last digit", "45 1", {0x45, 0x01}},
        ParseCase{"reading stops at a non-hex character", "45 0G 1", {0x45, 0x00, 0x01}},
        ParseCase{"nothing readable gives 0", "zz 12", {0x00, 0x12}},
        ParseCase{"a sign takes the low 8 bits", "-1 02", {0xFF, 0x02}},
        ParseCase{"0x alone is the number 0", "0x12", {0x00, 0x12}},
        ParseCase{"a line break is leading white space", "45\n01", {0x45, 0x00, 0x01}},
        ParseCase{"positions count characters, not bytes",
                  "45 \xC3\xA9"
                  "1 02",
                  {0x45, 0x00, 0x02}},
        ParseCase{"an invalid byte is one character",
                  "45 \xE9"
                  "1 02",
                  {0x45, 0x00, 0x02}},
        ParseCase{"an embedded zero byte is no digit", std::string("45 0\0 7", 7), {0x45, 0x00, 0x07}},
        ParseCase{"trailing space after the last pair", "45 01 ", {0x45, 0x01}}));

TEST(RawCommand, TakesAtMost63DataBytes) {
    std::string text = "7E";
    for (int i = 1; i <= 70; ++i) {
        // Room for a space, two digits and the terminating zero.
        char pair[4];
        std::snprintf(pair, sizeof pair, " %02X", i);
        text += pair;
    }
    Request request = ParseRawCommand(text);
    EXPECT_EQ(request[0], 0x7E);
    // Each pair's value equals its position, so a shifted byte would show; pairs 64 to 70 have no
    // place in the report and are dropped.
    for (int i = 1; i < 64; ++i) EXPECT_EQ(request[i], i) << "byte " << i;
}

// Every byte is followed by a space, the last one included, so the expected text also ends in one.
TEST(RawCommand, ResponseTextShowsAll64Bytes) {
    Request response{};
    response[0] = 0x88;
    response[1] = 0x03;
    response[63] = 0xA5;
    std::string expected = "88 03 ";
    for (int i = 2; i < 63; ++i) expected += "00 ";
    expected += "A5 ";
    EXPECT_EQ(FormatRawResponse(response), expected);
}

// Unlike a fixture that discovers in SetUp, this one leaves discovery to each test, because one
// failure case needs an empty slot.
class RawCommandExchange : public test::SimTest {
  protected:
    sim::SimulatedZolt& device = bus.addDevice();
};

TEST_F(RawCommandExchange, SendsTheWholeReportAndShowsTheAnswer) {
    ASSERT_EQ(DiscoverDevices(), 1);
    std::string shown;
    EXPECT_EQ(SendRawCommand(0, "08 5A 4C 54 00", shown), 0);
    ASSERT_FALSE(device.requests.empty());
    EXPECT_EQ(device.requests.back().bytes, requestOf({0x08, 0x5A, 0x4C, 0x54, 0x00}));
    // The version answer: echo, then the interface version 3.37.
    EXPECT_EQ(shown.substr(0, 9), "88 03 37 ");
    // Two digits and a space for each of 64 bytes, 192 characters.
    EXPECT_EQ(shown.size(), 64u * 3);
}

TEST_F(RawCommandExchange, EmptyTextSendsCommandZeroWithZeros) {
    ASSERT_EQ(DiscoverDevices(), 1);
    std::string shown;
    // The result is left unchecked; what matters here is that an empty text still sends a full
    // report of zeros.
    SendRawCommand(0, "", shown);
    ASSERT_EQ(device.requests.size(), 1u);
    EXPECT_EQ(device.requests[0].bytes, Request{});
}

TEST_F(RawCommandExchange, FailuresShowTheFailureText) {
    struct Case {
        const char* what;
        bool discover;
        bool wrongEcho;
        int deviceIndex;
    };
    for (Case c : {Case{"no device in the slot", false, false, 0}, Case{"a wrong echo", true, true, 0},
                   Case{"an index outside the channel", true, false, 7}}) {
        // Each case starts with no open device, so slots filled by an earlier case cannot carry
        // over.
        CloseAllDevices();
        device.faults.wrongEcho = c.wrongEcho;
        if (c.discover) {
            ASSERT_EQ(DiscoverDevices(), 1);
        }
        // The old text proves that a failure replaces what was shown, rather than leaving it or
        // adding to it.
        std::string shown = "old";
        EXPECT_NE(SendRawCommand(c.deviceIndex, "08", shown), 0) << c.what;
        EXPECT_EQ(shown, "Sending Command Failed.") << c.what;
    }
}

}  // namespace
