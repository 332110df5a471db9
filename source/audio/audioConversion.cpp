#include "audio/audioConversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/soxLibrary.h"
#include "audio/soxSession.h"
#include "base/bigEndian.h"
#include "base/log.h"
#include "base/sizeText.h"
#include "base/text.h"

namespace {

constexpr AudioQualityPreset Presets[AudioQualityPresetCount] = {
    {11025, 8},
    {22050, 8},
    {11025, 16},
    {22050, 16},
};

const wchar_t* const PresetLabels[AudioQualityPresetCount] = {
    L"Low (8-bit, 11 kHz)",
    L"Medium (8-bit, 22 kHz)",
    L"Medium (16-bit, 11 kHz)",
    L"High (16-bit, 22 kHz)",
};

bool HasMultibyteForm(wchar_t c) {
    auto value = static_cast<uint32_t>(c);
    return value != 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
}

// The path in the multibyte encoding, or "" when some character has no
// multibyte form (a lone surrogate, a value beyond Unicode, an embedded NUL).
std::string NarrowPath(const std::wstring& path) {
    for (wchar_t c : path) {
        if (!HasMultibyteForm(c)) return {};
    }
    return ToNarrow(path);
}

// A path as SoX must see it to open exactly that file: SoX reads "-" as
// standard input, runs "|command" and fetches http:, https: and ftp: names,
// so a relative path is anchored to the current directory.
std::string SoxPath(const std::string& path) {
    if (path.empty() || path.front() == '/') return path;
    return "./" + path;
}

// The path as the command log shows it; characters without a multibyte form
// appear as U+FFFD.
std::string DisplayPath(const std::wstring& path) {
    std::wstring shown = path;
    for (wchar_t& c : shown) {
        if (!HasMultibyteForm(c)) c = L'\xFFFD';
    }
    return ToNarrow(shown);
}

// The user's temporary directory: TMPDIR when it is set and its name reads
// back unchanged through the wide form the caller receives, otherwise /tmp.
std::string TemporaryDirectory() {
    const char* variable = std::getenv("TMPDIR");
    std::string directory = variable ? variable : "";
    if (!directory.empty() && ToNarrow(ToWide(directory)) != directory) directory.clear();
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    if (directory.empty()) directory = "/tmp";
    if (directory != "/") directory += '/';
    return directory;
}

// Creates a new, empty, uniquely named file readable only by the user in the
// temporary directory; returns its name, or "" when none could be made.
std::string CreateTemporaryFile() {
    std::string name = TemporaryDirectory() + "qel-audio-XXXXXX.wav";
    int fd = mkostemps(name.data(), 4, O_CLOEXEC);  // O_EXCL, mode 0600
    if (fd < 0) return {};
    close(fd);
    return name;
}

uint32_t LittleEndian32(const unsigned char* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Whether the header of a Sun/NeXT (.au) file fits into the file. The
// reader of the audio library allocates the header size such a file states
// before it reads a byte of it: a damaged header would have it ask for up to
// 4 GB. Other files pass.
bool AuHeaderFits(const std::string& path, uint64_t fileSize) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    unsigned char head[8];
    const bool whole = std::fread(head, 1, sizeof head, file) == sizeof head;
    std::fclose(file);
    if (!whole) return true;
    // Sun and DEC magic words; a little-endian file carries them reversed.
    const bool bigEndian = std::memcmp(head, ".snd", 4) == 0 || std::memcmp(head, ".sd\0", 4) == 0;
    const bool littleEndian = std::memcmp(head, "dns.", 4) == 0 || std::memcmp(head, "\0ds.", 4) == 0;
    if (!bigEndian && !littleEndian) return true;
    const uint32_t headerSize = bigEndian ? BigEndian::Read32(head + 4) : LittleEndian32(head + 4);
    return headerSize <= fileSize;
}

// Whether the source is a file SoX may be given: a regular file the user can
// open and that holds something. A FIFO or device would block or never end.
// Opened without blocking, so even a FIFO does not hold the caller. False
// with the reason as a sentence for the user.
bool SourceFileUsable(const std::string& path, uint64_t& size, ConversionProblem& problem,
                      std::wstring& reason) {
    problem = ConversionProblem::CannotOpen;
    if (path.empty()) {
        reason = L"No file is chosen.";
        return false;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        reason = L"It cannot be opened: " + ToWide(std::strerror(errno)) + L".";
        return false;
    }
    struct stat info;
    const bool known = fstat(fd, &info) == 0;
    const int error = errno;
    close(fd);
    if (!known) {
        reason = L"It cannot be opened: " + ToWide(std::strerror(error)) + L".";
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        reason = L"It is a folder.";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = L"It is not a regular file (a pipe or a device never ends).";
        return false;
    }
    if (info.st_size == 0) {
        problem = ConversionProblem::NoSamples;
        reason = L"It is empty.";
        return false;
    }
    size = static_cast<uint64_t>(info.st_size);
    return true;
}

// Opens the source and lets SoX detect its format.
sox_format_t* OpenSource(const SoxLibrary& sox, const std::string& path, uint64_t size) {
    if (!AuHeaderFits(path, size)) return nullptr;
    return sox.openRead(path.c_str(), nullptr, nullptr, nullptr);
}

// Whether the encoding stores every sample in its stated width, so that the
// file's size bounds the number of samples it holds.
bool Uncompressed(sox_encoding_t encoding) {
    switch (encoding) {
        case SOX_ENCODING_SIGN2:
        case SOX_ENCODING_UNSIGNED:
        case SOX_ENCODING_FLOAT:
        case SOX_ENCODING_ULAW:
        case SOX_ENCODING_ALAW:
            return true;
        default:
            return false;
    }
}

// The least a conversion of the source could write: its frames, as far as
// the header and the file's size tell them, at the lowest preset. 0 when the
// source does not tell its length.
uint64_t SmallestOutput(const sox_format_t* source, uint64_t fileSize) {
    const sox_signalinfo_t& signal = source->signal;
    if (signal.length == 0 || signal.length == SOX_UNKNOWN_LEN || signal.channels == 0 || signal.rate <= 0)
        return 0;
    uint64_t samples = signal.length;
    const unsigned bits = source->encoding.bits_per_sample;
    if (Uncompressed(source->encoding.encoding) && bits > 0)
        samples = std::min<uint64_t>(samples, fileSize * 8 / bits);
    const double frames = static_cast<double>(samples / signal.channels);
    const AudioQualityPreset lowest = QualityPreset(0);
    return 44 + static_cast<uint64_t>(frames * lowest.sampleRate / signal.rate) * (lowest.bitsPerSample / 8);
}

sox_format_t* OpenOutput(const SoxLibrary& sox, const std::string& path, const sox_format_t* source,
                         AudioQualityPreset preset) {
    sox_signalinfo_t signal{};
    signal.rate = preset.sampleRate;
    signal.channels = 1;
    signal.precision = source->signal.precision;
    signal.length = 0;
    signal.mult = nullptr;

    sox_encodinginfo_t encoding{};
    encoding.encoding = SOX_ENCODING_UNKNOWN;  // the WAV writer picks unsigned 8-bit or signed 16-bit
    encoding.bits_per_sample = preset.bitsPerSample;
    encoding.compression = 0.0;
    encoding.reverse_bytes = sox_option_default;
    encoding.reverse_nibbles = sox_option_default;
    encoding.reverse_bits = sox_option_default;
    encoding.opposite_endian = sox_false;

    return sox.openWrite(path.c_str(), &signal, &encoding, "wav", nullptr, nullptr);
}

// Adds one effect, with the format handle as its only option when one is
// given, and records its name.
bool AddEffect(const SoxLibrary& sox, sox_effects_chain_t* chain, const char* name, sox_format_t* format,
               sox_signalinfo_t* signal, const sox_signalinfo_t* target, std::vector<std::string>* used) {
    const sox_effect_handler_t* handler = sox.findEffect(name);
    sox_effect_t* effect = handler ? sox.createEffect(handler) : nullptr;
    if (!effect) return false;
    char* options[1] = {reinterpret_cast<char*>(format)};
    bool added = sox.effectOptions(effect, format ? 1 : 0, format ? options : nullptr) == SOX_SUCCESS &&
                 sox.addEffect(chain, effect, signal, target) == SOX_SUCCESS;
    std::free(effect);  // the chain keeps its own copy
    if (added && used) used->push_back(name);
    return added;
}

// The WAV writer puts a 44-byte header before the samples of a mono PCM file.
constexpr uint64_t WavHeaderBytes = 44;

// How large the converted file has grown, checked after every buffer the
// chain writes: the flow stops once the file passes its limit.
// The same callback stops the flow when the caller cancels, and reports how
// much of the source has been read.
struct OutputLimit {
    const sox_format_t* output;
    uint64_t bytesPerSample;
    uint64_t maxBytes;
    const sox_format_t* source = nullptr;
    ConversionControl* control = nullptr;
    bool passed = false;
    bool cancelled = false;

