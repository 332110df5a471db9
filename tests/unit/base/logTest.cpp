/*
 * Checks the hex dump of a 64-byte report and the passing of log lines to whatever logger
 * Log::CurrentLogger points at.
 */
#include <gtest/gtest.h>

#include <array>

#include "base/log.h"
#include "support/recorders.h"

namespace {

TEST(LogDump, FromByteZeroToTheLastNonZeroByte) {
    std::array<uint8_t, 64> report{};
    // Byte 0 is shown even when the whole report is zero.
    EXPECT_EQ(Log::DumpReport(report.data()), "00 ");
    report[0] = 0x08;
    EXPECT_EQ(Log::DumpReport(report.data()), "08 ");
    report[3] = 0xAB;
    EXPECT_EQ(Log::DumpReport(report.data()), "08 00 00 AB ");
    report[63] = 0x01;
    EXPECT_EQ(Log::DumpReport(report.data()).size(), 64u * 3);
}

TEST(LogForwarding, MessagesAndHeadingsReachOnlyAnAttachedLogger) {
    test::RecordingLogger logger;
    Log::LogMessage("lost");
    Log::LogHeading("lost");
    Log::CurrentLogger = &logger;
    Log::LogMessage("Status timer check.");
    Log::LogHeading("Loading Zolt Status");
    // The logger lives on this test's stack, so the global pointer must not outlive it.
    Log::CurrentLogger = nullptr;
    EXPECT_EQ(logger.messages, std::vector<std::string>{"Status timer check."});
    EXPECT_EQ(logger.headings, std::vector<std::string>{"Loading Zolt Status"});
}

}  // namespace
