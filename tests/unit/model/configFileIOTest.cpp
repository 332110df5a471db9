// The buffered configuration-file reader: byte runs appended to a vector
// across its buffer's refills, and short reads at the end of the file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "model/configFileIO.h"
#include "support/scratchDirectory.h"

namespace {

class ConfigFileIOTest : public ::testing::Test {
  protected:
    test::ScratchDirectory scratch;
    std::string path;
    std::vector<uint8_t> content;

    void SetUp() override {
        path = scratch.file("io.qelconfig");
        content.resize(3 * 1024 * 1024 + 17);
        uint32_t x = 1;
        for (auto& b : content) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), f), content.size());
        std::fclose(f);
    }
};

TEST_F(ConfigFileIOTest, AppendedRunsMatchTheFileAcrossRefills) {
    // (bytes read singly first, run length): runs that start mid-buffer, end
    // on and across the refill pieces, and reach the end of the file exactly.
    const std::vector<std::pair<size_t, size_t>> cases = {
        {0, 0}, {0, 1}, {3, 256 * 1024 - 3}, {5, 256 * 1024 + 1}, {7, 1024 * 1024}, {0, 3 * 1024 * 1024 + 17},
        {11, 3 * 1024 * 1024 + 6},
    };
    for (const auto& [lead, length] : cases) {
        ConfigFileReader reader(path);
        ASSERT_TRUE(reader.open());
        for (size_t i = 0; i < lead; ++i) ASSERT_EQ(reader.readByte(), content[i]);
        std::vector<uint8_t> out{0xAB};  // appended to, not replaced
        EXPECT_EQ(reader.appendBytes(out, length), length) << lead << "+" << length;
        ASSERT_EQ(out.size(), length + 1);
        EXPECT_EQ(out[0], 0xAB);
        EXPECT_TRUE(std::equal(out.begin() + 1, out.end(), content.begin() + static_cast<std::ptrdiff_t>(lead)))
            << lead << "+" << length;
        EXPECT_FALSE(reader.truncated());
        EXPECT_EQ(reader.remaining(), content.size() - lead - length);
    }
}

TEST_F(ConfigFileIOTest, AnAppendPastTheEndIsShortAndMarksTheFileTruncated) {
    ConfigFileReader reader(path);
    ASSERT_TRUE(reader.open());
    std::vector<uint8_t> out;
    EXPECT_EQ(reader.appendBytes(out, content.size() + 100), content.size());
    EXPECT_EQ(out, content);
    EXPECT_TRUE(reader.truncated());
    EXPECT_EQ(reader.remaining(), 0u);
}

}  // namespace
