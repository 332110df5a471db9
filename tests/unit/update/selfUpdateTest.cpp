// The self-update layer: configuration, the user's check and the shutdown path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "update/selfUpdate.h"

namespace {

// Checks the self-update functions through their public calls: the form of the default address,
// the text shown to the user, and when a shutdown request reaches its callback. SelfUpdate keeps
// its address, callbacks and initialised state between calls, so the tests share them. The
// destructor therefore runs after each test, calls Cleanup and clears the address and both
// callbacks, so that no test sees what an earlier one configured.
class SelfUpdateTest : public ::testing::Test {
  protected:
    ~SelfUpdateTest() override {
        SelfUpdate::Cleanup();
        SelfUpdate::SetAppcastUrl("");
        SelfUpdate::SetCanShutdownCallback(nullptr);
        SelfUpdate::SetShutdownRequestCallback(nullptr);
    }
};

TEST_F(SelfUpdateTest, DefaultAppcastIsOnTheUpdateServer) {
    std::string url = SelfUpdate::DefaultAppcastUrl();
    EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
    // The expected ending has 23 characters, 9 for "/updates/" and 14 for the file name, so the
    // number must change with the text.
    EXPECT_EQ(url.substr(url.size() - 23), "/updates/qelappcast.xml");
    EXPECT_EQ(url.find("//updates/"), std::string::npos) << url;
}

TEST_F(SelfUpdateTest, CheckNamesTheServerOfTheConfiguredAppcast) {
    SelfUpdate::SetAppcastUrl("https://mirror.example.org:8443/updates/qelappcast.xml");
    SelfUpdate::Init();
    std::wstring shown;
    int calls = 0;
    SelfUpdate::CheckUpdateWithUi([&](const std::wstring& text) {
        shown = text;
        ++calls;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_NE(shown.find(L"https://mirror.example.org:8443."), std::wstring::npos);
    EXPECT_EQ(shown.find(L"qelappcast.xml"), std::wstring::npos);
    std::string version = QEL_VERSION_STRING;
    EXPECT_NE(shown.find(L"Qel version " + std::wstring(version.begin(), version.end()) + L"."),
              std::wstring::npos);
    EXPECT_NE(shown.find(L"does not download or install"), std::wstring::npos);
}

TEST_F(SelfUpdateTest, CheckWithoutConfigurationFallsBackToTheDefaultServer) {
    std::wstring shown = SelfUpdate::CheckMessage("2.0.1", "");
    EXPECT_NE(shown.find(L"version 2.0.1."), std::wstring::npos);
    std::string def = SelfUpdate::DefaultAppcastUrl();
    std::string server = def.substr(0, def.find("/updates/"));
    EXPECT_NE(shown.find(std::wstring(server.begin(), server.end())), std::wstring::npos);
}

TEST_F(SelfUpdateTest, ShutdownRequestRespectsTheCanShutdownAnswer) {
    // Static, so that the lambda below can count without a capture; it is reset because a static
    // keeps its value if the test is repeated in one process.
    static int requests = 0;
    requests = 0;
    SelfUpdate::SetShutdownRequestCallback([] { ++requests; });
    EXPECT_FALSE(SelfUpdate::RequestShutdown()) << "not initialised";
    SelfUpdate::Init();
    SelfUpdate::SetCanShutdownCallback([] { return 0; });
    EXPECT_FALSE(SelfUpdate::RequestShutdown());
    EXPECT_EQ(requests, 0);
    SelfUpdate::SetCanShutdownCallback([] { return 1; });
    EXPECT_TRUE(SelfUpdate::RequestShutdown());
    EXPECT_EQ(requests, 1);
    SelfUpdate::Cleanup();
    EXPECT_FALSE(SelfUpdate::RequestShutdown()) << "cleaned up";
    EXPECT_EQ(requests, 1);
}

TEST_F(SelfUpdateTest, ProgramsShutdownCallbackEndsTheProcessWithZero) {
    // The block runs in a child process. Exit code 3 is reached only if RequestShutdown returns,
    // so code 0 shows that the callback itself ended the process.
    EXPECT_EXIT(
        {
            SelfUpdate::Init();
            SelfUpdate::SetCanShutdownCallback(SelfUpdate::AlwaysCanShutdown);
            SelfUpdate::SetShutdownRequestCallback(SelfUpdate::ExitForUpdate);
            SelfUpdate::RequestShutdown();
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
