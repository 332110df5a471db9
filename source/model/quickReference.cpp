/*
 * Turns a configuration into an XML listing of its remote actions. The document function resolves
 * the file names once, then walks the two remote kinds and, within each, the channel rows; a row
 * with actions of that kind goes to WriteBlock. That function fetches the action of each event,
 * asks the vocabulary for its summary, escapes it and converts it to narrow text. The result is
 * built in memory, and a separate function words the outcome of writing it.
 */
#include "model/quickReference.h"

#include <array>
#include <cstdio>

#include "base/text.h"
#include "model/vocabulary.h"
#include "model/zoltConfig.h"

namespace {

constexpr const char* LineEnd = "\r\n";

// Event indices of each remote kind in the order of the remote's layout.
constexpr std::array<int, 7> SpeedEventOrder{3, 4, 1, 6, 5, 2, 0};
constexpr std::array<int, 7> JoystickEventOrder{7, 8, 9, 10, 11, 12, 13};

// Summary text as XML character data. Line feeds and tabs stay; a carriage
// return is kept as a character reference so that readers do not fold it
// away; other control characters cannot appear in XML and become U+FFFD.
std::wstring EscapeText(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
            case L'&':
                out += L"&amp;";
                break;
            case L'<':
                out += L"&lt;";
                break;
            case L'>':
                out += L"&gt;";
                break;
            case L'\r':
                out += L"&#13;";
                break;
            case L'\n':
            case L'\t':
                out += c;
                break;
            default:
                // The markup characters and the carriage return were handled above, so the
                // replacement hits just the remaining controls, such as 0x07, and the two
                // noncharacters 0xFFFE and 0xFFFF.
                out += (c < 0x20 || c == 0xFFFE || c == 0xFFFF) ? L'\uFFFD' : c;
                break;
        }
    }
    return out;
}

void WriteBlock(std::string& doc, const ZoltConfig& config, const std::vector<FileNameEntry>& files,
                int remoteKind, int row) {
    char line[64];
    // The longest tag takes 38 characters besides the number, so 64 bytes have room for any int.
    // Row 0 is written as channel='1'.
    std::snprintf(line, sizeof line,
                  remoteKind == 0 ? "<actions remote='speed' channel='%d'>"
                                  : "<actions remote='joystick' channel='%d'>",
                  row + 1);
    doc += line;
    doc += LineEnd;
    for (int event : remoteKind == 0 ? SpeedEventOrder : JoystickEventOrder) {
        // The event index doubles as the slot in the action table, so the order arrays set just
        // the sequence of the entries, not which action is read.
        const Action& action = config.actions.at(row, event);
        if (action.isEmpty()) continue;
        std::snprintf(line, sizeof line, "<action event='%d'>", event);
        doc += line;
        doc += LineEnd;
        doc += ToNarrow(EscapeText(actionSummary(files, action)));
        doc += LineEnd;
        doc += "</action>";
        doc += LineEnd;
    }
    doc += "</actions>";
    doc += LineEnd;
}

}  // namespace

std::string QuickReferenceDocument(const ZoltConfig& config) {
    const std::vector<FileNameEntry> files = FileNames(config.files);
    std::string doc;
    doc += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
    doc += LineEnd;
    doc += "<qelQuickReference>";
    doc += LineEnd;
    for (int remoteKind = 0; remoteKind < 2; ++remoteKind)
        for (int row = 0; row < ActionRows; ++row)
            if (config.actions.hasRemoteActions(remoteKind, row))
                WriteBlock(doc, config, files, remoteKind, row);
    doc += "</qelQuickReference>";
    doc += LineEnd;
    return doc;
}

std::wstring QuickReferenceStatusMessage(QuickReferenceStatus status) {
    switch (status) {
        case QuickReferenceStatus::Written:
            return {};
        case QuickReferenceStatus::CannotCreate:
            return L"The file could not be opened for writing.";
        case QuickReferenceStatus::WriteFailed:
            return L"The file could not be written.";
    }
    return {};
}
