/*
 * Writes a configuration out as indented plain text, section by section: settings, motors, files,
 * then action slots. Numbers that stand for a choice are looked up in a list of names, and lists
 * of numbers are joined into one line. File names and action summaries pass through Printable
 * before they reach the stream, since they can hold bytes a terminal would act on. Nothing is kept
 * from one call to the next, and the configuration is only read.
 */
#include "cli/configText.h"

#include <cstdio>
#include <initializer_list>
#include <string>

#include "base/sizeText.h"
#include "base/text.h"
#include "model/vocabulary.h"
#include "model/zoltConfig.h"

namespace cli {
namespace {

const char* YesNo(bool value) {
    return value ? "yes" : "no";
}

// The blank goes before each value but the first, so {10, 20, 30} gives "10 20 30" and a count of
// 0 gives an empty string.
std::string Join(const int* values, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += (i ? " " : "") + std::to_string(values[i]);
    return text;
}

}  // namespace

std::string Printable(const std::string& text, bool keepLines) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // As plain char a byte from 0x80 up can be negative, would count as below 0x20, and would
        // turn UTF-8 letters into '?'.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && !(keepLines && c == '\n')) || c == 0x7F) {
            out.push_back('?');
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            out.push_back('?');  // U+0080 to U+009F, the C1 controls
            // Steps over the second byte, so that the pair C2 9B gives one '?'. C2 A9 lies outside
            // the range and is copied byte by byte.
            ++i;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

std::string ProductCodeText(int code) {
    char text[16];
    // The mask holds the text to four digits even for a negative int: -1 gives "0xFFFF", 0x12
    // gives "0x0012".
    std::snprintf(text, sizeof text, "0x%04X", code & 0xFFFF);
    return text;
}

namespace {

// A setting's value under the name its page or dialog gives it, and the
// number beside it for a value none names.
std::string Named(int value, std::initializer_list<const char*> names) {
    // With four names, 3 gives the last one, while 4 gives "unknown (4)" and -1 gives "unknown
    // (-1)".
    if (value >= 0 && static_cast<size_t>(value) < names.size()) return *(names.begin() + value);
    return "unknown (" + std::to_string(value) + ")";
}

const std::initializer_list<const char*> RadioModes = {"Always On", "Disable after 1 minute of inactivity",
                                                       "Disable after 5 minutes of inactivity", "Always Off"};

}  // namespace

void PrintConfiguration(std::FILE* out, const ZoltConfig& c, int entryCount) {
    std::fprintf(out, "Settings\n");
    std::fprintf(out, "  Bass level: %d\n  Treble level: %d\n", c.bassLevel, c.trebleLevel);
    std::fprintf(out, "  Status light: %s\n  Volume beep: %s\n  Automatic level control: %s\n",
                 c.statusLedOn ? "on" : "off", YesNo(c.volumeBeep), YesNo(c.autoLevelControl));
    std::fprintf(out, "  Power down mode: %s\n  IR lockout mode: %s\n",
                 Named(c.powerDownMode, {"None, always on", "30 minutes", "60 minutes", "3 hours"}).c_str(),
                 Named(c.irLockoutMode, {"Disabled", "4 double buttons taps on channel 1",
                                         "4 double button taps on any channel"})
                     .c_str());
    std::fprintf(out, "  Start-up volume: %d\n  Start-up brightness (all): %d\n", c.startupVolume,
                 c.startupBrightnessAll);
    std::fprintf(out, "  Start-up brightness (channels 1-10): %s\n",
                 Join(c.startupBrightness.data(), c.startupBrightness.size()).c_str());
    std::fprintf(out, "  Notches: %d\n  Speed boundaries: %s\n", c.notchCount,
                 Join(c.speedBoundaries.data(), c.speedBoundaries.size()).c_str());
    std::fprintf(out, "  IR sensor mode: %s\n  Bluetooth radio mode: %s\n",
                 Named(c.irSensorMode, RadioModes).c_str(), Named(c.bleRadioMode, RadioModes).c_str());
    std::fprintf(out, "  Bluetooth: stop motors on disconnect: %s\n", YesNo(c.bleStopMotorsOnDisconnect));
    std::fprintf(out, "  Bluetooth power: connected %d, advertising %d\n", c.blePowerConnected,
                 c.blePowerAdvertising);

    std::fprintf(out, "Motors\n");
    for (int i = 0; i < MotorCount; ++i) {
        const MotorConfig& m = c.motors[i];
        std::fprintf(
            out,
            "  %d: invert %s, torque compensation %s, power functions %s, speed min %d mid %d max %d, acceleration %d, deceleration %d\n",
            i + 1, YesNo(m.invertDirection), YesNo(m.torqueCompensation), YesNo(m.powerFunctionsMode),
            m.minSpeed, m.midSpeed, m.maxSpeed, m.acceleration, m.deceleration);
    }

    std::fprintf(out, "Files (%s used)\n",
                 ToNarrow(FormatSize(static_cast<int64_t>(c.MemoryUsed()))).c_str());
    int shown = 0;
    // The number printed is the record's position in the array, so it has gaps where empty records
    // are passed over.
    for (int i = 0; i < entryCount && i < MaxFiles; ++i) {
        const FileRecord& r = c.files[i];
        if (r.empty()) continue;
        ++shown;
        std::fprintf(out, "  %2d  id %-3d %10u bytes  %5d Hz  %2d bits  role %-14s %s\n", i, r.id, r.size,
                     r.sampleRate, r.bits, r.role() ? ToNarrow(RoleName(r.role())).c_str() : "(none)",
                     Printable(ToNarrow(r.displayName())).c_str());
    }
    if (!shown) std::fprintf(out, "  (none)\n");

    std::fprintf(out, "Actions\n");
    const std::vector<FileNameEntry> names = FileNames(c.files);
    shown = 0;
    for (const SlotAddress& s : CanonicalSlots()) {
        const Action& a = c.actions.at(s.row, s.slot);
        if (a.isEmpty()) continue;
        ++shown;
        // From FirstStartupSlot on the channel is left out of the line; below it row 0 prints as
        // "channel 1".
        std::string place =
            s.slot >= FirstStartupSlot ? std::string() : "channel " + std::to_string(s.row + 1) + ", ";
        std::string summary = Printable(ToNarrow(actionSummary(names, a)), true);
        // The new text is five characters long, and stepping past it keeps find from meeting the
        // same '\n' again for ever: "a\nb" becomes "a\n    b" and the search goes on at b.
        for (size_t at = 0; (at = summary.find('\n', at)) != std::string::npos; at += 5)
            summary.replace(at, 1, "\n    ");
        std::fprintf(out, "  %s%s\n    %s\n", place.c_str(), ToNarrow(eventName(s.slot)).c_str(),
                     summary.c_str());
    }
    if (!shown) std::fprintf(out, "  (none)\n");
}

}  // namespace cli