    bool holds() const { return WavHeaderBytes + output->olength * bytesPerSample <= maxBytes; }
};

int StopAtTheLimit(sox_bool, void* data) {
    auto* limit = static_cast<OutputLimit*>(data);
    if (ConversionControl* control = limit->control) {
        if (control->cancel.load()) {
            limit->cancelled = true;
            return SOX_EOF;
        }
        const uint64_t length = limit->source->signal.length;
        if (length != 0 && length != SOX_UNKNOWN_LEN)
            control->done.store(std::min(1.0, static_cast<double>(limit->source->olength) / length));
    }
    if (limit->holds()) return SOX_SUCCESS;
    limit->passed = true;
    return SOX_EOF;
}

// Whether the source has what an audio file has: a few channels and a sample
// rate in the audible range's neighbourhood.
bool UsableSource(const sox_signalinfo_t& signal) {
    return signal.channels >= 1 && signal.channels <= MaxSourceChannels && signal.rate >= MinSourceRate &&
           signal.rate <= MaxSourceRate;
}

// Runs input -> [rate] -> [channels] -> output. Nothing else touches the
// samples: the WAV writer itself reduces the sample width.
bool RunEffects(const SoxLibrary& sox, sox_format_t* source, sox_format_t* output,
                std::vector<std::string>* used, OutputLimit& limit) {
    sox_effects_chain_t* chain = sox.createEffectsChain(&source->encoding, &output->encoding);
    if (!chain) return false;
    sox_signalinfo_t signal = source->signal;
    bool built = AddEffect(sox, chain, "input", source, &signal, &source->signal, used);
    if (built && source->signal.rate != output->signal.rate)
        built = AddEffect(sox, chain, "rate", nullptr, &signal, &output->signal, used);
    if (built && source->signal.channels != output->signal.channels)
        built = AddEffect(sox, chain, "channels", nullptr, &signal, &output->signal, used);
    if (built) built = AddEffect(sox, chain, "output", output, &signal, &output->signal, used);
    bool flowed = built && sox.flowEffects(chain, StopAtTheLimit, &limit) == SOX_SUCCESS;
    sox.deleteEffectsChain(chain);
    return flowed;
}

// Whether reading gave something to convert. A source that ends before its
// header says (an interrupted recording) converts as far as it goes, as the
// sox program does; only a read error or a source that gave no sample at all
// fails.
bool SourceReadUsably(const sox_format_t* source) {
    return source->sox_errno == SOX_SUCCESS && source->olength > 0;
}

// Whether the length the source's header states is the number of samples
// it holds when whole. An MP3 reader only estimates it from the file's size
// and bit rate, so a whole MP3 may give a few samples less.
bool LengthIsExact(const sox_format_t* source) {
    const char* type = source->filetype ? source->filetype : "";
    return std::strcmp(type, "mp3") != 0 && std::strcmp(type, "mp2") != 0 && std::strcmp(type, "mpeg") != 0;
}

// Whether an Ogg file stops before its stream's end: the last page of a
// whole stream carries the end-of-stream flag. The length an Ogg reader
// states comes from the last page there is, so it cannot tell.
bool OggStreamUnfinished(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    unsigned char head[4];
    bool unfinished = false;
    if (std::fread(head, 1, 4, file) == 4 && std::memcmp(head, "OggS", 4) == 0 &&
        std::fseek(file, 0, SEEK_END) == 0) {
        // A page is at most 65307 bytes: the last one starts within that of the end.
        const long size = std::ftell(file);
        const long start = std::max(0L, size - 65536);
        std::vector<unsigned char> tail(static_cast<size_t>(size - start));
        if (std::fseek(file, start, SEEK_SET) == 0 &&
            std::fread(tail.data(), 1, tail.size(), file) == tail.size()) {
            for (size_t i = tail.size() >= 6 ? tail.size() - 6 : 0;; --i) {
                if (tail.size() >= 6 && std::memcmp(tail.data() + i, "OggS", 4) == 0 && tail[i + 4] == 0) {
                    // Not the stream's end (header type), or the page is cut.
                    size_t end = i + 27;
                    if (end <= tail.size()) {
                        const size_t segments = tail[i + 26];
                        end += segments;
                        for (size_t k = 0; k < segments && i + 27 + k < tail.size(); ++k)
                            end += tail[i + 27 + k];
                    }
                    unfinished = (tail[i + 5] & 0x04) == 0 || end > tail.size();
                    break;
                }
                if (i == 0) break;
            }
        }
    }
    std::fclose(file);
    return unfinished;
}

// Whether the written file carries a data chunk of exactly dataBytes and the
// bytes themselves (a failed final flush would leave the file short).
bool WavDataComplete(const std::string& path, uint64_t dataBytes) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    unsigned char header[12];
    bool complete = false;
    if (std::fread(header, 1, 12, file) == 12 && std::memcmp(header, "RIFF", 4) == 0 &&
        std::memcmp(header + 8, "WAVE", 4) == 0) {
        long offset = 12;
        unsigned char chunk[8];
        while (std::fread(chunk, 1, 8, file) == 8) {
            uint32_t size = LittleEndian32(chunk + 4);
            offset += 8;
            if (std::memcmp(chunk, "data", 4) == 0) {
                struct stat info;
                complete = size == dataBytes && fstat(fileno(file), &info) == 0 &&
                           static_cast<uint64_t>(info.st_size) >= offset + dataBytes;
                break;
            }
            offset += size + (size & 1);
            if (std::fseek(file, offset, SEEK_SET) != 0) break;
        }
    }
    std::fclose(file);
    return complete;
}

}  // namespace

