// The English texts of every action code: events, commands, motor, light and
// sound actions, light effects, parameter labels and values, and the one-line
// summary of an action. Each function maps a code to a new wide string; codes
// outside a table give the table's fallback text (or the empty string where a
// table has none).
#pragma once

#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "base/text.h"
#include "model/actionTable.h"

std::wstring eventName(int eventIndex);  // "Invalid Event" outside 0..13, 15..22

std::wstring commandName(int command);  // "Unknown Command" outside 0..9
std::wstring commandDescription(int command);

std::wstring motorOutputName(int output);  // "Invalid Motor Output" outside 0..2
std::wstring motorName(int motor);         // "A", "B"; "Invalid Motor"

std::wstring motorActionName(int motorAction);  // "Unknown Motor Action" outside 0..16
std::wstring motorActionDescription(int motorAction);

std::wstring lightActionName(int lightAction);  // "Invalid Light Action" outside 0..2
std::wstring lightActionDescription(int lightAction);

std::wstring lightEffectName(int effect);  // "Invalid Light Effect" outside 0..35
std::wstring lightEffectDescription(int effect);

std::wstring soundActionName(int soundAction);         // "Unknown" outside 0..13
std::wstring soundActionDescription(int soundAction);  // "Unknown sound effect."

// Label of a parameter kind: empty for kind 0, "Unknown Parameter" above the last kind.
std::wstring parameterLabel(int kind);

// The control the action editor builds for a parameter kind.
enum class ParameterControl {
    NoControl,    // kind 0 and unknown kinds
    Choice,       // value = index into texts
    Slider,       // value in minimum..maximum
    SpinControl,  // value in minimum..maximum
    CheckList,    // value = bit mask, item i = bit i of texts
};

struct ParameterValues {
    ParameterControl control = ParameterControl::NoControl;
    std::vector<std::wstring> texts;  // choice and check list entries in index order
    // Range of the stored value: the slider or spin range; 0..count-1 for a
    // choice; 0..2^count-1 for a check list.
    int minimum = 0;
    int maximum = 0;
};

ParameterValues parameterValues(int kind);
ParameterControl parameterControl(int kind);

// The activation word's lists ("Activation:" and "Duration:" in the editor);
// empty outside 0..3 and 0..15.
std::wstring activationName(int activation);
std::wstring activationDurationName(int durationIndex);
std::vector<std::wstring> activationNames();          // 4 entries
std::vector<std::wstring> activationDurationNames();  // 16 entries

// The file information a summary needs: one entry per file record of a
// configuration, in record order; id 255 marks an empty record.
struct FileNameEntry {
    int id = 255;
    std::wstring name;
};

// Adapts any sequence of file records that have an `id` and a fixed-width
// zero-padded byte array `name`, e.g. FileNames(config.files).
template <class Records>
std::vector<FileNameEntry> FileNames(const Records& records) {
    std::vector<FileNameEntry> names;
    for (const auto& record : records)
        names.push_back({static_cast<int>(record.id),
                         ToWide(FieldText(reinterpret_cast<const uint8_t*>(std::data(record.name)),
                                          std::size(record.name)))});
    return names;
}

// The summary of one action: one line per part, "No Action" when empty. File
// ids are named from `files`; an id no record holds (or 255) reads "invalid".
std::wstring actionSummary(std::span<const FileNameEntry> files, const Action& action);
