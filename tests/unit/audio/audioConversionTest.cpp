#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "audio/audioConversion.h"
#include "audioFiles.h"
#include "base/log.h"
#include "base/sleep.h"
#include "base/text.h"
#include "support/ordinaryUser.h"
#include "support/recorders.h"

namespace {

using Effects = std::vector<std::string>;

// Sources live in one scratch directory; TMPDIR points at another, so every
// temporary file a conversion makes or leaves behind can be seen.
class AudioConversion : public ::testing::Test {
  protected:
    AudioConversion() {
        if (const char* previous = std::getenv("TMPDIR")) previousTmpdir_ = previous;
        setenv("TMPDIR", temp.path().c_str(), 1);
    }
    ~AudioConversion() override {
        if (previousTmpdir_)
            setenv("TMPDIR", previousTmpdir_->c_str(), 1);
        else
            unsetenv("TMPDIR");
        Log::CurrentLogger = nullptr;
    }

    std::string sound(const std::string& name, test::SoundSpec spec = {}) {
        std::string path = sources.file(name);
        EXPECT_TRUE(test::WriteSound(path, spec)) << name;
        return path;
    }

    // Converts and returns the temporary file's name, or nullopt on failure.
    std::optional<std::string> convert(const std::string& path, int preset, Effects* effects = nullptr,
                                       ConversionCaller caller = ConversionCaller::Drop) {
        std::wstring output;
        if (!ConvertAudioFile(ToWide(path), preset, output, caller, effects)) return std::nullopt;
        return ToNarrow(output);
    }

    test::ScratchDirectory sources;
    test::ScratchDirectory temp;