AudioQualityPreset QualityPreset(int index) {
    return index >= 1 && index < AudioQualityPresetCount ? Presets[index] : Presets[0];
}

std::wstring QualityPresetLabel(int index) {
    return index >= 0 && index < AudioQualityPresetCount ? PresetLabels[index] : L"Unknown";
}

std::wstring ConversionProblemText(ConversionProblem problem, uint64_t limit) {
    switch (problem) {
        case ConversionProblem::None:
            return {};
        case ConversionProblem::NoAudioLibrary: {
            std::string reason;
            LoadSox(reason);  // the answer of the first load, which failed
            return L"The audio library could not be loaded" +
                   (reason.empty() ? L"" : L" (" + ToWide(reason) + L")") + L".";
        }
        case ConversionProblem::SourceUnreadable:
            return L"The file is not an audio file this program can read.";
        case ConversionProblem::OutputUnwritable:
            return L"The converted file could not be written.";
        case ConversionProblem::UnusableSource:
            return L"Its header gives a channel count or sample rate no audio file has (1 to " +
                   std::to_wstring(MaxSourceChannels) + L" channels, " +
                   std::to_wstring(static_cast<unsigned>(MinSourceRate)) + L" to " +
                   std::to_wstring(static_cast<unsigned>(MaxSourceRate)) + L" samples per second).";
        case ConversionProblem::TooLarge:
            return L"Converted, it would take more than " + FormatSize(static_cast<int64_t>(limit)) +
                   L", more than the zolt has room for.";
        case ConversionProblem::NoSamples:
            return L"It holds no sound to convert.";
        case ConversionProblem::Failed:
            return L"It could not be read and converted to its end.";
        case ConversionProblem::CannotOpen:
            return L"It cannot be opened.";
        case ConversionProblem::Cancelled:
            return L"The conversion was cancelled.";
    }
    return {};
}

