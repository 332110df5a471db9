/*
 * Checks that libcurl is loaded at run time through a table of function pointers. A library that
 * cannot be opened, or that lacks a needed function, must be refused with a reason naming it. The
 * real one is then loaded and called through the table, without any transfer.
 */
#include <gtest/gtest.h>

#include <string>

#include "update/curlLibrary.h"

namespace {

TEST(CurlLibrary, RefusesWhatIsNotLibcurlAndSaysWhy) {
    struct Case {
        const char* name;
        const char* reasonNames;
    };
    const Case cases[] = {
        {"libqel-no-such-library.so.9", "libqel-no-such-library.so.9"},
        // Loads, but has none of libcurl's functions.
        {"libc.so.6", "libc.so.6 has no curl_global_init"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurlLibrary functions{};
        std::string error;
        EXPECT_FALSE(OpenCurlLibrary(c.name, functions, error));
        EXPECT_NE(error.find(c.reasonNames), std::string::npos) << error;
    }
}

TEST(CurlLibrary, LoadsOnceAndEveryFunctionWorks) {
    std::string error;
    const CurlLibrary* curl = LoadCurl(error);
    ASSERT_NE(curl, nullptr) << error;
    // A second call returns the same table instead of loading again.
    EXPECT_EQ(LoadCurl(error), curl);
    CURL* handle = curl->easyInit();
    ASSERT_NE(handle, nullptr);
    // Setting options makes no connection, so the address need not answer.
    EXPECT_EQ(curl->easySetopt(handle, CURLOPT_URL, "https://localhost/"), CURLE_OK);
    EXPECT_EQ(curl->easySetopt(handle, CURLOPT_TIMEOUT_MS, 1000L), CURLE_OK);
    // An option libcurl does not know is refused, so the call reached it.
    EXPECT_EQ(curl->easySetopt(handle, static_cast<CURLoption>(999999), 0L), CURLE_UNKNOWN_OPTION);
    EXPECT_STREQ(curl->easyStrerror(CURLE_UNKNOWN_OPTION), "An unknown option was passed in to libcurl");
    curl->easyCleanup(handle);
}

}  // namespace