  private:
    std::optional<std::string> previousTmpdir_;
};

TEST(AudioPresets, LabelsRatesAndWidthsInChoiceOrder) {
    const struct {
        int index;
        const wchar_t* label;
        unsigned rate, bits;
    } table[] = {
        {0, L"Low (8-bit, 11 kHz)", 11025, 8},
        {1, L"Medium (8-bit, 22 kHz)", 22050, 8},
        {2, L"Medium (16-bit, 11 kHz)", 11025, 16},
        {3, L"High (16-bit, 22 kHz)", 22050, 16},
        {-1, L"Unknown", 11025, 8},
        {4, L"Unknown", 11025, 8},
        {255, L"Unknown", 11025, 8},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(QualityPresetLabel(row.index), row.label);
        EXPECT_EQ(QualityPreset(row.index).sampleRate, row.rate);
        EXPECT_EQ(QualityPreset(row.index).bitsPerSample, row.bits);
    }
    EXPECT_EQ(QualityPreset(DropQualityPreset).sampleRate, 22050u);
    EXPECT_EQ(QualityPreset(DropQualityPreset).bitsPerSample, 16u);
}

TEST_F(AudioConversion, ChainHoldsRateAndChannelsOnlyWhenTheSourceDiffers) {
    const struct {
        double rate;
        unsigned channels;
        int preset;
        Effects effects;
    } table[] = {
        {11025, 1, 0, {"input", "output"}},
        {22050, 1, 3, {"input", "output"}},
        {44100, 2, 3, {"input", "rate", "channels", "output"}},
        {22050, 2, 1, {"input", "channels", "output"}},
        {44100, 1, 2, {"input", "rate", "output"}},
        {8000, 1, 9, {"input", "rate", "output"}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(testing::Message()
                     << row.rate << " Hz, " << row.channels << " channels, preset " << row.preset);
        std::string path = sound("source.wav", {.rate = row.rate, .channels = row.channels, .frames = 2000});
        Effects effects{"stale"};
        auto output = convert(path, row.preset, &effects);
        ASSERT_TRUE(output);
        EXPECT_EQ(effects, row.effects);
        std::filesystem::remove(*output);
    }
}

TEST_F(AudioConversion, EveryPresetWritesMonoPcmWavOfTheSourceDuration) {
    // Half a second of stereo 44.1 kHz.
    std::string path = sound("stereo.wav", {.rate = 44100, .channels = 2, .frames = 22050});
    std::vector<std::string> outputs;
    for (int preset = 0; preset < AudioQualityPresetCount; ++preset) {
        SCOPED_TRACE(preset);
        auto output = convert(path, preset);
        ASSERT_TRUE(output);
        outputs.push_back(*output);

        AudioQualityPreset expected = QualityPreset(preset);
        test::WavInfo wav = test::ReadWav(*output);
        ASSERT_TRUE(wav.riff);
        EXPECT_EQ(wav.format, 1);  // PCM
        EXPECT_EQ(wav.channels, 1);
        EXPECT_EQ(wav.rate, expected.sampleRate);
        EXPECT_EQ(wav.bits, expected.bitsPerSample);
        EXPECT_EQ(wav.blockAlign, expected.bitsPerSample / 8);
        EXPECT_EQ(wav.byteRate, expected.sampleRate * expected.bitsPerSample / 8);
        double samples = static_cast<double>(wav.data.size()) / (expected.bitsPerSample / 8);
        EXPECT_NEAR(samples, expected.sampleRate / 2.0, 2);
        EXPECT_TRUE(IsWavFile(ToWide(*output)));

        // A new file of the user's own in the temporary directory.
        EXPECT_EQ(std::filesystem::path(*output).parent_path(), temp.path());
        struct stat info;
        ASSERT_EQ(stat(output->c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    std::sort(outputs.begin(), outputs.end());
    EXPECT_EQ(std::unique(outputs.begin(), outputs.end()), outputs.end()) << "a file was reused";
    EXPECT_EQ(temp.entries().size(), outputs.size()) << "the caller owns every converted file";
}

TEST_F(AudioConversion, SampleWidthChangesWithoutDither) {
    // A ramp through the whole 16-bit range, already mono at 11025 Hz.
    auto ramp = [](size_t frame, unsigned) { return static_cast<int16_t>(frame * 37 - 32768); };
    std::string path = sound("ramp.wav", {.rate = 11025, .channels = 1, .frames = 1772, .sample = ramp});

    Effects effects;
    auto eightBit = convert(path, 0, &effects);
    ASSERT_TRUE(eightBit);
    EXPECT_EQ(effects, (Effects{"input", "output"}));
    test::WavInfo wav = test::ReadWav(*eightBit);
    ASSERT_EQ(wav.data.size(), 1772u);
    for (size_t i = 0; i < wav.data.size(); ++i) {
        int value = ramp(i, 0);
        int expected = std::min(127, (value + 128) >> 8) + 128;  // rounded, unsigned, never dithered
        ASSERT_EQ(wav.data[i], expected) << "sample " << i << " of " << value;
    }

    auto sixteenBit = convert(path, 2);
    ASSERT_TRUE(sixteenBit);
    wav = test::ReadWav(*sixteenBit);
    ASSERT_EQ(wav.data.size(), 2 * 1772u);
    for (size_t i = 0; i < 1772; ++i) {
        int16_t sample = static_cast<int16_t>(wav.data[2 * i] | wav.data[2 * i + 1] << 8);
        ASSERT_EQ(sample, ramp(i, 0)) << "sample " << i;
    }
}

// The same conversion as the sox program given the same effects and told
// not to dither: byte for byte the same file.
TEST_F(AudioConversion, MatchesTheSoxProgramByteForByte) {
    std::string path =
        sound("stereo.wav",
              {.rate = 44100, .channels = 2, .frames = 44100, .sample = [](size_t f, unsigned c) {
                   return static_cast<int16_t>((f * (c ? 7919 : 104729)) % 65536 - 32768);  // wideband
               }});
    if (!test::RunProgram({"sox", "--version"})) GTEST_SKIP() << "the sox program is not installed";
    for (int preset = 0; preset < AudioQualityPresetCount; ++preset) {
        SCOPED_TRACE(preset);
        AudioQualityPreset format = QualityPreset(preset);
        std::string reference = sources.file("reference.wav");
        ASSERT_TRUE(test::RunProgram({"sox", "-q", "-D", path, "-t", "wav", "-b",
                                      std::to_string(format.bitsPerSample), reference, "rate",
                                      std::to_string(format.sampleRate), "channels", "1"}));
        auto output = convert(path, preset);
        ASSERT_TRUE(output);
        EXPECT_TRUE(test::ReadBytes(*output) == test::ReadBytes(reference));
    }
}

TEST_F(AudioConversion, CompressedSourcesConvert) {
    for (const char* type : {"flac", "vorbis", "mp3"}) {
        SCOPED_TRACE(type);
        std::string name = std::string("tone.") + (std::string(type) == "vorbis" ? "ogg" : type);
        std::string path = sound(name, {.type = type, .rate = 44100, .channels = 2, .frames = 44100});
        Effects effects;
        auto output = convert(path, 3, &effects);
        ASSERT_TRUE(output);
        EXPECT_EQ(effects, (Effects{"input", "rate", "channels", "output"}));
        test::WavInfo wav = test::ReadWav(*output);
        EXPECT_EQ(wav.channels, 1);
        EXPECT_EQ(wav.rate, 22050u);
        // One second; the MP3 coder pads its frames.
        EXPECT_NEAR(wav.data.size() / 2.0, 22050, 1200);
    }
}

TEST_F(AudioConversion, PathsAreFileNamesInTheirMultibyteForm) {
    const std::string directory = sources.path();
    struct WorkingDirectory {
        std::filesystem::path previous = std::filesystem::current_path();
        ~WorkingDirectory() { std::filesystem::current_path(previous); }
    } restore;
    std::filesystem::current_path(directory);
    // Names SoX would otherwise read as standard input, a command or a URL.
    for (const char* name : {"Grüße ♪.wav", "-", "|touch ran", "http:tone.wav"}) {
        SCOPED_TRACE(name);
        test::WriteSound(sources.file(name), {.frames = 441});
        auto output = convert(name, 3);
        ASSERT_TRUE(output) << "the file itself was not read";
        std::filesystem::remove(*output);
    }
    EXPECT_FALSE(std::filesystem::exists(sources.file("ran"))) << "a command ran";

    // A wide path without a multibyte form fails to open, even where a file
    // carries the bytes a careless conversion would make of it.
    test::WriteSound(directory + "/" + ToNarrow(L"\xD800") + ".wav", {.frames = 441});
    std::wstring output = L"untouched";
    EXPECT_FALSE(ConvertAudioFile(ToWide(directory) + L"/\xD800.wav", 3, output));
    EXPECT_EQ(output, L"untouched");
}

// Bad input: every failing conversion answers false, leaves the caller's
// name alone, leaves no temporary file and prints nothing.
TEST_F(AudioConversion, BadSourcesFailCleanly) {
    std::string good = sound("good.wav", {.rate = 11025, .channels = 1, .frames = 11025});
    std::vector<uint8_t> goodBytes = test::ReadBytes(good);
    auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        test::WriteBytes(sources.file(name), bytes);
        return sources.file(name);
    };
    std::vector<uint8_t> text(400, 'x');
    std::vector<uint8_t> garbage(goodBytes.begin(), goodBytes.begin() + 12);
    for (int i = 0; i < 3000; ++i) garbage.push_back(static_cast<uint8_t>(i * 7919 >> 3));
    // The header of a recording that stopped before its first sample.
    std::vector<uint8_t> headerOnly(goodBytes.begin(), goodBytes.end() - 22050);
    // A FLAC stream cut off mid-frame: its decoder reports an error.
    std::vector<uint8_t> flacBytes =
        test::ReadBytes(sound("good.flac", {.type = "flac", .rate = 11025, .channels = 1, .frames = 11025}));
    std::vector<uint8_t> cutFlac(flacBytes.begin(), flacBytes.begin() + flacBytes.size() * 2 / 3);
    mkfifo(sources.file("fifo.wav").c_str(), 0600);
    // Unreadable for an ordinary user; the rows marked below run as one.
    const std::string locked = write("locked.wav", goodBytes);
    chmod(locked.c_str(), 0);
    std::filesystem::create_symlink(locked, sources.file("link.wav"));

    const wchar_t* const notAudio = L"The file is not an audio file this program can read.";
    const wchar_t* const notRegular = L"It is not a regular file (a pipe or a device never ends).";
    const struct {
        const char* what;
        std::string path;
        bool opens;  // the failure comes after the output was opened
        ConversionProblem problem;
        std::wstring reason;
        bool asOrdinaryUser = false;
    } table[] = {
        {"text named .wav", write("text.wav", text), false, ConversionProblem::SourceUnreadable, notAudio},
        {"empty path", "", false, ConversionProblem::CannotOpen, L"No file is chosen."},
        {"missing file", sources.file("missing.wav"), false, ConversionProblem::CannotOpen,
         L"It cannot be opened: No such file or directory."},
        {"zero-length file", write("empty.wav", {}), false, ConversionProblem::NoSamples, L"It is empty."},
        {"garbage after the RIFF header", write("garbage.wav", garbage), false,
         ConversionProblem::SourceUnreadable, notAudio},
        {"directory", sources.path(), false, ConversionProblem::CannotOpen, L"It is a folder."},
        {"FIFO", sources.file("fifo.wav"), false, ConversionProblem::CannotOpen, notRegular},
        {"device node", "/dev/zero", false, ConversionProblem::CannotOpen, notRegular},
        {"mode 000", locked, false, ConversionProblem::CannotOpen, L"It cannot be opened: Permission denied.",
         true},
        {"link to an unreadable file", sources.file("link.wav"), false, ConversionProblem::CannotOpen,
         L"It cannot be opened: Permission denied.", true},
        {"no sample after the header", write("header.wav", headerOnly), true, ConversionProblem::NoSamples,
         L"It holds no sound to convert."},
        {"decoder error", write("cut.flac", cutFlac), true, ConversionProblem::Failed,
         L"It could not be read and converted to its end."},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        test::RecordingLogger logger;
        Log::CurrentLogger = &logger;
        std::wstring output = L"untouched";
        ConversionControl control;
        testing::internal::CaptureStderr();
        {
            std::optional<test::AsOrdinaryUser> user;
            if (row.asOrdinaryUser) user.emplace();
            EXPECT_FALSE(ConvertAudioFile(ToWide(row.path), 1, output, ConversionCaller::Dialog, nullptr,
                                          LargestConvertedFile, nullptr, &control));
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(control.problem, row.problem);
        EXPECT_EQ(control.reason, row.reason);
        // The log lines wait in the control for the thread that shows them.
        EXPECT_TRUE(logger.messages.empty());
        ASSERT_FALSE(control.logLines.empty());
        EXPECT_EQ(control.logLines.front(), "Converting Audio File");
        logger.messages.assign(control.logLines.begin() + 1, control.logLines.end());
        EXPECT_EQ(output, L"untouched");
        EXPECT_TRUE(temp.entries().empty()) << "a temporary file was left behind";
        ASSERT_GE(logger.messages.size(), 2u);
        EXPECT_EQ(logger.messages[0], "Source File: " + row.path);
        if (row.opens)
            EXPECT_EQ(logger.messages[1].rfind("Output File: " + temp.path() + "/", 0), 0u);
        else
            EXPECT_EQ(logger.messages,
                      (Effects{"Source File: " + row.path, "ERROR: Failed to open source file."}));
    }
}

// A source that ends before its header says (an interrupted recording, a
// damaged length) converts as far as it goes, like the sox program does.
TEST_F(AudioConversion, TruncatedSourcesConvertWhatTheyHold) {
    // One second of 16-bit mono at 11025 Hz: 22050 data bytes after a 44-byte header.
    std::string good = sound("good.wav", {.rate = 11025, .channels = 1, .frames = 11025});
    std::vector<uint8_t> goodBytes = test::ReadBytes(good);
    ASSERT_EQ(goodBytes.size(), 44u + 22050u);
    std::vector<uint8_t> huge = goodBytes;
    const uint32_t claimed = 0x7FFFFFF0;
    for (int i = 0; i < 4; ++i) huge[40 + i] = static_cast<uint8_t>(claimed >> (8 * i));

    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* extension;
        size_t frames;  // at 11025 Hz
    } table[] = {
        {"half the samples", {goodBytes.begin(), goodBytes.begin() + 44 + 11024}, "wav", 5512},
        {"a few samples", {goodBytes.begin(), goodBytes.begin() + 44 + 200}, "wav", 100},
        {"data length far beyond the file", huge, "wav", 11025},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        std::string path = sources.file(std::string("cut.") + row.extension);
        test::WriteBytes(path, row.bytes);
        std::wstring converted;
        ConversionControl control;
        // 11025 Hz, 16 bits: the samples pass unchanged.
        ASSERT_TRUE(ConvertAudioFile(ToWide(path), 2, converted, ConversionCaller::Drop, nullptr,
                                     LargestConvertedFile, nullptr, &control));
        const std::optional<std::string> output = ToNarrow(converted);
        // The caller learns how much arrived.
        EXPECT_TRUE(control.endedEarly);
        EXPECT_NEAR(control.secondsConverted, row.frames / 11025.0, 1e-6);
        test::WavInfo wav = test::ReadWav(*output);
        EXPECT_EQ(wav.rate, 11025u);
        EXPECT_EQ(wav.bits, 16);
        EXPECT_EQ(wav.data.size(), row.frames * 2);
        EXPECT_TRUE(std::equal(wav.data.begin(), wav.data.end(), goodBytes.begin() + 44));
        std::filesystem::remove(*output);
    }
    EXPECT_TRUE(temp.entries().empty());
}

// Each format cut in the middle: what arrives, and whether the caller can
// tell the user that the clip is short. A whole file never says so.
TEST_F(AudioConversion, EachFormatCutInTheMiddle) {
    const struct {
        const char* type;
        const char* extension;
        bool converts;  // the part that is there converts
        bool saysItEndsEarly;
        ConversionProblem problem;
    } table[] = {
        {"wav", "wav", true, true, ConversionProblem::None},
        // The Ogg reader states the length of the pages there are; the
        // missing end-of-stream page tells.
        {"vorbis", "ogg", true, true, ConversionProblem::None},
        // An MP3's length is estimated from its size: nothing tells.
        {"mp3", "mp3", true, false, ConversionProblem::None},
        // The FLAC decoder reports the cut as an error.
        {"flac", "flac", false, false, ConversionProblem::Failed},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.type);
        // Ten seconds at 22050 Hz, mono.
        const std::string whole = sound(std::string("whole.") + row.extension,
                                        {.type = row.type, .rate = 22050, .channels = 1, .frames = 220500});
        std::vector<uint8_t> bytes = test::ReadBytes(whole);
        for (int percent : {100, 90}) {
            SCOPED_TRACE(percent);
            const std::string path = sources.file(std::string("cut.") + row.extension);
            test::WriteBytes(
                path, {bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() * percent / 100)});
            std::wstring output;
            ConversionControl control;
            const bool converted = ConvertAudioFile(ToWide(path), 3, output, ConversionCaller::Drop, nullptr,
                                                    LargestConvertedFile, nullptr, &control);
            if (percent == 100) {
                EXPECT_TRUE(converted);
                EXPECT_FALSE(control.endedEarly);
            } else {
                EXPECT_EQ(converted, row.converts);
                EXPECT_EQ(control.problem, row.problem);
                EXPECT_EQ(control.endedEarly, row.saysItEndsEarly);
                if (row.saysItEndsEarly) {
                    EXPECT_GT(control.secondsConverted, 5.0);
                    EXPECT_LT(control.secondsConverted, 9.5);
                    EXPECT_NEAR(test::ReadWav(ToNarrow(output)).data.size() / 2 / 22050.0,
                                control.secondsConverted, 0.05);
                }
            }
            if (converted) std::filesystem::remove(ToNarrow(output));
        }
    }
    EXPECT_EQ(EndedEarlyText(2.3), L"The file ends early: 2.3 s of it were converted.");
    EXPECT_TRUE(temp.entries().empty());
}

// A source the Zolt could not hold even at the lowest quality is refused
// before any of it is converted: its header and size tell its length.
TEST_F(AudioConversion, HugeSourceIsRefusedBeforeConverting) {
    const std::string path = sources.file("huge.wav");
    test::WriteBytes(path, test::WavHeader(44100, 2, 16, 3000000000u));
    std::filesystem::resize_file(path, 44 + uint64_t{3000000000});  // sparse
    test::RecordingLogger logger;
    Log::CurrentLogger = &logger;
    std::wstring output;
    ConversionControl control;
    EXPECT_FALSE(ConvertAudioFile(ToWide(path), 3, output, ConversionCaller::Dialog, nullptr,
                                  LargestConvertedFile, nullptr, &control));
    EXPECT_EQ(control.problem, ConversionProblem::TooLarge);
    EXPECT_EQ(control.reason,
              L"Converted, it would take more than 16.8 MB, more than the zolt has room for.");
    EXPECT_EQ(control.done.load(), 0);
    EXPECT_EQ(control.logLines.back(), "ERROR: The converted file would be larger than the zolt can hold.");
    for (const std::string& line : control.logLines)
        EXPECT_EQ(line.rfind("Output File:", 0), std::string::npos);
    EXPECT_TRUE(temp.entries().empty());

    // A header that claims more than the file holds is taken at the file's size.
    test::WriteBytes(path, test::WavHeader(22050, 1, 16, 3000000000u));
    std::filesystem::resize_file(path, 44 + 22050 * 2);
    EXPECT_TRUE(ConvertAudioFile(ToWide(path), 3, output, ConversionCaller::Drop, nullptr,
                                 LargestConvertedFile, nullptr, &control));
    std::filesystem::remove(ToNarrow(output));
}

// A conversion runs on its own thread; setting cancel stops it after the
// buffer it is on, with nothing left behind.
TEST_F(AudioConversion, CancelStopsAConversionMidway) {
    // 1 GB, sparse: ten seconds of 64 channels at 768 kHz, seconds of work.
    const std::string path = sources.file("slow.au");
    test::WriteBytes(path, test::AuHeader(768000, 64, (uint64_t{1} << 30) - 24));
    std::filesystem::resize_file(path, uint64_t{1} << 30);
    ConversionControl control;
    std::wstring output;
    bool converted = true;
    std::thread worker([&] {
        converted = ConvertAudioFile(ToWide(path), 0, output, ConversionCaller::Drop, nullptr,
                                     LargestConvertedFile, nullptr, &control);
    });
    while (control.done.load() == 0) SleepMs(1);
    const double cancelledAt = control.done.load();
    control.cancel.store(true);
    worker.join();
    EXPECT_FALSE(converted);
    EXPECT_EQ(control.problem, ConversionProblem::Cancelled);
    EXPECT_TRUE(output.empty());
    EXPECT_LT(control.done.load(), cancelledAt + 0.1) << "it went on after the cancel";
    EXPECT_LT(control.done.load(), 1.0);
    EXPECT_TRUE(temp.entries().empty());
}

// The temporary file of a conversion with a control belongs to the control
// until the caller takes it: abandoning the control (Cancel, the window
// closing) removes it at once, even while the conversion still runs, and so
// does destroying the control; a conversion abandoned before its file exists
// makes none.
TEST_F(AudioConversion, AnAbandonedOrDestroyedControlLeavesNoTemporaryFile) {
    const std::string slow = sources.file("slow.au");
    test::WriteBytes(slow, test::AuHeader(768000, 64, (uint64_t{1} << 30) - 24));
    std::filesystem::resize_file(slow, uint64_t{1} << 30);  // sparse
    {
        ConversionControl control;
        std::wstring output;
        bool converted = true;
        std::thread worker([&] {
            converted = ConvertAudioFile(ToWide(slow), 0, output, ConversionCaller::Drop, nullptr,
                                         LargestConvertedFile, nullptr, &control);
        });
        while (control.done.load() == 0) SleepMs(1);
        EXPECT_EQ(temp.entries().size(), 1u);
        control.Abandon();
        EXPECT_TRUE(temp.entries().empty()) << "removed only when the conversion ends";
        worker.join();
        EXPECT_FALSE(converted);
        EXPECT_EQ(control.problem, ConversionProblem::Cancelled);
    }
    EXPECT_TRUE(temp.entries().empty());

    const std::string good = sources.file("good.wav");
    ASSERT_TRUE(test::WriteSound(good, {.rate = 22050, .channels = 1, .frames = 2205}));
    {
        ConversionControl control;
        std::wstring output;
        ASSERT_TRUE(ConvertAudioFile(ToWide(good), 0, output, ConversionCaller::Drop, nullptr,
                                     LargestConvertedFile, nullptr, &control));
        EXPECT_EQ(temp.entries().size(), 1u);
    }
    EXPECT_TRUE(temp.entries().empty()) << "a destroyed control leaves its file";

    {
        ConversionControl control;
        control.Abandon();
        std::wstring output;
        EXPECT_FALSE(ConvertAudioFile(ToWide(good), 0, output, ConversionCaller::Drop, nullptr,
                                      LargestConvertedFile, nullptr, &control));
        EXPECT_EQ(control.problem, ConversionProblem::Cancelled);
        EXPECT_TRUE(output.empty());
        EXPECT_TRUE(temp.entries().empty());
    }

    // Taken by the caller, the file stays the caller's.
    std::wstring output;
    {
        ConversionControl control;
        ASSERT_TRUE(ConvertAudioFile(ToWide(good), 0, output, ConversionCaller::Drop, nullptr,
                                     LargestConvertedFile, nullptr, &control));
        control.TakeTemporary();
    }
    EXPECT_TRUE(std::filesystem::exists(ToNarrow(output)));
    std::filesystem::remove(ToNarrow(output));
}

// Headers no audio file has would make a conversion hold or write far more
// than any Zolt takes; they are refused before anything is written, and a
// conversion that gives no sample is a failure, not an empty WAV.
TEST_F(AudioConversion, SourcesNoZoltCouldTakeAreRefused) {
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        ConversionProblem problem;
    } table[] = {
        {"1 sample per second", test::PcmWav(1, 1, 16, 10000), ConversionProblem::UnusableSource},
        {"999 samples per second", test::PcmWav(999, 1, 16, 1000), ConversionProblem::UnusableSource},
        {"4294967295 samples per second", test::PcmWav(4294967295u, 1, 16, 1000),
         ConversionProblem::UnusableSource},
        {"65535 channels", test::PcmWav(22050, 65535, 16, 65535 * 2 * 4), ConversionProblem::UnusableSource},
        {"65 channels", test::PcmWav(22050, 65, 16, 65 * 2 * 100), ConversionProblem::UnusableSource},
        {"3 samples at 768000 per second", test::PcmWav(768000, 1, 16, 6), ConversionProblem::NoSamples},
        {"no samples", test::PcmWav(22050, 1, 16, 0), ConversionProblem::NoSamples},
        {"64 channels at 1000 per second", test::PcmWav(1000, 64, 16, 64 * 2 * 500), ConversionProblem::None},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        test::WriteBytes(sources.file("odd.wav"), row.bytes);
        test::RecordingLogger logger;
        Log::CurrentLogger = &logger;
        std::wstring output;
        ConversionProblem problem = ConversionProblem::Failed;
        const bool converted =
            ConvertAudioFile(ToWide(sources.file("odd.wav")), 3, output, ConversionCaller::Dialog, nullptr,
                             LargestConvertedFile, &problem);
        EXPECT_EQ(problem, row.problem);
        EXPECT_EQ(converted, row.problem == ConversionProblem::None);
        if (converted) {
            EXPECT_EQ(test::ReadWav(ToNarrow(output)).data.size(), 22050u * 2 / 2);  // half a second at 22050
            std::filesystem::remove(ToNarrow(output));
        }
        if (row.problem == ConversionProblem::UnusableSource) {
            EXPECT_EQ(logger.messages.back(),
                      "ERROR: The source's channels or sample rate are not those of an audio file.");
        }
        EXPECT_TRUE(temp.entries().empty());
    }
}

// The converted file is never larger than its limit: the largest file a
// Zolt holds, or the room the caller knows of. A conversion that would pass
// it stops and leaves nothing behind.
TEST_F(AudioConversion, OutputStopsAtItsLimit) {
    // One second at 22050 Hz: 44 + 44100 bytes with preset 3.
    const std::string second = sound("second.wav", {.rate = 22050, .channels = 1, .frames = 22050});
    const uint64_t exact = 44 + 44100;
    const struct {
        std::string path;
        uint64_t limit;
        bool converts;
    } table[] = {
        {second, exact, true},
        {second, exact - 1, false},
        {second, 4096, false},
        {second, 0, false},
        // 420 seconds of 8-bit samples at 1000 Hz: 17.6 MB once converted.
        {[&] {
             test::WriteBytes(sources.file("long.wav"), test::PcmWav(1000, 1, 8, 420000));
             return sources.file("long.wav");
         }(),
         LargestConvertedFile, false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.limit);
        std::wstring output;
        ConversionProblem problem = ConversionProblem::None;
        EXPECT_EQ(ConvertAudioFile(ToWide(row.path), 3, output, ConversionCaller::Drop, nullptr, row.limit,
                                   &problem),
                  row.converts);
        if (row.converts) {
            EXPECT_EQ(std::filesystem::file_size(ToNarrow(output)), row.limit);
            std::filesystem::remove(ToNarrow(output));
        } else {
            EXPECT_EQ(problem, ConversionProblem::TooLarge);
            EXPECT_TRUE(output.empty());
        }
        EXPECT_TRUE(temp.entries().empty());
    }
    EXPECT_EQ(ConversionProblemText(ConversionProblem::TooLarge, 4096),
              L"Converted, it would take more than 4 kB, more than the zolt has room for.");
}

TEST_F(AudioConversion, DialogCallerLogsItsStepsAndTheDropCallerNothing) {
    std::string path = sound("tone.wav", {.frames = 441});
    test::RecordingLogger logger;
    Log::CurrentLogger = &logger;

    auto output = convert(path, 3, nullptr, ConversionCaller::Dialog);
    ASSERT_TRUE(output);
    EXPECT_EQ(logger.headings, (Effects{"Converting Audio File"}));
    EXPECT_EQ(logger.messages, (Effects{"Source File: " + path, "Output File: " + *output}));

    logger.headings.clear(), logger.messages.clear();
    EXPECT_TRUE(convert(path, 3, nullptr, ConversionCaller::Drop));
    EXPECT_FALSE(convert(sources.file("missing.wav"), 3, nullptr, ConversionCaller::Drop));
    EXPECT_TRUE(logger.headings.empty());
    EXPECT_TRUE(logger.messages.empty());

    // No temporary directory to write in.
    setenv("TMPDIR", sources.file("gone").c_str(), 1);
    EXPECT_FALSE(convert(path, 3, nullptr, ConversionCaller::Dialog));
    EXPECT_EQ(logger.headings, (Effects{"Converting Audio File"}));
    EXPECT_EQ(logger.messages, (Effects{"Source File: " + path, "ERROR: Failed to open output file."}));
}

TEST_F(AudioConversion, WriteFailureLeavesNoFile) {
    // Four seconds of 16-bit mono at 22050 Hz: a 176444-byte WAV. The file
    // size limit stops it early, or just short of the end, where only the
    // final flush of the output fails.
    std::string path = sound("long.wav", {.rate = 22050, .channels = 1, .frames = 22050 * 4});
    rlimit previous;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    for (rlim_t limit : {rlim_t{16384}, rlim_t{176444 - 10}}) {
        SCOPED_TRACE(limit);
        rlimit small = previous;
        small.rlim_cur = limit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        std::wstring output = L"untouched";
        bool converted = ConvertAudioFile(ToWide(path), 3, output);
        setrlimit(RLIMIT_FSIZE, &previous);

        EXPECT_FALSE(converted);
        EXPECT_EQ(output, L"untouched");
        EXPECT_TRUE(temp.entries().empty());
    }
    std::signal(SIGXFSZ, previousHandler);
}

TEST_F(AudioConversion, RepeatedConversionsKeepWorkingAndLeakNoDescriptors) {
    std::string path = sound("short.wav", {.rate = 44100, .channels = 2, .frames = 441});
    ASSERT_TRUE(convert(path, 3));  // libraries loaded once for good
    for (const auto& name : temp.entries()) std::filesystem::remove(temp.file(name));
    const size_t descriptors = test::OpenFileDescriptors();
    for (int i = 0; i < 100; ++i) {
        auto output = convert(path, i % AudioQualityPresetCount);
        ASSERT_TRUE(output) << "conversion " << i;
        std::filesystem::remove(*output);
    }
    EXPECT_EQ(test::OpenFileDescriptors(), descriptors);
    EXPECT_TRUE(temp.entries().empty());
}

TEST_F(AudioConversion, IsWavFileNeedsRiffAndDataWithinTheFirst128Bytes) {
    std::vector<uint8_t> head(128, 0);
    std::copy_n("RIFF", 4, head.begin());
    std::copy_n("data", 4, head.begin() + 124);
    std::vector<uint8_t> notRiff = head;
    notRiff[3] = 'X';
    std::vector<uint8_t> dataTooLate = head;
    std::fill_n(dataTooLate.begin() + 124, 4, 0);
    dataTooLate.insert(dataTooLate.end(), {'d', 'a', 't', 'a'});

    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool wav;
    } table[] = {
        {"128 bytes, data at the end", head, true},
        {"127 bytes", std::vector<uint8_t>(head.begin(), head.begin() + 127), false},
        {"first word RIFX", notRiff, false},
        {"data after byte 128", dataTooLate, false},
        {"empty", {}, false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        test::WriteBytes(sources.file("probe.wav"), row.bytes);
        EXPECT_EQ(IsWavFile(ToWide(sources.file("probe.wav"))), row.wav);
    }
    EXPECT_FALSE(IsWavFile(ToWide(sources.file("missing.wav"))));

    // A converted sound of a few dozen samples is a WAV, but too short to pass.
    auto tiny = convert(sound("tiny.wav", {.rate = 22050, .channels = 1, .frames = 40}), 3);
    ASSERT_TRUE(tiny);
    EXPECT_LT(std::filesystem::file_size(*tiny), 128u);
    EXPECT_FALSE(IsWavFile(ToWide(*tiny)));
}

}  // namespace