std::wstring EndedEarlyText(double secondsConverted) {
    return L"The file ends early: " + FormatSignificant(secondsConverted, 2) + L" s of it were converted.";
}

namespace {

// The conversion of the file at `sourcePath` (its name's bytes), shown in the
// command log as `shownPath`.
bool Convert(const std::string& sourcePath, const std::string& shownPath, int preset,
             std::wstring& outputFileName, ConversionCaller caller, std::vector<std::string>* effectsUsed,
             uint64_t maxOutputBytes, ConversionProblem* problem, ConversionControl* control) {
    const bool logSteps = caller == ConversionCaller::Dialog;
    const AudioQualityPreset format = QualityPreset(preset);
    if (effectsUsed) effectsUsed->clear();
    ConversionControl ownControl;
    ConversionControl& state = control ? *control : ownControl;
    state.problem = ConversionProblem::None;
    state.reason.clear();
    state.endedEarly = false;
    state.secondsConverted = 0;
    state.done.store(0);
    state.recognised = false;
    maxOutputBytes = std::min(maxOutputBytes, LargestConvertedFile);

    auto log = [&](const std::string& line, bool heading = false) {
        if (!logSteps) return;
        if (control)
            control->logLines.push_back(line);
        else if (heading)
            Log::LogHeading(line);
        else
            Log::LogMessage(line);
    };
    auto fail = [&](ConversionProblem why, std::wstring reason = {}) {
        state.problem = why;
        state.reason = reason.empty() ? ConversionProblemText(why, maxOutputBytes) : std::move(reason);
        if (problem) *problem = why;
        return false;
    };
    if (problem) *problem = ConversionProblem::None;

    log("Converting Audio File", true);
    SoxSession session;

    const std::string path = SoxPath(sourcePath);
    uint64_t fileSize = 0;
    std::wstring unusable;
    ConversionProblem unusableProblem = ConversionProblem::None;
    const bool usable = SourceFileUsable(path, fileSize, unusableProblem, unusable);
    sox_format_t* source = session.ready() && usable ? OpenSource(session.sox(), path, fileSize) : nullptr;
    log("Source File: " + shownPath);
    if (!session.loadProblem().empty()) {
        log("ERROR: Failed to load the audio library (" + session.loadProblem() + ").");
        return fail(ConversionProblem::NoAudioLibrary);
    }
    const SoxLibrary& sox = session.sox();
    if (!source) {
        log("ERROR: Failed to open source file.");
        return usable ? fail(ConversionProblem::SourceUnreadable) : fail(unusableProblem, unusable);
    }
    // A header with thousands of channels or a rate of a few samples a
    // second would make the chain hold, or write, far more than a Zolt takes.
    if (!UsableSource(source->signal)) {
        log("ERROR: The source's channels or sample rate are not those of an audio file.");
        sox.close(source);
        return fail(ConversionProblem::UnusableSource);
    }
    // A source longer than the room even at the lowest quality is refused
    // before hours go into converting it.
    if (SmallestOutput(source, fileSize) > maxOutputBytes) {
        log("ERROR: The converted file would be larger than the zolt can hold.");
        sox.close(source);
        return fail(ConversionProblem::TooLarge);
    }

    state.recognised = true;
    const std::string temporary = CreateTemporaryFile();
    // A control given up on while the source was opening takes no file.
    if (!temporary.empty() && !state.KeepTemporary(temporary)) {
        sox.close(source);
        return fail(ConversionProblem::Cancelled);
    }
    sox_format_t* output = temporary.empty() ? nullptr : OpenOutput(sox, temporary, source, format);
    if (!output) {
        log("ERROR: Failed to open output file.");
        sox.close(source);
        if (!temporary.empty()) unlink(temporary.c_str());
        state.TakeTemporary();
        return fail(ConversionProblem::OutputUnwritable);
    }
    log("Output File: " + temporary);

    OutputLimit limit{output, format.bitsPerSample / 8, maxOutputBytes, source, &state};
    bool converted = RunEffects(sox, source, output, effectsUsed, limit) && SourceReadUsably(source) &&
                     output->sox_errno == SOX_SUCCESS;
    const bool cancelled = limit.cancelled;
    const bool passed = !cancelled && (limit.passed || !limit.holds());
    const bool someSamples = output->olength > 0 && source->olength > 0;
    const uint64_t dataBytes = output->olength * (format.bitsPerSample / 8);
    // A source read to its end gives the samples its header promised; fewer
    // means it was cut off (an interrupted copy or recording).
    const uint64_t promised = source->signal.length;
    const bool short_ = (LengthIsExact(source) && promised != 0 && promised != SOX_UNKNOWN_LEN &&
                         source->olength < promised) ||
                        OggStreamUnfinished(path);
    const double secondsRead =
        static_cast<double>(source->olength) / source->signal.channels / source->signal.rate;
    const bool closed = sox.close(output) == SOX_SUCCESS;
    converted = closed && converted && !passed && !cancelled && someSamples;
    sox.close(source);
    converted = converted && WavDataComplete(temporary, dataBytes);

    if (!converted) {
        unlink(temporary.c_str());
        state.TakeTemporary();
        if (passed) log("ERROR: The converted file would be larger than the zolt can hold.");
        return fail(cancelled      ? ConversionProblem::Cancelled
                    : passed       ? ConversionProblem::TooLarge
                    : !someSamples ? ConversionProblem::NoSamples
                    : !closed      ? ConversionProblem::OutputUnwritable
                                   : ConversionProblem::Failed);
    }
    if (short_) {
        state.endedEarly = true;
        state.secondsConverted = secondsRead;
    }
    state.done.store(1);
    outputFileName = ToWide(temporary);
    // Without a control of the caller's, the caller owns the file at once.
    if (!control) state.TakeTemporary();
    return true;
}

}  // namespace

