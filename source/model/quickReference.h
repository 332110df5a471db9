// The quick reference: an XML document listing, per remote kind and channel,
// every remote event of a configuration that has an action, with the action's
// summary text.
#pragma once

#include <string>

class ZoltConfig;

// The document as UTF-8 text: lines end in CR LF; the summaries keep their own
// line breaks as single line feeds.
std::string QuickReferenceDocument(const ZoltConfig& config);

// What became of writing the document (device/configFileStorage.h).
enum class QuickReferenceStatus {
    Written,
    CannotCreate,  // "The file could not be opened for writing."
    WriteFailed,   // writing failed part way; the target is left as it was
};

// The message box text of a failed write; empty for Written.
std::wstring QuickReferenceStatusMessage(QuickReferenceStatus status);
