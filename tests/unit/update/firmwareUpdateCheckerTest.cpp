/*
 * Runs FirmwareUpdateChecker against a local HTTPS server that serves the appcast and the image,
 * and compares status, messages, files and the requests the server saw. CheckForUpdate has to come
 * before DownloadUpdate, which acts on the status and address found by the check. UpdateSettings
 * is shared by the whole process, so whatever sets the CA file, the address or the limits also has
 * to reset them. The last test carries a downloaded image on into a simulated Zolt and restarts
 * it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "device/commandChannel.h"
#include "device/firmware.h"
#include "device/zolt.h"
#include "simulator/simFirmware.h"
#include "support/httpsServer.h"
#include "support/scratchDirectory.h"
#include "support/simFixture.h"
#include "update/firmwareUpdateChecker.h"
#include "update/updateSettings.h"

namespace {

namespace fs = std::filesystem;

// Builds one appcast entry. The numbers are passed as text so that a test can also use spellings
// such as "a216" or "1G"; they go into the XML without escaping.
std::string item(const std::string& product, const std::string& major, const std::string& minor,
                 const std::string& build, const std::string& url = "https://example.invalid/fw.img") {
    return "<item><title>Firmware</title><description>Fixes</description><link>https://example.invalid/</link><enclosure url=\"" +
           url + "\" product=\"" + product + "\" majorVersion=\"" + major + "\" minorVersion=\"" + minor +
           "\" buildNumber=\"" + build + "\" length=\"1\"/></item>";
}

// Wraps entries into a whole document. A test can replace the tail to put broken XML behind valid
// entries.
std::string appcast(const std::string& items, const std::string& tail = "</channel></rss>") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>Qel firmware</title>" +
           items + tail;
}

// Reads in binary mode, so the result can be compared byte for byte. A file that cannot be opened
// gives an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class UpdateCheckTest : public testing::Test {
  protected:
    // The server is a member and so already exists when this body runs, which is why its address
    // can be asked for here.
    UpdateCheckTest() {
        UpdateSettings::SetCaFile(test::HttpsServer::caFile());
        UpdateSettings::SetFirmwareAppcastUrl(server.url("/firmwarecast.xml"));
    }
    // The settings outlive the fixture, so they are reset here; otherwise the short limits of one
    // test would make later ones fail.
    ~UpdateCheckTest() override {
        UpdateSettings::SetCaFile("");
        UpdateSettings::SetFirmwareAppcastUrl("");
        UpdateSettings::Limits() = {};
    }
    // Checked here and not in the constructor because a fatal assertion needs a function returning
    // void, and a failure in SetUp keeps the test body from running.
    void SetUp() override { ASSERT_EQ(server.error(), ""); }

    // A checker for a Zolt 16 MB at 3.09 build 0102.
    FirmwareUpdateChecker checker(int major = 3, int minor = 0x09, int build = 0x0102) {
        FirmwareUpdateChecker c(0xA216, major, minor);
        // The build is not a constructor argument, so it has to be set before the check, which
        // needs it to rank two images of equal version.
        c.currentBuild = static_cast<unsigned>(build);
        c.downloadPath = (dir / "fwtmp.img").string();
        return c;
    }

    test::HttpsServer server;
    test::ScratchDirectory scratch;  // the downloads of one test
    // Must stay declared after scratch, whose path it copies.
    fs::path dir = scratch.path();
};

// One document and the result expected from it. Status 1 stands for a newer version, 2 for the
// same, 3 for an older one and 0 for nothing usable.
struct AppcastCase {
    const char* label;
    std::string document;
    bool serviceMode;
    int status;
    unsigned major, minor, build;
    std::string url;
    std::wstring message;
};

class AppcastTest : public UpdateCheckTest, public testing::WithParamInterface<AppcastCase> {};

TEST_P(AppcastTest, ComparesTheFirstMatchingEntry) {
    const AppcastCase& c = GetParam();
    server.serve("firmwarecast.xml", c.document);
    FirmwareUpdateChecker check = checker();
    check.serviceMode = c.serviceMode;

    // The status is both returned and kept in the checker, where DownloadUpdate and Message() find
    // it later, so both are compared.
    EXPECT_EQ(check.CheckForUpdate(), c.status);
    EXPECT_EQ(check.status, c.status);
    EXPECT_EQ(check.latestMajor, c.major);
    EXPECT_EQ(check.latestMinor, c.minor);
    EXPECT_EQ(check.latestBuild, c.build);
    EXPECT_EQ(check.downloadUrl, c.url);
    EXPECT_EQ(check.Message(), c.message);
    // Exactly one request may be made: a check reads the appcast and does not touch the image.
    EXPECT_EQ(server.requests(), std::vector<std::string>{"GET /firmwarecast.xml HTTP/1.1"});
}

// The text for status 0. It is the same in service mode, since without an entry there is nothing
// to recommend.
const std::wstring NoUpdates =
    L"There are no new firmware updates available for your zolt.\nThis zolt has firmware version (v.3.09 build 0102).";

// Version and build are compared together: 3.09 build 0101 is older than 3.09 build 0102. Service
// mode changes only the message, not status 2 for an equal version. A version of 0.00 counts as no
// update although its build and address are kept. In the last case "a216" matches regardless of
// letter case, and minor "1G" reads as 0x10, which is newer than 0x09.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppcastTest,
    testing::Values(
        AppcastCase{"Newer", appcast(item("A216", "3", "0A", "0200", "https://h/a.img")), false, 1, 3, 0x0A,
                    0x200, "https://h/a.img",
                    L"A new version of firmware (v.3.0A build 0200) is available for your zolt.\n"
                    L"This zolt has version (v.3.09 build 0102) of firmware."},
        AppcastCase{"Same", appcast(item("A216", "3", "09", "0102", "https://h/s.img")), false, 2, 3, 9,
                    0x102, "https://h/s.img",
                    L"Your zolt has the latest version of firmware (v.3.09 build 0102)."},
        AppcastCase{"OlderBuild", appcast(item("A216", "3", "09", "0101", "https://h/o.img")), false, 3, 3, 9,
                    0x101, "https://h/o.img",
                    L"An older version of firmware (v.3.09 build 0101) is available for your zolt.\n"
                    L"This zolt has version (v.3.09 build 0102) of firmware."},
        AppcastCase{"ServiceModeSame", appcast(item("A216", "3", "09", "0102", "https://h/s.img")), true, 2,
                    3, 9, 0x102, "https://h/s.img",
                    L"A new version of firmware (v.3.09 build 0102) is available for your zolt.\n"
                    L"This zolt is currently in service mode. Installing new firmware is recommended."},
        AppcastCase{"ZeroVersionIsNothing", appcast(item("A216", "0", "00", "0777", "https://h/z.img")),
                    false, 0, 0, 0, 0x777, "https://h/z.img", NoUpdates},
        AppcastCase{"ServiceModeNoEntry", appcast(item("2208", "9", "00", "0001")), true, 0, 0, 0, 0, "",
                    NoUpdates},
        AppcastCase{"NoEntryForProduct", appcast(item("2208", "9", "00", "0001")), false, 0, 0, 0, 0, "",
                    NoUpdates},
        AppcastCase{"FirstOfTwoMatches",
                    appcast(item("A216", "3", "0A", "0001", "https://h/1.img") +
                            item("A216", "4", "00", "0001", "https://h/2.img")),
                    false, 1, 3, 0x0A, 1, "https://h/1.img",
                    L"A new version of firmware (v.3.0A build 0001) is available for your zolt.\n"
                    L"This zolt has version (v.3.09 build 0102) of firmware."},
        // The parser stops after the match: the broken rest is never read.
        AppcastCase{"StopsAfterTheMatch",
                    appcast(item("2208", "7", "00", "0001", "https://h/other.img") +
                                item("a216", "3", "1G", "0003", "https://h/mine.img") +
                                item("2208", "8", "00", "0001", "https://h/later.img"),
                            "<item><unclosed></channel>"),
                    false, 1, 3, 0x10, 3, "https://h/mine.img",
                    L"A new version of firmware (v.3.10 build 0003) is available for your zolt.\n"
                    L"This zolt has version (v.3.09 build 0102) of firmware."}),
    [](const testing::TestParamInfo<AppcastCase>& info) { return std::string(info.param.label); });

// A character that is no hex digit counts as a zero digit and still takes a place: "1G" is 1 * 16
// + 0 = 0x10, and " 1" is 0 * 16 + 1 = 1. Nothing is rejected, and empty text gives 0.
TEST(AppcastNumbers, EveryCharacterIsOneHexDigit) {
    EXPECT_EQ(FirmwareUpdate::ParseHex("0A"), 0x0Au);
    EXPECT_EQ(FirmwareUpdate::ParseHex("a216"), 0xA216u);
    EXPECT_EQ(FirmwareUpdate::ParseHex("1G"), 0x10u);
    EXPECT_EQ(FirmwareUpdate::ParseHex(" 1"), 0x01u);
    EXPECT_EQ(FirmwareUpdate::ParseHex(""), 0u);
}

// Only the start of the error output is compared, because the rest depends on the XML parser or on
// libcurl.
struct FailureCase {
    const char* label;
    std::string document;
    std::string stderrStart;
};

class AppcastFailureTest : public UpdateCheckTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(AppcastFailureTest, EndsWithAnErrorStatus) {
    const FailureCase& c = GetParam();
    server.serve("firmwarecast.xml", c.document);
    FirmwareUpdateChecker check = checker();

    testing::internal::CaptureStderr();
    EXPECT_EQ(check.CheckForUpdate(), -1);
    std::string err = testing::internal::GetCapturedStderr();
    // rfind with position 0 can match only at the very start, so this means "begins with".
    EXPECT_EQ(err.rfind(c.stderrStart, 0), 0u) << err;
    EXPECT_EQ(err.back(), '\n');
    EXPECT_EQ(check.Message(),
              L"Unable to communicate with the update server to check for a new firmware update.");
    EXPECT_EQ(check.downloadUrl, "");
    // The response buffer is shared by all checkers. If a failed check left text in it, that text
    // could end up in front of the next document.
    EXPECT_TRUE(FirmwareUpdate::AppcastResponse.empty());
}

// The document is well-formed and ends with a matching newer entry. If the nesting were accepted,
// the check would return 1 instead of -1.
std::string nested(int depth) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) open += "<n>", close += "</n>";
    return appcast("<item>" + open + close + "</item>" + item("A216", "3", "0A", "1"));
}

// Each entity from b to k repeats the one before it ten times, so &k; stands for 10^10 copies of
// a. The parser has to give up long before that expansion is done.
std::string laughs() {
    std::string doc =
        "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
    std::string previous = "a";
    for (char e = 'b'; e <= 'k'; ++e) {
        std::string name(1, e);
        doc += "<!ENTITY " + name + " \"";
        for (int i = 0; i < 10; ++i) doc += "&" + previous + ";";
        doc += "\">";
        previous = name;
    }
    return doc + "]><rss><channel><item><title>&k;</title>" + item("A216", "3", "0A", "1") +
           "</item></channel></rss>";
}

// The first document also holds a valid matching entry after the broken tag, which must not be
// used. The nesting is balanced, so it ends as an aborted parse and not as a syntax error. The six
// megabytes of blanks fail during the transfer already, hence the libcurl message in place of a
// parser one.
INSTANTIATE_TEST_SUITE_P(
    Documents, AppcastFailureTest,
    testing::Values(FailureCase{"Malformed",
                                appcast("<item><title>x</titel></item>" + item("A216", "3", "0A", "1")),
                                "XML parser error: "},
                    FailureCase{"MismatchedTags", "<rss><channel><item></channel></item></rss>",
                                "XML parser error: mismatched tag"},
                    FailureCase{"NotXml", "{\"firmware\": 1}", "XML parser error: "},
                    FailureCase{"HostileNesting", nested(100000), "XML parser error: parsing aborted"},
                    FailureCase{"EntityExpansion", laughs(), "XML parser error: "},
                    FailureCase{"ManyMegabytes", appcast(std::string(6 * 1024 * 1024, ' ')),
                                "CheckForUpdate: curl_easy_perform() failed: "}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.label); });

TEST_F(UpdateCheckTest, TransferFailuresEndWithAnErrorStatus) {
    // A good appcast is in place, so each failure below comes from the address used and not from
    // the document.
    server.serve("firmwarecast.xml", appcast(item("A216", "3", "0A", "1")));
    // Short limits let the stalled transfer end after about a second.
    UpdateSettings::Limits().stallSeconds = 1;
    UpdateSettings::Limits().appcastTimeoutMs = 1500;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {server.url("/missing.xml"), "HTTP response code said error"},
        {server.url("/stall/firmwarecast.xml"), "Timeout was reached"},
        {"http://127.0.0.1:1/firmwarecast.xml", "Unsupported protocol"},
        {"file:///etc/passwd", "Unsupported protocol"},
    };
    for (const auto& [url, error] : cases) {
        FirmwareUpdateChecker check = checker();
        // Set on the checker itself, this replaces the address it took from the settings. The last
        // two addresses are refused for their scheme.
        check.appcastUrl = url;
        testing::internal::CaptureStderr();
        EXPECT_EQ(check.CheckForUpdate(), -1) << url;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "CheckForUpdate: curl_easy_perform() failed: " + error + "\n");
    }
}

TEST(UpdateCheckTls, ServerThatIsNotTrustedIsRefused) {
    // The CA file is the one the successful tests use, so the refusal is due to the server's
    // identity and not to a missing list of authorities.
    UpdateSettings::SetCaFile(test::HttpsServer::caFile());
    for (auto identity : {test::HttpsServer::Identity::Untrusted, test::HttpsServer::Identity::WrongHost}) {
        test::HttpsServer untrusted(identity);
        ASSERT_EQ(untrusted.error(), "");
        untrusted.serve("firmwarecast.xml", appcast(item("A216", "3", "0A", "1")));
        FirmwareUpdateChecker check(0xA216, 3, 9);
        check.appcastUrl = untrusted.url("/firmwarecast.xml");
        testing::internal::CaptureStderr();
        EXPECT_EQ(check.CheckForUpdate(), -1);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind("CheckForUpdate: curl_easy_perform() failed: ", 0), 0u) << err;
        EXPECT_TRUE(untrusted.requests().empty()) << "no request may travel before the server is verified";
    }
    // This test has no fixture to reset the shared setting. The checks in the loop that could fail
    // do not skip this line, except for the one on the server's start.
    UpdateSettings::SetCaFile("");
}

TEST(UpdateSettingsTest, AppcastUrlHasADefaultAndRunTimeOverrides) {
    std::string standard = UpdateSettings::DefaultFirmwareAppcastUrl();
    EXPECT_EQ(standard.rfind("https://", 0), 0u);
    EXPECT_TRUE(standard.ends_with("/updates/firmwarecast.xml")) << standard;
    // Holds only if QEL_FIRMWARE_APPCAST_URL is not set in the environment the tests are started
    // from.
    EXPECT_EQ(UpdateSettings::FirmwareAppcastUrl(), standard);
    ::setenv("QEL_FIRMWARE_APPCAST_URL", "https://env.example/cast.xml", 1);
    EXPECT_EQ(UpdateSettings::FirmwareAppcastUrl(), "https://env.example/cast.xml");
    UpdateSettings::SetFirmwareAppcastUrl("https://cli.example/cast.xml");
    // The address set at run time wins over the environment variable, which wins over the default.
    // The checker takes it when it is constructed, so a later change does not need to reach it
    // here.
    EXPECT_EQ(FirmwareUpdateChecker(0xA216, 3, 9).appcastUrl, "https://cli.example/cast.xml");
    // An empty text removes the override. The variable has to go as well before the default shows
    // again.
    UpdateSettings::SetFirmwareAppcastUrl("");
    ::unsetenv("QEL_FIRMWARE_APPCAST_URL");
    EXPECT_EQ(UpdateSettings::FirmwareAppcastUrl(), standard);

    FirmwareUpdateChecker check(0xA216, 3, 9);
    EXPECT_EQ(check.downloadPath, "");  // chosen by the download
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.latestMajor + check.latestMinor + check.latestBuild, 0u);
    EXPECT_FALSE(check.forceDownload);
}

// --- Download ---

class DownloadTest : public UpdateCheckTest {
  protected:
    // Serves an image and an appcast entry at the given version that points to it.
    FirmwareUpdateChecker checked(const std::string& minor, const std::string& imagePath = "/fw.img") {
        // The build stays 0102, so the minor version alone decides the status: "0A" gives 1, "09"
        // gives 2 and "08" gives 3.
        server.serve("fw.img", image);
        server.serve("firmwarecast.xml", appcast(item("A216", "3", minor, "0102", server.url(imagePath))));
        FirmwareUpdateChecker check = checker();
        // The result is not checked here; the tests read it from the checker's status.
        check.CheckForUpdate();
        return check;
    }
    size_t imageRequests() const {
        size_t count = 0;
        // Counts every path that contains "fw.img", including those under /cut and /stall. The
        // appcast's own name does not contain it.
        for (const std::string& line : server.requests()) count += line.find("fw.img") != std::string::npos;
        return count;
    }
    // The order of a directory listing is unspecified, so the result suits comparisons with at
    // most one name.
    std::vector<fs::path> files() const {
        std::vector<fs::path> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
        return names;
    }
    // The zero bytes would expose code that treats the image as a C string, and the text behind
    // them shows that the end arrived: 70012 bytes in all.
    std::string image = std::string(70000, '\0') + "end of image";
};

TEST_F(DownloadTest, WritesTheServedBytes) {
    FirmwareUpdateChecker check = checked("0A");
    ASSERT_EQ(check.status, 1);
    EXPECT_EQ(check.DownloadUpdate(), 0);
    EXPECT_EQ(readFile(check.downloadPath), image);
    EXPECT_EQ(imageRequests(), 1u);
    // The image is the only file left, so no temporary file stays beside it.
    EXPECT_EQ(files(), std::vector<fs::path>{"fwtmp.img"});
}

TEST_F(DownloadTest, WithoutAPathTheImageGoesIntoAPrivateFolderThatGoesWithTheChecker) {
    // What another user could have put at the fixed name in the temporary
    // directory is neither in the way nor written through.
    const char* previous = std::getenv("TMPDIR");
    // Copied because the pointer from getenv may no longer be valid once setenv has changed the
    // variable.
    const std::string kept = previous ? previous : "";
    ::setenv("TMPDIR", dir.c_str(), 1);
    // A folder under the image's usual name stands in the way; a download straight to that name in
    // the temporary directory would fail.
    fs::create_directory(dir / "fwtmp.img");
    fs::path folder;
    {
        FirmwareUpdateChecker check = checked("0A");
        // The fixture's checker has a path, and only an empty one makes the download choose a
        // folder itself.
        check.downloadPath.clear();
        EXPECT_EQ(check.DownloadUpdate(), 0);
        folder = fs::path(check.downloadPath).parent_path();
        EXPECT_EQ(fs::path(check.downloadPath).filename(), "fwtmp.img");
        EXPECT_EQ(folder.parent_path(), dir);
        EXPECT_EQ(folder.filename().string().rfind("qel-firmware-", 0), 0u) << folder;
        // Exactly read, write and search for the owner, and nothing for group or others.
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_EQ(readFile(check.downloadPath), image);
        // A second checker gets a folder of its own.
        FirmwareUpdateChecker second = checked("0A");
        second.downloadPath.clear();
        EXPECT_EQ(second.DownloadUpdate(), 0);
        EXPECT_NE(fs::path(second.downloadPath).parent_path(), folder);
    }
    // Done after the block, when both checkers are gone. A variable that was not set before has to
    // be removed, not set to empty.
    if (previous)
        ::setenv("TMPDIR", kept.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    // The folder was removed together with its checker, while the one planted at the fixed name is
    // still there and still empty.
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::is_directory(dir / "fwtmp.img"));
    EXPECT_TRUE(fs::is_empty(dir / "fwtmp.img"));
    EXPECT_EQ(files(), std::vector<fs::path>{"fwtmp.img"});
}

TEST_F(DownloadTest, NothingToDownloadMakesNoConnection) {
    // Declared as a string so that the comparison with "09" below compares text and not pointers.
    for (const std::string minor : {"09", "08"}) {  // status 2, then 3
        FirmwareUpdateChecker check = checked(minor);
        ASSERT_EQ(check.status, minor == "09" ? 2 : 3);
        // A return of 1 means there was nothing to download, as opposed to 0 for success and -1
        // for a failure.
        EXPECT_EQ(check.DownloadUpdate(), 1);
    }
    FirmwareUpdateChecker none = checker();
    EXPECT_EQ(none.DownloadUpdate(), 1);  // never checked
    // Forcing overrides the comparison of versions, but without a found entry there is still
    // nothing to fetch.
    none.forceDownload = true;
    EXPECT_EQ(none.DownloadUpdate(), 1);  // no entry, no URL
    EXPECT_EQ(imageRequests(), 0u);
    EXPECT_FALSE(fs::exists(dir / "fwtmp.img"));

    // Here an older entry with an address exists, so forcing does download it. The server's
    // request count goes on from the zero checked above.
    FirmwareUpdateChecker forced = checked("08");
    forced.forceDownload = true;
    EXPECT_EQ(forced.DownloadUpdate(), 0);
    EXPECT_EQ(imageRequests(), 1u);
}

// An entry without an address is a failed download, not "nothing to do": the
// user asked for it. Nor does it borrow the address of an earlier item.
TEST_F(DownloadTest, EntryWithoutUrlIsAFailedDownload) {
    server.serve("fw.img", image);
    // Written out because item() always adds a url attribute.
    const std::string noUrl =
        "<item><enclosure product=\"A216\" majorVersion=\"3\" minorVersion=\"0A\" buildNumber=\"0200\"/></item>";
    const std::string casts[] = {
        appcast(noUrl),
        appcast(item("2208", "3", "0B", "0001", server.url("/fw.img")) + noUrl),
    };
    for (const std::string& cast : casts) {
        server.serve("firmwarecast.xml", cast);
        FirmwareUpdateChecker check = checker();
        // The entry still counts as a newer version, and that separates this case from a check
        // that found nothing: the download then returns -1 and not 1.
        ASSERT_EQ(check.CheckForUpdate(), 1);
        EXPECT_EQ(check.downloadUrl, "");
        check.forceDownload = true;
        testing::internal::CaptureStderr();
        EXPECT_EQ(check.DownloadUpdate(), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "DownloadUpdate: the firmware entry has no download URL\n");
    }
    EXPECT_EQ(imageRequests(), 0u);
    EXPECT_FALSE(fs::exists(dir / "fwtmp.img"));
}

TEST_F(DownloadTest, FailedDownloadLeavesThePreviousImage) {
    // The temporary stream is closed at the end of the statement, so the old image is complete
    // before any download begins.
    std::ofstream(dir / "fwtmp.img") << "previous";
    UpdateSettings::Limits().stallSeconds = 1;
    UpdateSettings::Limits().downloadTimeoutMs = 1500;
    // The three ways to fail: the connection ends too early, the data stops coming, and the server
    // has no such file.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/cut/fw.img", "Transferred a partial file"},
        {"/stall/fw.img", "Timeout was reached"},
        {"/nothing.img", "HTTP response code said error"},
    };
    for (const auto& [path, error] : cases) {
        FirmwareUpdateChecker check = checked("0A", path);
        ASSERT_EQ(check.status, 1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(check.DownloadUpdate(), -1) << path;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "DownloadUpdate: curl_easy_perform() failed: " + error + "\n");
        // The old image survives and is the only file, so the new data may take its name only once
        // it is complete, and the partial data must be removed.
        EXPECT_EQ(readFile(dir / "fwtmp.img"), "previous");
        EXPECT_EQ(files(), std::vector<fs::path>{"fwtmp.img"});
    }
}

TEST_F(DownloadTest, OversizedImageIsRefused) {
    // Far below the 70012 bytes of the served image.
    UpdateSettings::Limits().maxImageBytes = 4096;
    FirmwareUpdateChecker check = checked("0A");
    testing::internal::CaptureStderr();
    EXPECT_EQ(check.DownloadUpdate(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("DownloadUpdate: curl_easy_perform() failed: ", 0),
              0u);
    // Neither an image nor a partial file may remain.
    EXPECT_TRUE(files().empty());
}

TEST_F(DownloadTest, PlantedLinkIsReplacedNotFollowed) {
    std::ofstream(dir / "victim") << "keep me";
    // The link sits where the image will go. Opening that path for writing would follow it and
    // overwrite the file behind it.
    fs::create_symlink(dir / "victim", dir / "fwtmp.img");
    FirmwareUpdateChecker check = checked("0A");
    ASSERT_EQ(check.DownloadUpdate(), 0);
    EXPECT_EQ(readFile(dir / "victim"), "keep me");
    EXPECT_FALSE(fs::is_symlink(dir / "fwtmp.img"));
    EXPECT_EQ(readFile(dir / "fwtmp.img"), image);
}

TEST_F(DownloadTest, UnwritableDirectoryFailsBeforeConnecting) {
    FirmwareUpdateChecker check = checked("0A");
    // Changed after the check, so that the check succeeds and only the download meets the missing
    // folder.
    check.downloadPath = (dir / "no such directory" / "fwtmp.img").string();
    testing::internal::CaptureStderr();
    EXPECT_EQ(check.DownloadUpdate(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "DownloadUpdate: opening a temporary file to store the firmware image failed\n");
    // The temporary file is opened before the request, so a transfer that could not be stored is
    // never started.
    EXPECT_EQ(imageRequests(), 0u);
}

// The whole way: the appcast names an image, it is downloaded, loaded into the
// simulated Zolt, and after the restart the Zolt reports the new version.
class UpdateToDeviceTest : public test::SimTest {
  protected:
    UpdateToDeviceTest() {
        UpdateSettings::SetCaFile(test::HttpsServer::caFile());
        // The installed function refers to the bus and to this fixture. The earlier sleeper is
        // kept so that the destructor can put it back before either of them goes.
        previous = SetSleeper(sim::ClockedSleeper(bus, [this](unsigned ms) { sleeper.waits.push_back(ms); }));
    }
    ~UpdateToDeviceTest() override {
        SetSleeper(previous);
        UpdateSettings::SetCaFile("");
    }
    std::function<void(unsigned)> previous;
    test::HttpsServer server;
};

TEST_F(UpdateToDeviceTest, DownloadedImageIsInstalled) {
    ASSERT_EQ(server.error(), "");
    std::vector<uint8_t> payload(5000);
    // Because 31 is odd, the low byte runs through all 256 values before it repeats, so lost or
    // misplaced blocks are likely to show.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 31 + 7);
    // The image carries the same version as the entry below, which is what the restarted Zolt has
    // to report.
    std::vector<uint8_t> image = sim::MakeFirmwareImage({3, 0x0A, 0x0200}, payload);
    server.serve("fw.img", std::string(image.begin(), image.end()));
    server.serve("firmwarecast.xml", appcast(item("A216", "3", "0A", "0200", server.url("/fw.img"))));

    bus.addDevice();
    ASSERT_EQ(DiscoverDevices(), 1);
    Zolt zolt;
    zolt.deviceIndex = 0;
    // These two calls fill in the status from which the checker takes product, version and build,
    // so they come before it.
    ASSERT_EQ(QueryVersion(zolt), 0);
    ASSERT_EQ(Identify(zolt), 0);

    FirmwareUpdateChecker check(zolt.status.productCode, zolt.status.firmwareMajor,
                                zolt.status.firmwareMinor);
    check.currentBuild = static_cast<unsigned>(zolt.status.firmwareBuild);
    check.forceDownload = true;
    check.appcastUrl = server.url("/firmwarecast.xml");
    test::ScratchDirectory scratch;
    check.downloadPath = scratch.file("fwtmp.img");
    // A result of 1 also shows that the simulated Zolt starts out with firmware older than 3.0A
    // build 0200.
    ASSERT_EQ(check.CheckForUpdate(), 1);
    ASSERT_EQ(check.DownloadUpdate(), 0);

    EXPECT_EQ(LoadFirmware(zolt, check.downloadPath), Result::Success);
    EXPECT_EQ(RebootZolt(zolt), Result::Success);
    // Waits 100 * 35 = 3500 ms in total through the installed sleeper, giving the Zolt time to
    // restart before it is looked for again.
    for (int i = 0; i < 100; ++i) SleepMs(35);
    ASSERT_EQ(DiscoverDevices(), 1);
    // A new object, so that the version below is read from the restarted device and not left over
    // from before the update.
    Zolt restarted;
    restarted.deviceIndex = 0;
    ASSERT_EQ(QueryVersion(restarted), 0);
    ASSERT_EQ(Identify(restarted), 0);
    EXPECT_EQ(restarted.status.firmwareMinor, 0x0A);
    EXPECT_EQ(restarted.status.firmwareBuild, 0x0200);
}

}  // namespace
