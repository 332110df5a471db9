#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/audioConversion.h"
#include "audio/soxLibrary.h"
#include "audioFiles.h"
#include "base/log.h"
#include "base/text.h"
#include "support/recorders.h"

namespace {

TEST(SoxLibrary, RefusesWhatIsNotLibsoxAndSaysWhy) {
    struct Case {
        const char* name;
        const char* reasonNames;
    };
    const Case cases[] = {
        {"libqel-no-such-library.so.9", "libqel-no-such-library.so.9"},
        // Loads, but has none of libsox's functions.
        {"libc.so.6", "libc.so.6 has no sox_get_globals"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoxLibrary functions{};
        std::string error;
        EXPECT_FALSE(OpenSoxLibrary(c.name, functions, error));
        EXPECT_NE(error.find(c.reasonNames), std::string::npos) << error;
    }
}

TEST(SoxLibrary, LoadsOnceAndItsFunctionsAnswer) {
    std::string error;
    const SoxLibrary* sox = LoadSox(error);
    ASSERT_NE(sox, nullptr) << error;
    EXPECT_EQ(LoadSox(error), sox);
    ASSERT_EQ(sox->init(), SOX_SUCCESS);
    EXPECT_NE(sox->getGlobals(), nullptr);
    // The effects the conversion chains are there; a name libsox does not
    // know is not, so the lookup reached it.
    for (const char* name : {"input", "rate", "channels", "output"})
        EXPECT_NE(sox->findEffect(name), nullptr) << name;
    EXPECT_EQ(sox->findEffect("qel-no-such-effect"), nullptr);
    EXPECT_EQ(sox->quit(), SOX_SUCCESS);
}

// A file that is not a library, found first on the library path under
// libsox's name, keeps libsox from loading. The conversion then fails like
// any other, makes no file and says why, and the answer stands for the life of
// the process. It runs in a process of its own, started with that library
// path (the threadsafe style starts the test program again), since a process
// that has loaded libsox keeps it.
TEST(SoxLibrary, AConversionWithoutLibsoxFailsAndSaysWhy) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::ScratchDirectory libraries;
    test::WriteBytes(libraries.file(SoxLibraryName()), {});
    const char* previous = std::getenv("LD_LIBRARY_PATH");
    const std::string previousPath = previous ? previous : "";
    setenv("LD_LIBRARY_PATH", (libraries.path() + (previous ? ":" + previousPath : "")).c_str(), 1);

    auto convertWithoutLibsox = [] {
        bool ok = false;
        {
            test::ScratchDirectory temp;
            const std::string source = temp.file("tone.wav");
            test::WriteBytes(source, test::PcmWav(11025, 1, 16, 2000));
            setenv("TMPDIR", temp.path().c_str(), 1);
            test::RecordingLogger logger;
            Log::CurrentLogger = &logger;

            std::wstring output = L"untouched";
            ConversionProblem problem = ConversionProblem::None;
            const bool converted = ConvertAudioFile(ToWide(source), 3, output, ConversionCaller::Dialog,
                                                    nullptr, LargestConvertedFile, &problem);
            Log::CurrentLogger = nullptr;
            std::string error;
            const bool loadedLater = LoadSox(error) != nullptr;
            const std::string text = ToNarrow(ConversionProblemText(problem));
            const std::vector<std::string> expectedLog = {
                "Source File: " + source, "ERROR: Failed to load the audio library (" + error + ")."};
            ok = !converted && output == L"untouched" && problem == ConversionProblem::NoAudioLibrary &&
                 !loadedLater && temp.entries() == std::vector<std::string>{"tone.wav"} &&
                 logger.messages == expectedLog;
            for (const std::string& line : logger.messages) std::fprintf(stderr, "log: %s\n", line.c_str());
            std::fprintf(stderr, "converted %d, problem %d, loaded later %d\n%s\n", converted,
                         static_cast<int>(problem), loadedLater, text.c_str());
        }  // the scratch folder goes before the process ends
        std::_Exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(convertWithoutLibsox(), ::testing::ExitedWithCode(0),
                "The audio library could not be loaded \\(.*libsox[^:]*: .+\\)\\.");

    if (previous)
        setenv("LD_LIBRARY_PATH", previousPath.c_str(), 1);
    else
        unsetenv("LD_LIBRARY_PATH");
}

}  // namespace
