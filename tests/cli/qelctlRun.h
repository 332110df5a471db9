// Running the built qelctl from a test: its exit status and what it wrote.
#pragma once

#include <string>
#include <vector>

namespace test {

struct RunResult {
    int status = -1;  // exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs qelctl with these arguments in `directory`, stdin from /dev/null.
RunResult RunQelctl(const std::vector<std::string>& arguments, const std::string& directory);

}  // namespace test
