// The readable form of a configuration for show and inspect.
#pragma once

#include <cstdio>
#include <string>

class ZoltConfig;

namespace cli {

// Text from a device or a file made safe for a terminal: control characters
// (which could move the cursor or retitle the window) become '?'; line
// breaks stay when keepLines.
std::string Printable(const std::string& text, bool keepLines = false);

// A product code as the user types it to --model: "0x2701".
std::string ProductCodeText(int code);

// Settings, motors, the first entryCount files and every non-empty action slot.
void PrintConfiguration(std::FILE* out, const ZoltConfig& config, int entryCount);

}  // namespace cli
