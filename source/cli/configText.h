// The readable form of a configuration for show and inspect.
#pragma once

#include <cstdio>

class ZoltConfig;

namespace cli {

// Settings, motors, the first entryCount files and every non-empty action slot.
void PrintConfiguration(std::FILE* out, const ZoltConfig& config, int entryCount);

}  // namespace cli
