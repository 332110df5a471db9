// libcurl, loaded the first time a transfer needs it. The program starts
// without the network and TLS libraries libcurl brings along (a few megabytes
// of memory and a share of the start-up time); only an update check or a
// download pays for them.
#pragma once

#include <curl/curl.h>

#include <string>

struct CurlLibrary {
    CURL* (*easyInit)();
    CURLcode (*easySetopt)(CURL*, CURLoption, ...);
    CURLcode (*easyPerform)(CURL*);
    const char* (*easyStrerror)(CURLcode);
    void (*easyCleanup)(CURL*);
};

// Loads libcurl from `name` (a soname or a path), fills `functions` and does
// its global set-up. False with the loader's reason in `error`.
bool OpenCurlLibrary(const char* name, CurlLibrary& functions, std::string& error);

// The library the program was built for, with its global set-up done, loaded on the first call; nullptr
// when it cannot be loaded, with the loader's reason in `error`. The answer of
// the first call stands for the life of the process.
const CurlLibrary* LoadCurl(std::string& error);
