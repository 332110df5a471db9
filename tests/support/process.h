// Starting helper programs from tests and benchmarks.
#pragma once

#include <string>
#include <vector>

namespace test {

// Runs a program found on PATH, without a shell and with its output
// discarded; true when it exits with status 0.
bool RunProgram(const std::vector<std::string>& arguments);

}  // namespace test
