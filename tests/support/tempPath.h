// Scratch file names for tests.
#pragma once

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

namespace test {

// A path in the test temporary folder that no other test process uses at the
// same time: ctest runs the cases of one fixture side by side, each in a
// process of its own.
inline std::string TempPath(const std::string& name) {
    return testing::TempDir() + "qel-" + std::to_string(::getpid()) + "-" + name;
}

}  // namespace test
