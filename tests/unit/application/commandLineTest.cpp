// The qel program started as a process without a display: --help and
// --version answer and exit 0, anything it does not understand gets the usage
// and exit status 64, and no window is ever attempted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct ProcessRun {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    std::string out, err;
};

// Runs qel with the arguments, with DISPLAY and WAYLAND_DISPLAY removed from
// its environment, and collects both output streams.
ProcessRun runQel(const std::vector<std::string>& arguments) {
    ProcessRun run;
    std::vector<std::string> args{QEL_PROGRAM};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into args, which must not change from here until the spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        // rfind with position 0 matches only at the start of the entry, so a variable whose name
        // merely ends in DISPLAY is kept.
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0) continue;
        // The pointer is the one from environ; entry serves only for the comparison.
        env.push_back(*e);
    }
    env.push_back(nullptr);

    int outPipe[2], errPipe[2];
    // A run that fails here or at the spawn returns with status -1 and empty output.
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its write ends; while it held them, the reads below would never
    // reach end of input.
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return run;
    }
    // Both streams are read side by side. Reading one to its end first could hang, with the
    // program blocked on a full pipe for the other.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            // An interrupted poll leaves nothing to read, so the loop starts over.
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A closed pipe with no data left may report only POLLHUP, so that must lead to a read
            // as well; the read then returns 0 and ends the stream.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                // poll ignores negative descriptors, so the finished stream drops out while the
                // other goes on.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    // Reached once both streams have ended; only an interrupted wait is repeated.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return run;
    // A program killed by a signal keeps the -1, which no expected exit status equals.
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

TEST(CommandLine, HelpPrintsTheUsageWithoutADisplay) {
    for (const char* option : {"--help", "-h"}) {
        ProcessRun run = runQel({option});
        EXPECT_EQ(run.status, 0) << option << "\n" << run.err;
        // A result of 0 means that the output begins with the usage line, with nothing printed
        // before it.
        EXPECT_EQ(run.out.rfind("Usage: qel [options] [FILE]\n", 0), 0u) << option;
        for (const char* named : {"--version", "--debug", "--simulate", "--appcast-url", "--window-size"})
            EXPECT_NE(run.out.find(named), std::string::npos) << option << " lacks " << named;
        EXPECT_EQ(run.err, "") << option;
    }
}

TEST(CommandLine, VersionPrintsTheProjectVersion) {
    ProcessRun run = runQel({"--version"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Compares the whole output, so an extra line or a missing newline fails; for a version 1.2 it
    // must be "qel 1.2\n".
    EXPECT_EQ(run.out, std::string("qel ") + QEL_VERSION_STRING + "\n");
    EXPECT_EQ(run.err, "");
}

TEST(CommandLine, WhatIsNotUnderstoodGetsTheUsageAndStatus64) {
    struct Case {
        std::vector<std::string> arguments;
        std::string problem;
    };
    // Each case pairs the arguments with the first line expected on the error stream. Values are
    // given both after "=" and as a separate word.
    const Case cases[] = {
        {{"--bogus"}, "qel: unknown option '--bogus'"},
        {{"-x"}, "qel: unknown option '-x'"},
        {{"one.qelconfig", "stray"}, "qel: unexpected argument 'stray'"},
        {{"--window-size=300"}, "qel: option '--window-size' needs WIDTHxHEIGHT such as 900x600, not '300'"},
        {{"--window-size", "x200"},
         "qel: option '--window-size' needs WIDTHxHEIGHT such as 900x600, not 'x200'"},
        {{"--window-size=0x600"},
         "qel: option '--window-size' needs WIDTHxHEIGHT such as 900x600, not '0x600'"},
        {{"--window-size=-900x600"},
         "qel: option '--window-size' needs WIDTHxHEIGHT such as 900x600, not '-900x600'"},
        {{"--appcast-url"}, "qel: option '--appcast-url' needs a value"},
        {{"--debug=yes"}, "qel: option '--debug' takes no value"},
        // Checked in order: the unknown option comes before --help.
        {{"--debug", "--nope", "--help"}, "qel: unknown option '--nope'"},
    };
    for (const Case& c : cases) {
        ProcessRun run = runQel(c.arguments);
        EXPECT_EQ(run.status, 64) << c.arguments[0];
        // The problem has to come first and fill its line; the usage may follow anywhere after it.
        EXPECT_EQ(run.err.rfind(c.problem + "\n", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("Usage: qel [options]"), std::string::npos) << c.arguments[0];
        // The usage goes to the error stream here, whereas --help prints it to standard output.
        EXPECT_EQ(run.out, "") << c.arguments[0];
    }
}

TEST(CommandLine, AValueAfterAnOptionIsNotTakenForAnArgument) {
    // Accepted options reach the toolkit, which fails without a display: the
    // status is neither 0 nor the usage status, and no usage is printed.
    ProcessRun run = runQel({"--appcast-url", "https://localhost/updates/qelappcast.xml", "--simulate=none"});
    // A toolkit that aborts leaves status at -1, which passes both checks.
    EXPECT_NE(run.status, 64);
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.err.find("Usage: qel"), std::string::npos) << run.err;
}

}  // namespace