bool ConvertAudioFile(const std::wstring& sourcePath, int preset, std::wstring& outputFileName,
                      ConversionCaller caller, std::vector<std::string>* effectsUsed, uint64_t maxOutputBytes,
                      ConversionProblem* problem, ConversionControl* control) {
    return Convert(NarrowPath(sourcePath), DisplayPath(sourcePath), preset, outputFileName, caller,
                   effectsUsed, maxOutputBytes, problem, control);
}

bool ConvertAudioFileAt(const std::string& sourcePath, int preset, std::wstring& outputFileName,
                        ConversionCaller caller, uint64_t maxOutputBytes, ConversionControl* control) {
    return Convert(sourcePath, DisplayPath(ToWide(sourcePath)), preset, outputFileName, caller, nullptr,
                   maxOutputBytes, nullptr, control);
}

bool ConversionControl::KeepTemporary(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (abandoned_) {
        unlink(name.c_str());
        return false;
    }
    temporary_ = name;
    return true;
}

void ConversionControl::TakeTemporary() {
    std::lock_guard<std::mutex> lock(mutex_);
    temporary_.clear();
}

void ConversionControl::Abandon() {
    cancel.store(true);
    std::lock_guard<std::mutex> lock(mutex_);
    abandoned_ = true;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
}

ConversionControl::~ConversionControl() {
    if (!temporary_.empty()) unlink(temporary_.c_str());
}

