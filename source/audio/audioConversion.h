// Conversion of any audio file the installed SoX can read into the Zolt's
// device format: a mono PCM WAV at 11025 or 22050 Hz with 8-bit unsigned or
// 16-bit signed samples.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// One of the four quality presets offered when an audio file is added.
struct AudioQualityPreset {
    unsigned sampleRate;
    unsigned bitsPerSample;
};

// Number of presets; indices 0 to 3 in the order of the quality choice.
constexpr int AudioQualityPresetCount = 4;

// The preset used for files dropped onto the file list (the highest).
constexpr int DropQualityPreset = 3;

// Sample rate and width of a preset. Any index other than 1, 2 and 3 is
// preset 0.
AudioQualityPreset QualityPreset(int index);

// The label of a preset as the quality choice shows it, or "Unknown".
std::wstring QualityPresetLabel(int index);

// Who asks for a conversion: the Add audio file dialog reports its steps to
// the command log, a file dropped onto the file list is converted silently.
enum class ConversionCaller { Dialog, Drop };

// The largest converted file: the largest file a Zolt holds.
constexpr uint64_t LargestConvertedFile = 16773120;

// Channel counts and sample rates of the sources taken: what audio files
// have. Anything else is a damaged header, which would make the conversion
// hold or write far more than any Zolt takes.
constexpr unsigned MaxSourceChannels = 64;
constexpr double MinSourceRate = 1000;
constexpr double MaxSourceRate = 768000;

// Why a conversion failed.
enum class ConversionProblem {
    None,
    NoAudioLibrary,    // the audio library could not be loaded
    SourceUnreadable,  // no file, or not one the audio library reads
    OutputUnwritable,  // the temporary file could not be made or written
    UnusableSource,    // a channel count or sample rate no audio file has
    TooLarge,          // the converted file would pass the limit
    NoSamples,         // there is nothing to convert, or it converts to nothing
    Failed,            // reading, converting or writing failed on the way
    CannotOpen,        // the system refused to open it, or it is no regular file, or empty
    Cancelled,         // the caller asked the conversion to stop
};

// What a conversion running on another thread shares with the thread that
// waits for it: the wish to stop, how far it got, and what it found.
struct ConversionControl {
    // Set by the waiting thread; the conversion stops after the buffer it
    // is working on and fails with Cancelled.
    std::atomic<bool> cancel{false};
    // Share of the source read so far, 0 to 1 (stays 0 when the source does
    // not tell its length).
    std::atomic<double> done{0};

    // Written by the conversion, read once it has ended.
    ConversionProblem problem = ConversionProblem::None;
    // Why it failed, as a sentence for the user; empty on success.
    std::wstring reason;
    // The source ended before its header said: only this much was converted.
    bool endedEarly = false;
    double secondsConverted = 0;
    // The lines a logging caller's conversion would have written to the
    // command log; the waiting thread writes them (the log is a window).
    std::vector<std::string> logLines;
    // Whether the audio library recognised the source as audio (it opened it).
    bool recognised = false;

    // The conversion's temporary file belongs to the control from the moment
    // it exists until the waiting thread takes it: a control that is
    // abandoned, or destroyed, removes it. False when the control has been
    // abandoned already: the file has then been removed and the conversion
    // must stop.
    bool KeepTemporary(const std::string& name);
    // The waiting thread takes the finished conversion's file: removing it is
    // the taker's from now on.
    void TakeTemporary();
    // The waiting thread gives up on the conversion, which may still be
    // running (the audio library's open cannot be interrupted): it is
    // cancelled and its temporary file removed, now or as soon as it exists.
    void Abandon();

    ConversionControl() = default;
    ConversionControl(const ConversionControl&) = delete;
    ConversionControl& operator=(const ConversionControl&) = delete;
    ~ConversionControl();

  private:
    std::mutex mutex_;
    std::string temporary_;
    bool abandoned_ = false;
};

// Whether the file says it is audio: its extension names an audio format,
// or its first bytes are those of a WAV, FLAC, Ogg, Sun/NeXT or MP3 file.
// `path` holds the name's bytes.
bool LooksLikeAudio(const std::string& path);

// A sentence for the user, the limit given in bytes for TooLarge; empty for None.
std::wstring ConversionProblemText(ConversionProblem problem, uint64_t limit = LargestConvertedFile);

// Converts sourcePath into a new temporary WAV file in the user's temporary
// directory (TMPDIR, or /tmp), using the given quality preset.
//
// Returns true when the temporary file holds a complete converted WAV; its
// name is then stored in outputFileName and the caller owns the file. On
// failure outputFileName is left unchanged and no temporary file remains.
// A source that ends before its header says converts as far as it goes; it
// fails only when it gives no sample at all or reading it reports an error.
//
// When effectsUsed is given it receives the names of the effects in the
// chain that ran, in order ("input", ["rate"], ["channels"], "output").
//
// The converted file is at most maxOutputBytes long, header included: the
// largest file a Zolt holds, or less where the caller knows how much room
// the Zolt has left. A conversion stops as soon as its output would pass
// that, so neither the disk nor the memory it uses grow with a source whose
// header promises more. Sources with a channel count or rate outside the
// limits above are not converted, and a conversion that gives no sample
// fails. `problem`, when given, says why a conversion failed.
//
// Before converting, a source whose stated length could not fit into
// maxOutputBytes even at the lowest quality is refused (TooLarge). The
// source must be a non-empty regular file the user can open; otherwise the
// conversion fails with CannotOpen and the system's reason.
//
// With a control, the conversion can be cancelled from another thread,
// reports its progress there, and keeps its command log lines in the control
// instead of writing them; the converted file then belongs to the control
// until the caller takes it (ConversionControl::TakeTemporary).
bool ConvertAudioFile(const std::wstring& sourcePath, int preset, std::wstring& outputFileName,
                      ConversionCaller caller = ConversionCaller::Drop,
                      std::vector<std::string>* effectsUsed = nullptr,
                      uint64_t maxOutputBytes = LargestConvertedFile, ConversionProblem* problem = nullptr,
                      ConversionControl* control = nullptr);

// The same for a source named by its bytes, which need not be UTF-8 (a name
// as the file system has it).
bool ConvertAudioFileAt(const std::string& sourcePath, int preset, std::wstring& outputFileName,
                        ConversionCaller caller, uint64_t maxOutputBytes, ConversionControl* control);

// "The file ends early: 2.3 s of it were converted."
std::wstring EndedEarlyText(double secondsConverted);

// True when the file exists, is at least 128 bytes long, starts with "RIFF"
// and holds "data" somewhere within its first 128 bytes.
bool IsWavFile(const std::wstring& path);
