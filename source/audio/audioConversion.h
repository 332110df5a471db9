// Conversion of any audio file the installed SoX can read into the Zolt's
// device format: a mono PCM WAV at 11025 or 22050 Hz with 8-bit unsigned or
// 16-bit signed samples.
#pragma once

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
bool ConvertAudioFile(const std::wstring& sourcePath, int preset, std::wstring& outputFileName,
                      ConversionCaller caller = ConversionCaller::Drop,
                      std::vector<std::string>* effectsUsed = nullptr);

// True when the file exists, is at least 128 bytes long, starts with "RIFF"
// and holds "data" somewhere within its first 128 bytes.
bool IsWavFile(const std::wstring& path);
