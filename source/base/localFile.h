// Reading a local file the user named, so that only a regular file is ever
// read: a pipe or a device is refused without blocking, never read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The whole content of a regular file of at most maxSize bytes, opened
// without blocking (a pipe or a device is refused, never read). False with a
// message for the user ("it is a folder", "it is larger than ... bytes").
bool ReadRegularFile(const std::string& path, uint64_t maxSize, std::vector<uint8_t>& bytes,
                     std::string& error);
// The same for a file already open; read from its start.
bool ReadRegularFile(int fd, uint64_t maxSize, std::vector<uint8_t>& bytes, std::string& error);