bool LooksLikeAudio(const std::string& path) {
    std::string extension;
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos && path.find('/', dot) == std::string::npos)
        extension = path.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* known :
         {"wav", "wave", "flac", "ogg", "oga", "mp3", "mp2", "au", "snd", "aif", "aiff", "aifc"}) {
        if (extension == known) return true;
    }
    const std::string& narrow = path;
    FILE* file = std::fopen(narrow.c_str(), "rb");
    if (!file) return false;
    unsigned char head[12] = {};
    const size_t length = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    auto starts = [&](const char* magic, size_t at = 0) {
        const size_t n = std::strlen(magic);
        return length >= at + n && std::memcmp(head + at, magic, n) == 0;
    };
    return (starts("RIFF") && starts("WAVE", 8)) || starts("fLaC") || starts("OggS") || starts(".snd") ||
           starts("dns.") || starts("ID3") || starts("FORM") ||
           // An MPEG audio frame: 11 sync bits, then a layer that is not 0.
           (length >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0 && (head[1] & 0x06) != 0);
}

bool IsWavFile(const std::wstring& path) {
    const std::string narrow = NarrowPath(path);
    if (narrow.empty()) return false;
    FILE* file = std::fopen(narrow.c_str(), "rb");
    if (!file) return false;
    char head[128];
    const size_t length = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    if (length < sizeof head || std::memcmp(head, "RIFF", 4) != 0) return false;
    for (size_t i = 0; i + 4 <= sizeof head; ++i) {
        if (std::memcmp(head + i, "data", 4) == 0) return true;
    }
    return false;
}
