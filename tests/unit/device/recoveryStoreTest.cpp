// Where recovery copies are kept: nothing is followed out of the folder, a
// copy that cannot be written says why, and one that cannot be read is called
// unreadable with the system's reason, not too large.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "device/recoveryStore.h"
#include "support/forkedChild.h"
#include "support/scratchDirectory.h"

namespace {

constexpr int32_t Serial = 0x35B1;
constexpr int Product = 0xA216;
constexpr uint32_t Capacity = 16773120;

// Points the store at a folder of the test's for its lifetime.
class StoreFolder {
  public:
    explicit StoreFolder(const std::string& state) {
        const char* old = std::getenv("XDG_STATE_HOME");
        if (old) old_ = old, hadOld_ = true;
        setenv("XDG_STATE_HOME", state.c_str(), 1);
    }
    ~StoreFolder() {
        if (hadOld_)
            setenv("XDG_STATE_HOME", old_.c_str(), 1);
        else
            unsetenv("XDG_STATE_HOME");
    }

  private:
    std::string old_;
    bool hadOld_ = false;
};

std::vector<uint8_t> ACopy() {
    ZoltConfig config;
    config.fileCapacity = Capacity;
    config.bassLevel = 3;
    return EncodeRecoveryCopy(config, false, Serial, 1790000000, Product, 0);
}

TEST(RecoveryStoreTest, ACopyIsWrittenPrivateAndReadBack) {
    test::ScratchDirectory dir;
    StoreFolder use(dir.path());
    std::string why;
    ASSERT_TRUE(RecoveryStore::Write(Serial, ACopy(), &why)) << why;
    struct stat st {};
    ASSERT_EQ(::lstat(RecoveryStore::Folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::lstat(RecoveryStore::PathFor(Serial).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    RecoveryCopy copy;
    bool found = false;
    EXPECT_EQ(RecoveryStore::Load(RecoveryStore::KeyFor(Serial), Serial, Product, Capacity, copy, found),
              RecoveryProblem::None);
    EXPECT_TRUE(found);
    EXPECT_EQ(copy.config.bassLevel, 3);
    // Offline copies go by model.
    EXPECT_EQ(RecoveryStore::OfflineKey(0x2208), "offline-2208.qelkept");
}

// The lock of a copy is held by one process at a time, and let go when
// that process ends, however it ends.
TEST(RecoveryStoreTest, ACopysLockIsHeldByOneProcessAtATime) {
    test::ScratchDirectory dir;
    StoreFolder use(dir.path());
    const std::string key = RecoveryStore::OfflineKey(Product);
    using Outcome = RecoveryStore::CopyLock::Outcome;
    {
        // Another process keeps its edits in the copy ...
        test::ForkedChild other([&](test::ForkedChild& child) {
            RecoveryStore::CopyLock lock;
            child.Tell(lock.Take(key) == Outcome::Held ? "held" : "refused");
            child.WaitForParent();
        });
        ASSERT_EQ(other.Hear(), "held");
        RecoveryStore::CopyLock mine;
        EXPECT_EQ(mine.Take(key), Outcome::Busy);
        EXPECT_FALSE(mine.Held());
        // ... another model's copy is free ...
        RecoveryStore::CopyLock otherModel;
        EXPECT_EQ(otherModel.Take(RecoveryStore::OfflineKey(0x2208)), Outcome::Held);
        // ... and once it is gone, as a killed one is, the copy is free too.
        other.Kill();
        EXPECT_EQ(mine.Take(key), Outcome::Held);
        EXPECT_TRUE(mine.Held());
        // A second holder in the same process is refused as well.
        RecoveryStore::CopyLock second;
        EXPECT_EQ(second.Take(key), Outcome::Busy);
        mine.Release();
        EXPECT_EQ(second.Take(key), Outcome::Held);
    }
    struct stat st {};
    ASSERT_EQ(::lstat((RecoveryStore::Folder() + "/" + key + ".lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Where the folder cannot be made, the lock says why.
    std::filesystem::remove_all(RecoveryStore::Folder());
    { std::ofstream(RecoveryStore::Folder()) << "a file where the folder goes"; }
    RecoveryStore::CopyLock blocked;
    std::string why;
    EXPECT_EQ(blocked.Take(key, &why), Outcome::Failed);
    EXPECT_FALSE(why.empty());
}

// Something that is not a lock file where the lock goes (a link, a folder,
// a pipe, a file that cannot be opened) never leaves the copy unlocked: it
// is set aside unfollowed and unchanged, and a fresh lock is taken that
// another holder is refused.
TEST(RecoveryStoreTest, ABrokenLockIsSetAsideAndAFreshOneTaken) {
    using Outcome = RecoveryStore::CopyLock::Outcome;
    const std::string key = RecoveryStore::KeyFor(Serial);
    struct Broken {
        const char* what;
        bool (*plant)(const std::string& lock, const std::string& target);
        bool setAside;  // false where the system still opens it (mode 000 for root)
    };
    const Broken table[] = {
        {"a link", [](const std::string& lock, const std::string& target) {
             return ::symlink(target.c_str(), lock.c_str()) == 0;
         }, true},
        {"a dangling link", [](const std::string& lock, const std::string& target) {
             return ::symlink((target + ".none").c_str(), lock.c_str()) == 0;
         }, true},
        {"a folder", [](const std::string& lock, const std::string&) { return ::mkdir(lock.c_str(), 0700) == 0; },
         true},
        {"a pipe", [](const std::string& lock, const std::string&) { return ::mkfifo(lock.c_str(), 0600) == 0; },
         true},
        {"a file of mode 000", [](const std::string& lock, const std::string&) {
             { std::ofstream(lock) << ""; }
             return ::chmod(lock.c_str(), 0) == 0;
         }, ::geteuid() != 0},
    };
    for (const Broken& broken : table) {
        SCOPED_TRACE(broken.what);
        test::ScratchDirectory dir, elsewhere;
        StoreFolder use(dir.path());
        ASSERT_TRUE(RecoveryStore::Write(key, ACopy()));
        const std::string lockPath = RecoveryStore::PathOf(key) + ".lock";
        const std::string target = elsewhere.file("victim");
        { std::ofstream(target) << "victim"; }
        ::chmod(target.c_str(), 0644);
        ASSERT_TRUE(broken.plant(lockPath, target));
        RecoveryStore::CopyLock lock;
        std::string why, aside;
        ASSERT_EQ(lock.Take(key, &why, &aside), Outcome::Held) << why;
        EXPECT_EQ(!aside.empty(), broken.setAside) << aside;
        struct stat st {};
        ASSERT_EQ(::lstat(lockPath.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        if (broken.setAside) {
            EXPECT_EQ(aside.rfind(RecoveryStore::PathOf(key) + ".lock.unusable-", 0), 0u) << aside;
            EXPECT_EQ(::lstat(aside.c_str(), &st), 0) << "kept aside, not deleted";
        }
        // The fresh lock works: another holder is refused.
        RecoveryStore::CopyLock second;
        EXPECT_EQ(second.Take(key), Outcome::Busy);
        // The link's target is neither written nor changed.
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 6);
        EXPECT_EQ(st.st_mode & 0777, 0644u);
        std::error_code ignored;
        std::filesystem::permissions(lockPath, std::filesystem::perms::owner_all, ignored);
        if (!aside.empty()) std::filesystem::permissions(aside, std::filesystem::perms::owner_all, ignored);
    }
}

// A link where the copy goes is set aside, its target untouched.
TEST(RecoveryStoreTest, ALinkWhereTheCopyGoesIsSetAside) {
    test::ScratchDirectory dir, elsewhere;
    StoreFolder use(dir.path());
    ASSERT_TRUE(RecoveryStore::Write(Serial, ACopy()));
    const std::string target = elsewhere.file("victim");
    { std::ofstream(target) << "victim"; }
    ::chmod(target.c_str(), 0644);
    std::filesystem::remove(RecoveryStore::PathFor(Serial));
    ASSERT_EQ(::symlink(target.c_str(), RecoveryStore::PathFor(Serial).c_str()), 0);
    std::string why;
    ASSERT_TRUE(RecoveryStore::Write(Serial, ACopy(), &why)) << why;
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 6);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(::lstat(RecoveryStore::PathFor(Serial).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    int links = 0;
    for (const auto& entry : std::filesystem::directory_iterator(RecoveryStore::Folder()))
        links += entry.is_symlink();
    EXPECT_EQ(links, 1) << "the link is kept aside, not deleted";
}

// A link as the folder is never followed, nor its target's mode changed.
TEST(RecoveryStoreTest, ALinkAsTheFolderIsRefused) {
    test::ScratchDirectory dir, elsewhere;
    StoreFolder use(dir.path());
    ::chmod(elsewhere.path().c_str(), 0755);
    ASSERT_EQ(::symlink(elsewhere.path().c_str(), RecoveryStore::Folder().c_str()), 0);
    std::string why;
    EXPECT_FALSE(RecoveryStore::Write(Serial, ACopy(), &why));
    EXPECT_NE(why.find("not a folder"), std::string::npos) << why;
    EXPECT_TRUE(elsewhere.entries().empty());
    struct stat st {};
    ASSERT_EQ(::stat(elsewhere.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

// The reasons a copy cannot be written.
TEST(RecoveryStoreTest, ACopyThatCannotBeWrittenSaysWhy) {
    test::ScratchDirectory dir;
    {
        // The state folder is a regular file.
        const std::string state = dir.file("state-file");
        { std::ofstream(state) << "x"; }
        StoreFolder use(state);
        std::string why;
        EXPECT_FALSE(RecoveryStore::Write(Serial, ACopy(), &why));
        EXPECT_FALSE(why.empty());
    }
    if (::geteuid() != 0) {
        // The folder may not be written.
        const std::string state = dir.file("locked");
        std::filesystem::create_directories(state + "/qel");
        ::chmod((state + "/qel").c_str(), 0500);
        StoreFolder use(state);
        std::string why;
        EXPECT_FALSE(RecoveryStore::Write(Serial, ACopy(), &why));
        EXPECT_NE(why.find("ermission"), std::string::npos) << why;
        ::chmod((state + "/qel").c_str(), 0700);
    }
}

// A copy that cannot be read is unreadable, with the system's
// reason, not "larger than the Qel Zolt's memory". Permissions do not stop a
// superuser, so the reading is done by an unprivileged child then.
TEST(RecoveryStoreTest, AnUnreadableCopyIsCalledUnreadable) {
    char folder[] = "/tmp/qel-unreadable.XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    ::chmod(folder, 0755);
    StoreFolder use(folder);
    ASSERT_TRUE(RecoveryStore::Write(Serial, ACopy()));
    ::chmod(RecoveryStore::Folder().c_str(), 0755);
    ::chmod(RecoveryStore::PathFor(Serial).c_str(), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        // The copy belongs to another user than the reader.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(3);
            RecoveryCopy copy;
            bool found = false;
            std::string why;
            const RecoveryProblem problem = RecoveryStore::Load(RecoveryStore::KeyFor(Serial), Serial, Product,
                                                                Capacity, copy, found, &why);
            _exit(found && problem == RecoveryProblem::Unreadable && why.find("ermission") != std::string::npos
                      ? 0
                      : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    } else {
        RecoveryCopy copy;
        bool found = false;
        std::string why;
        EXPECT_EQ(RecoveryStore::Load(RecoveryStore::KeyFor(Serial), Serial, Product, Capacity, copy, found, &why),
                  RecoveryProblem::Unreadable);
        EXPECT_TRUE(found);
        EXPECT_NE(why.find("ermission"), std::string::npos) << why;
    }
    EXPECT_EQ(RecoveryProblemText(RecoveryProblem::Unreadable), L"it cannot be read");
    std::filesystem::remove_all(folder);
}

}  // namespace
