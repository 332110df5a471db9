// Reading a local file whole, as the Files page, the Add dialog and the
// command-line compose do before a file goes to a Zolt.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "device/fileStore.h"
#include "support/forkedChild.h"
#include "support/scratchDirectory.h"

namespace {

class LocalFileTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(dir.path().empty()); }

    // A file of `size` bytes (a sparse one: only the last byte is written).
    std::string sized(const std::string& name, off_t size) {
        const std::string path = dir.file(name);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        if (size > 0) {
            EXPECT_EQ(::lseek(fd, size - 1, SEEK_SET), size - 1);
            EXPECT_EQ(::write(fd, "\x7F", 1), 1);
        }
        ::close(fd);
        return path;
    }

    test::ScratchDirectory dir;
};

TEST_F(LocalFileTest, ReadsRegularFilesUpToTheLargestAZoltHolds) {
    const struct {
        const char* name;
        off_t size;
    } cases[] = {{"empty", 0}, {"one", 1}, {"block", 4097}, {"largest", MaxFileSize}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::vector<uint8_t>> bytes = ReadLocalFile(sized(c.name, c.size));
        ASSERT_TRUE(bytes.has_value());
        ASSERT_EQ(bytes->size(), static_cast<size_t>(c.size));
        if (c.size > 0) {
            EXPECT_EQ(bytes->back(), 0x7F);
        }
    }
}

TEST_F(LocalFileTest, RefusesWhatIsNotAReadableRegularFileOfAFittingSize) {
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // no writer: a blocking open would never return
    const std::string unreadable = sized("unreadable", 10);
    ASSERT_EQ(::chmod(unreadable.c_str(), 0), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);  // others may pass through to the file
    const std::string link = dir.file("link");
    std::filesystem::create_symlink(sized("target", 3), link);

    EXPECT_FALSE(ReadLocalFile(sized("tooLarge", off_t{MaxFileSize} + 1)));
    EXPECT_FALSE(ReadLocalFile(dir.path()));
    EXPECT_FALSE(ReadLocalFile(fifo));
    EXPECT_FALSE(ReadLocalFile(dir.file("missing")));
    // Root reads any file, so the unreadable one is tried as an ordinary user.
    test::ForkedChild reader([&](test::ForkedChild& child) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return child.Tell("still root");
        child.Tell(ReadLocalFile(unreadable) ? "read" : "refused");
    });
    EXPECT_EQ(reader.Hear(), "refused");
    EXPECT_EQ(reader.Finish(), 0);
    ASSERT_TRUE(ReadLocalFile(link));  // a link to a regular file is that file
    EXPECT_EQ(ReadLocalFile(link)->size(), 3u);
}

}  // namespace
