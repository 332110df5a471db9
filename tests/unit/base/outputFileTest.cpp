// Writing a file the user named: what the path names is treated for what it
// is (a file is replaced whole, a stream written in place, a folder or a
// socket refused), the temporary file beside a target is never one somebody
// planted, and a failed write leaves the target as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "base/outputFile.h"
#include "support/forkedChild.h"
#include "support/scratchDirectory.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty text, so a match with a non-empty text also shows
// that the file is there. On a FIFO the read lasts until the writing end is closed.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Gives the file type bits together with the permissions, so callers compare with values such as
// S_IFREG | 0640. lstat does not follow a link, and a path that is missing gives 0, which matches
// no file type.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// A character device node of our own where one can be made and used, so
// that a regression never replaces the system's.
std::string CharacterDevice(const test::ScratchDirectory& dir, unsigned minorNumber, const char* system) {
    const std::string node = dir.file("chr");
    if (::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, minorNumber)) == 0) {
        // Making the node is not enough: on a file system mounted with nodev it exists but cannot
        // be opened. It is then removed, and the system's device is used.
        const int fd = ::open(node.c_str(), O_WRONLY);
        if (fd >= 0) {
            ::close(fd);
            return node;
        }
        ::unlink(node.c_str());
    }
    // Reached without the right to make device nodes, or when the new node could not be opened.
    // The scratch directory is then left empty.
    return system;
}

// The first step that fails skips the ones after it, so out.error() tells about that step. A
// caller sees one result for all three and tells the causes apart by the error text.
bool WriteAll(OutputFile& out, const std::string& text) {
    return out.open() && out.write(text.data(), text.size()) && out.commit();
}

const std::string Text = "what the program wrote\n";

struct TargetCase {
    // Becomes part of the test's name, where GoogleTest accepts no spaces or punctuation.
    const char* name;
    // Makes what the path names; returns the path.
    std::function<std::string(test::ScratchDirectory&)> make;
    // Compared with the whole of error(), not searched for in it.
    const char* refusal;  // nullptr: written
    // Checks what is there afterwards.
    std::function<void(test::ScratchDirectory&, const std::string&)> check;
};

class OutputTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(OutputTarget, IsTreatedForWhatItIs) {
    const TargetCase& c = GetParam();
    test::ScratchDirectory dir;
    // The umask belongs to the whole process, so the old one is kept and put back before the first
    // check. It is set before make runs and thus applies to the files the case prepares as well as
    // to the one OutputFile creates.
    const mode_t mask = ::umask(027);
    const std::string path = c.make(dir);
    // Taken after make, so that what the case itself put there counts as expected and only
    // additions by OutputFile stand out.
    const std::vector<std::string> before = dir.entries();
    OutputFile out(path);
    const bool written = WriteAll(out, Text);
    ::umask(mask);
    if (c.refusal) {
        EXPECT_FALSE(written);
        EXPECT_EQ(out.error(), c.refusal);
    } else {
        EXPECT_TRUE(written) << out.error();
    }
    c.check(dir, path);
    // No temporary file is left behind, whatever happened.
    std::vector<std::string> after = dir.entries();
    // A successful write into an empty folder may have made "out", which is taken off the list
    // before comparing. When a device case falls back to the system's device the folder is empty
    // too, and there is nothing to erase.
    if (before.empty() && !c.refusal)
        after.erase(std::remove(after.begin(), after.end(), "out"), after.end());
    // Both lists are sorted, so that only the names count and not the order in which the folder
    // gives them.
    std::sort(after.begin(), after.end());
    std::vector<std::string> expected = before;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(after, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OutputTarget,
    ::testing::Values(
        TargetCase{"newFileGetsTheUmasksMode", [](test::ScratchDirectory& d) { return d.file("out"); },
                   nullptr,
                   [](test::ScratchDirectory&, const std::string& p) {
                       EXPECT_EQ(Read(p), Text);
                       // 0666 without the bits of the umask 027 is 0640. A temporary file made
                       // with 0600 and moved into place unchanged would fail here.
                       EXPECT_EQ(ModeOf(p), S_IFREG | 0640);
                   }},
        TargetCase{"existingFileIsReplacedAndKeepsItsMode",
                   [](test::ScratchDirectory& d) {
                       Write(d.file("out"), "old");
                       ::chmod(d.file("out").c_str(), 0604);
                       return d.file("out");
                   },
                   nullptr,
                   [](test::ScratchDirectory&, const std::string& p) {
                       EXPECT_EQ(Read(p), Text);
                       // 0604 differs from the 0640 a new file gets under this umask, so the mode
                       // can only have come from the old file.
                       EXPECT_EQ(ModeOf(p), S_IFREG | 0604);
                   }},
        TargetCase{"linkToAFileIsWrittenThrough",
                   [](test::ScratchDirectory& d) {
                       Write(d.file("real"), "old");
                       // The link's target is relative and resolves against the folder the link is
                       // in, not against the working directory of the test.
                       fs::create_symlink("real", d.file("link"));
                       return d.file("link");
                   },
                   nullptr,
                   [](test::ScratchDirectory& d, const std::string& p) {
                       // Renaming a temporary file onto the link's own path would turn the link
                       // into a regular file and leave "real" with its old text. Both checks
                       // together rule that out.
                       EXPECT_TRUE(fs::is_symlink(p));
                       EXPECT_EQ(Read(d.file("real")), Text);
                   }},
        TargetCase{"characterDeviceIsWrittenInPlace",
                   [](test::ScratchDirectory& d) { return CharacterDevice(d, 3, "/dev/null"); }, nullptr,
                   [](test::ScratchDirectory&, const std::string& p) { EXPECT_TRUE(S_ISCHR(ModeOf(p))); }},
        TargetCase{"fullDeviceFails",
                   [](test::ScratchDirectory& d) { return CharacterDevice(d, 7, "/dev/full"); },
                   "No space left on device",
                   [](test::ScratchDirectory&, const std::string& p) { EXPECT_TRUE(S_ISCHR(ModeOf(p))); }},
        TargetCase{"folderIsRefused",
                   [](test::ScratchDirectory& d) {
                       fs::create_directory(d.file("folder"));
                       return d.file("folder");
                   },
                   "it is a folder",
                   [](test::ScratchDirectory& d, const std::string& p) {
                       EXPECT_TRUE(fs::is_empty(p));
                       (void)d;
                   }},
        TargetCase{"socketIsRefused",
                   [](test::ScratchDirectory& d) {
                       const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
                       sockaddr_un address{};
                       address.sun_family = AF_UNIX;
                       const std::string p = d.file("socket");
                       // snprintf keeps the ending zero inside sun_path. The scratch directory's
                       // path has to be short enough to fit, or the socket would not be made under
                       // p.
                       std::snprintf(address.sun_path, sizeof address.sun_path, "%s", p.c_str());
                       // bind makes the socket's entry in the folder, and closing the descriptor
                       // does not remove it, so the path still names a socket when the test opens
                       // it.
                       EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << p;
                       ::close(s);
                       return p;
                   },
                   "it is a socket",
                   [](test::ScratchDirectory&, const std::string& p) { EXPECT_TRUE(S_ISSOCK(ModeOf(p))); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Opening a FIFO for reading waits for a writer, so the reader has to be a process of its own. The
// child reads to the end and sends back what it got.
TEST(OutputFile, FifoReceivesTheBytes) {
    test::ScratchDirectory dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    test::ForkedChild reader([&](test::ForkedChild& self) { self.Tell(Read(fifo)); });
    OutputFile out(fifo);
    const std::string line = "one line";
    ASSERT_TRUE(WriteAll(out, line)) << out.error();
    // The child answers only after the end of the file, which comes when the last writing end is
    // closed. As out is still in scope, the commit itself has to close it, or this would wait
    // forever.
    EXPECT_EQ(reader.Hear(), line);
    EXPECT_EQ(out.kind(), OutputFile::Kind::None);
}

// Three links with likely temporary names are planted, each leading to "victim". Writing through
// one of them would change the victim's text, and removing one would change the count of entries.
TEST(OutputFile, TemporaryNamesAreUniqueAndPlantedNamesAreLeftAlone) {
    test::ScratchDirectory dir;
    const std::string target = dir.file("out.xml");
    Write(dir.file("victim"), "keep me");
    for (const char* planted : {"out.xml.tmp", "out.xml.XXXXXX", ".out.xml.tmp"})
        fs::create_symlink(dir.file("victim"), dir.file(planted));

    // Two writers at once get temporary files of their own.
    OutputFile first(target), second(target);
    ASSERT_TRUE(first.open()) << first.error();
    ASSERT_TRUE(second.open()) << second.error();
    // The victim, three links and two temporary files. The target itself does not exist before the
    // first commit.
    EXPECT_EQ(dir.entries().size(), 6u);
    ASSERT_TRUE(first.write("first", 5));
    ASSERT_TRUE(second.write("second", 6));
    ASSERT_TRUE(first.commit()) << first.error();
    EXPECT_EQ(Read(target), "first");
    // The later commit replaces the earlier one whole. The two texts are never mixed, since each
    // writer filled a file of its own.
    ASSERT_TRUE(second.commit()) << second.error();
    EXPECT_EQ(Read(target), "second");
    EXPECT_EQ(Read(dir.file("victim")), "keep me");
    // The victim, three links and the target: both temporary files are gone.
    EXPECT_EQ(dir.entries().size(), 5u);
}

TEST(OutputFile, FailedWriteLeavesTheTargetAsItWas) {
    test::ScratchDirectory dir;
    const std::string target = dir.file("out");
    Write(target, "the user's file");
    // A file size limit makes the write fail part way, for any user.
    test::ForkedChild writer([&](test::ForkedChild& self) {
        ::signal(SIGXFSZ, SIG_IGN);
        // The 8192 bytes written below cross this limit of 1024. With SIGXFSZ ignored the write
        // fails with EFBIG, where the signal's default action would end the process. A child does
        // this because a lowered hard limit cannot be raised again without privileges.
        rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        OutputFile out(target);
        const std::string big(8192, 'x');
        const bool written = WriteAll(out, big);
        self.Tell(std::string(written ? "written" : "failed") + ": " + out.error());
    });
    EXPECT_EQ(writer.Hear(), "failed: File too large");
    EXPECT_EQ(writer.Finish(), 0);
    EXPECT_EQ(Read(target), "the user's file");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out"});

    // An output given up before its commit leaves nothing either.
    {
        // Destroyed at the end of this block without a commit, which has to remove its temporary
        // file.
        OutputFile dropped(target);
        ASSERT_TRUE(dropped.open());
        ASSERT_TRUE(dropped.write("half", 4));
    }
    EXPECT_EQ(Read(target), "the user's file");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out"});
}

// All of this runs in a child, so that redirecting standard output does not swallow the test
// program's own output. The results come back through Tell.
TEST(OutputFile, StandardOutputNamedByAPathIsWrittenInPlace) {
    test::ScratchDirectory dir;
    const std::string captured = dir.file("captured");
    test::ForkedChild child([&](test::ForkedChild& self) {
        // Standard output already goes into a file that holds something.
        const int fd = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
        ::write(STDOUT_FILENO, "before\n", 7);
        // Collects "ok" or the error text for each of the three outputs, so a failure shows in the
        // parent which output it was and why.
        std::string kinds;
        for (const char* path : {"-", "/dev/stdout"}) {
            OutputFile out(path);
            const bool ok = WriteAll(out, std::string(path) + "\n");
            kinds += ok ? "ok " : out.error() + " ";
        }
        // A regular file named by its path would normally be replaced whole, and the three lines
        // before would be lost. Standard output already goes into this one, so the bytes have to
        // be added to it in place.
        OutputFile file(captured);
        kinds += WriteAll(file, "by name\n") ? "ok" : file.error();
        self.Tell(kinds);
    });
    EXPECT_EQ(child.Hear(), "ok ok ok");
    EXPECT_EQ(child.Finish(), 0);
    EXPECT_EQ(Read(captured), "before\n-\n/dev/stdout\nby name\n");
}

TEST(OutputFile, StateFilesTakeRegularFilesOnly) {
    test::ScratchDirectory dir;
    ::mkfifo(dir.file("fifo").c_str(), 0600);
    // Refused without opening it: a FIFO without a reader would block.
    OutputFile fifo(dir.file("fifo"), OutputFile::Options{false, true});
    EXPECT_FALSE(fifo.open());
    EXPECT_EQ(fifo.error(), "it is not a regular file");
    // The refusal must also leave the FIFO there, not put a regular file in its stead.
    EXPECT_TRUE(S_ISFIFO(ModeOf(dir.file("fifo"))));
}

// inspect --files writes into a folder whose every part is opened without
// following a link; a link planted as an entry is not written through.
struct FolderCase {
    const char* name;
    // Runs after the victim file is written, so a case can plant links to it.
    std::function<void(test::ScratchDirectory&)> plant;
    const char* folder;       // relative to the scratch directory
    const char* folderError;  // nullptr: the folder opens
    // Not looked at when folderError is set, because no entry is written then.
    const char* entryError;   // nullptr: "00-Horn" is written
};

class OutputFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(OutputFolderTest, WritesOnlyIntoWhatItOpenedItself) {
    const FolderCase& c = GetParam();
    test::ScratchDirectory dir;
    Write(dir.file("victim"), "keep me");
    c.plant(dir);
    OutputFolder folder;
    std::string error;
    const std::string path = dir.file(c.folder);
    const bool opened = folder.open(path, error);
    if (c.folderError) {
        EXPECT_FALSE(opened);
        // A folder error is searched for the phrase, so it may say more, such as which part of the
        // path is meant. The entry's error has to match exactly.
        EXPECT_NE(error.find(c.folderError), std::string::npos) << error;
    } else {
        // Stops the test here, since the entry below needs the descriptor of an open folder.
        ASSERT_TRUE(opened) << error;
        OutputFile entry(folder.descriptor(), "00-Horn");
        const bool written = WriteAll(entry, Text);
        if (c.entryError) {
            EXPECT_FALSE(written);
            EXPECT_EQ(entry.error(), c.entryError);
        } else {
            EXPECT_TRUE(written) << entry.error();
            EXPECT_EQ(Read(path + "/00-Horn"), Text);
            // Read follows links, so the text alone would not show where the bytes went.
            // symlink_status looks at the entry itself.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path + "/00-Horn")));
        }
    }
    EXPECT_EQ(Read(dir.file("victim")), "keep me");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.file("victim"))));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputFolderTest,
    ::testing::Values(
        FolderCase{"nestedFoldersAreMade", [](test::ScratchDirectory&) {}, "clips/a/b", nullptr, nullptr},
        FolderCase{"regularEntryIsReplaced",
                   [](test::ScratchDirectory& d) {
                       fs::create_directory(d.file("clips"));
                       Write(d.file("clips/00-Horn"), "old");
                   },
                   "clips", nullptr, nullptr},
        FolderCase{"plantedEntryLinkIsNotFollowed",
                   [](test::ScratchDirectory& d) {
                       fs::create_directory(d.file("clips"));
                       // A path the user named is written through its link, as
                       // linkToAFileIsWrittenThrough shows. An entry inside an output folder is
                       // refused instead, while the folder itself still opens.
                       fs::create_symlink(d.file("victim"), d.file("clips/00-Horn"));
                   },
                   "clips", nullptr, "it is a symbolic link"},
        FolderCase{"folderThatIsALinkIsRefused",
                   [](test::ScratchDirectory& d) {
                       fs::create_directory(d.file("elsewhere"));
                       fs::create_symlink(d.file("elsewhere"), d.file("clips"));
                   },
                   "clips", "is a symbolic link", nullptr},
        FolderCase{"linkOnTheWayIsRefused",
                   [](test::ScratchDirectory& d) {
                       // "sub" is a real folder and only "up" on the way to it is a link, so a
                       // check of the last part alone would let this path through.
                       fs::create_directories(d.file("elsewhere/sub"));
                       fs::create_symlink(d.file("elsewhere"), d.file("up"));
                   },
                   "up/sub", "is a symbolic link", nullptr},
        FolderCase{"fileInTheWayIsRefused", [](test::ScratchDirectory& d) { Write(d.file("clips"), ""); },
                   "clips", "is not a folder", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
