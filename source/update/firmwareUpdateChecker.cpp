/*
 * Checks a server for newer firmware and downloads its image, using libcurl for transfers and
 * expat for the XML appcast. CheckForUpdate fetches the appcast into a shared buffer, ParseAppcast
 * picks the first item with an enclosure for the product, and the checker keeps the version, URL
 * and status found. DownloadUpdate and Message work from that stored state, so the check has to
 * come first. An image is written to a temporary file and renamed into place only when the
 * transfer and the closing of the file succeeded.
 */
#include "update/firmwareUpdateChecker.h"

// The system's expat parses DTDs; this makes its entity-expansion bounds visible.
#ifndef XML_DTD
#define XML_DTD
#endif
#include <expat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <mutex>
#include <tuple>

#include "update/curlLibrary.h"
#include "update/updateSettings.h"

namespace FirmwareUpdate {

// Body of the running appcast transfer, filled by appendResponse and emptied before and after each
// check. It is one buffer for the whole process, so two checks must not run at the same time.
std::string AppcastResponse;

// Each character shifts the value by four bits, and one that is not a hex digit counts as 0: "1F"
// gives 31, "0x12" gives 18 and an empty text gives 0. Where unsigned has 32 bits, only the last
// eight characters count.
unsigned ParseHex(const char* text) {
    unsigned value = 0;
    for (const char* p = text; *p; ++p) {
        unsigned digit = 0;
        if (*p >= '0' && *p <= '9')
            digit = static_cast<unsigned>(*p - '0');
        else if (*p >= 'A' && *p <= 'F')
            digit = static_cast<unsigned>(*p - 'A' + 10);
        else if (*p >= 'a' && *p <= 'f')
            digit = static_cast<unsigned>(*p - 'a' + 10);
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace FirmwareUpdate

namespace {

using namespace FirmwareUpdate;

// One transfer's libcurl handle. Without libcurl (it is loaded on first use)
// or a handle, `handle` is null and `problem` says why.
struct EasyHandle {
    const CurlLibrary* curl = nullptr;
    CURL* handle = nullptr;
    std::string problem;

    EasyHandle() {
        curl = LoadCurl(problem);
        if (!curl) return;
        handle = curl->easyInit();
        if (!handle) problem = "curl_easy_init() failed";
    }
    ~EasyHandle() {
        if (handle) curl->easyCleanup(handle);
    }
    EasyHandle(const EasyHandle&) = delete;
    EasyHandle& operator=(const EasyHandle&) = delete;

    template <typename Value>
    void Set(CURLoption option, Value value) {
        // easySetopt is variadic and converts nothing, so `value` must already have the type the
        // option expects: long for numbers and switches (1L, not 1), curl_off_t for the _LARGE
        // options.
        curl->easySetopt(handle, option, value);
    }
    CURLcode Perform() { return curl->easyPerform(handle); }
    const char* Text(CURLcode code) const { return curl->easyStrerror(code); }
};

// Options every transfer of the update check uses: HTTPS only (redirects
// included), certificate and host name verified, HTTP errors are failures,
// and time and size are bounded.
void setCommonOptions(EasyHandle& curl, const std::string& url, long timeoutMs, size_t maxBytes) {
    const UpdateSettings::TransferLimits& limits = UpdateSettings::Limits();
    curl.Set(CURLOPT_URL, url.c_str());
#if LIBCURL_VERSION_NUM >= 0x075500
    curl.Set(CURLOPT_PROTOCOLS_STR, "https");
    curl.Set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
#else
    curl.Set(CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS));
    curl.Set(CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS));
#endif
    curl.Set(CURLOPT_SSL_VERIFYPEER, 1L);
    curl.Set(CURLOPT_SSL_VERIFYHOST, 2L);
    std::string caFile = UpdateSettings::CaFile();
    // libcurl copies string options, so `caFile` may go out of scope. Without a file named here
    // the transfer uses libcurl's default certificates.
    if (!caFile.empty()) curl.Set(CURLOPT_CAINFO, caFile.c_str());
    curl.Set(CURLOPT_FOLLOWLOCATION, 1L);
    curl.Set(CURLOPT_MAXREDIRS, 5L);
    curl.Set(CURLOPT_FAILONERROR, 1L);
    curl.Set(CURLOPT_NOSIGNAL, 1L);
    curl.Set(CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    // Together with the next option: a transfer slower than 1 byte per second for stallSeconds is
    // aborted, even if the overall timeout has not run out.
    curl.Set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl.Set(CURLOPT_LOW_SPEED_TIME, limits.stallSeconds);
    curl.Set(CURLOPT_TIMEOUT_MS, timeoutMs);
    // This works on the size the server announces; the write callbacks count the bytes that really
    // arrive.
    curl.Set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
}

// Returning anything but the number of bytes handed over makes libcurl abort with a write error.
// The first test keeps the subtraction from wrapping: with a limit of 1000 and 900 bytes held, a
// chunk of 100 is taken and one of 101 refused.
size_t appendResponse(char* data, size_t size, size_t count, void*) {
    size_t bytes = size * count;
    size_t limit = UpdateSettings::Limits().maxAppcastBytes;
    // An oversized appcast is refused: the transfer fails.
    if (AppcastResponse.size() > limit || bytes > limit - AppcastResponse.size()) return 0;
    AppcastResponse.append(data, bytes);
    return bytes;
}

struct DownloadSink {
    std::FILE* file;
    size_t written = 0;
};

size_t writeImage(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<DownloadSink*>(user);
    size_t bytes = size * count;
    // Each chunk is checked before it is added, which keeps `written` within the limit and the
    // subtraction from wrapping. A short fwrite returns fewer bytes than offered and so also fails
    // the transfer.
    if (bytes > UpdateSettings::Limits().maxImageBytes - sink->written) return 0;
    size_t done = std::fwrite(data, 1, bytes, sink->file);
    sink->written += done;
    return done;
}

// Appcast element handlers.
struct AppcastState {
    XML_Parser parser;
    unsigned product;
    int depth = 0;
    int channelDepth = 0;
    int itemDepth = 0;
    int titleDepth = 0;
    int descriptionDepth = 0;
    int linkDepth = 0;
    // Set by an enclosure for the wanted product; parsing stops when its item closes.
    bool found = false;
    bool stopped = false;
    std::string url;
    unsigned major = 0, minor = 0, build = 0;

    // A resumable stop makes XML_Parse return XML_STATUS_SUSPENDED, which ParseAppcast takes as
    // success; the other kind gives XML_STATUS_ERROR. Expat may still deliver a few callbacks
    // after a stop, so later calls are ignored and the first one decides.
    void stop(bool resumable) {
        if (stopped) return;
        stopped = true;
        XML_StopParser(parser, resumable ? XML_TRUE : XML_FALSE);
    }
};

void XMLCALL startElement(void* user, const XML_Char* name, const XML_Char** attributes) {
    auto* s = static_cast<AppcastState*>(user);
    if (++s->depth > UpdateSettings::Limits().maxXmlDepth) {
        s->stop(false);  // too deeply nested: an error
        return;
    }
    if (std::strcmp(name, "channel") == 0) {
        ++s->channelDepth;
    } else if (std::strcmp(name, "item") == 0) {
        if (s->channelDepth > 0) ++s->itemDepth;
    } else if (s->itemDepth > 0) {
        if (std::strcmp(name, "title") == 0) {
            ++s->titleDepth;
        } else if (std::strcmp(name, "description") == 0) {
            ++s->descriptionDepth;
        } else if (std::strcmp(name, "link") == 0) {
            ++s->linkDepth;
        } else if (std::strcmp(name, "enclosure") == 0) {
            // What an enclosure leaves out is missing, not an earlier item's.
            s->url.clear();
            s->major = s->minor = s->build = 0;
            for (const XML_Char** a = attributes; a[0] && a[1]; a += 2) {
                if (std::strcmp(a[0], "url") == 0)
                    s->url = a[1];
                else if (std::strcmp(a[0], "product") == 0) {
                    // Product and version numbers are read as hexadecimal, so a product of "10"
                    // matches 16.
                    if (ParseHex(a[1]) == s->product) s->found = true;
                } else if (std::strcmp(a[0], "majorVersion") == 0)
                    s->major = ParseHex(a[1]);
                else if (std::strcmp(a[0], "minorVersion") == 0)
                    s->minor = ParseHex(a[1]);
                else if (std::strcmp(a[0], "buildNumber") == 0)
                    s->build = ParseHex(a[1]);
            }
        }
    }
}

void XMLCALL endElement(void* user, const XML_Char* name) {
    auto* s = static_cast<AppcastState*>(user);
    --s->depth;
    if (std::strcmp(name, "channel") == 0) {
        --s->channelDepth;
        // Whatever follows the first closed channel is not read, found or not.
        s->stop(true);
    } else if (std::strcmp(name, "item") == 0) {
        if (s->channelDepth > 0 && s->itemDepth > 0) {
            --s->itemDepth;
            // Stopping at the end of the item makes the first matching item win; later ones cannot
            // overwrite its URL and version.
            if (s->found) s->stop(true);
        }
    } else if (s->itemDepth > 0) {
        if (std::strcmp(name, "title") == 0)
            --s->titleDepth;
        else if (std::strcmp(name, "description") == 0)
            --s->descriptionDepth;
        else if (std::strcmp(name, "link") == 0)
            --s->linkDepth;
    }
}

std::wstring format(const wchar_t* pattern, unsigned a, unsigned b, unsigned c, unsigned d = 0,
                    unsigned e = 0, unsigned f = 0) {
    wchar_t text[512];
    // Arguments beyond those the pattern uses are ignored, so one function serves patterns with
    // three and with six numbers.
    std::swprintf(text, 512, pattern, a, b, c, d, e, f);
    return text;
}

// Creates a new file beside target that nobody else can have planted.
int createTemporaryBeside(const std::string& target, std::string& name) {
    // The same directory means the same file system, which the later rename needs. mkstemp
    // replaces the X characters within `name`, so the caller gets the real file name.
    name = target + ".XXXXXX";
    return ::mkstemp(name.data());
}

}  // namespace

namespace FirmwareUpdate {

// False means the text could not be parsed. A well-formed appcast without the product returns true
// with entry.found false, which lets the caller tell an error from nothing offered.
bool ParseAppcast(const std::string& text, unsigned product, AppcastEntry& entry) {
    entry = AppcastEntry{};
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
        std::fprintf(stderr, "XML parser error: %s\n", XML_ErrorString(XML_ERROR_NO_MEMORY));
        return false;
    }
#if XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 4)
    // Entity expansion may not grow an appcast much beyond its size.
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser, 64 * 1024);
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser, 10.0f);
#endif
    AppcastState state{parser, product};
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, startElement, endElement);
    XML_Status parsed = XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE);
    if (parsed == XML_STATUS_ERROR) {
        std::fprintf(stderr, "XML parser error: %s\n", XML_ErrorString(XML_GetErrorCode(parser)));
        XML_ParserFree(parser);
        return false;
    }
    // Without a match, `state` may still hold the URL and version of the last enclosure read,
    // which must not reach the entry.
    if (state.found) {
        entry.found = true;
        entry.url = state.url;
        entry.major = state.major;
        entry.minor = state.minor;
        entry.build = state.build;
    }
    XML_ParserFree(parser);
    return true;
}

}  // namespace FirmwareUpdate

FirmwareUpdateChecker::FirmwareUpdateChecker(int product, int currentMajor, int currentMinor)
    : product(product),
      currentMajor(static_cast<unsigned>(currentMajor)),
      currentMinor(static_cast<unsigned>(currentMinor)),
      appcastUrl(UpdateSettings::FirmwareAppcastUrl()) {}

int FirmwareUpdateChecker::compare() const {
    // Compares major, then minor, then build, so 2.01 is above 1.FF whatever the builds.
    auto latest = std::tie(latestMajor, latestMinor, latestBuild);
    auto current = std::tie(currentMajor, currentMinor, currentBuild);
    return latest > current ? 1 : latest == current ? 0 : -1;
}

int FirmwareUpdateChecker::CheckForUpdate() {
    // Clears the last result first, so a failed check cannot leave an earlier version or URL
    // behind. StatusNoEntry remains if the appcast was read but offered nothing for this product.
    status = StatusNoEntry;
    latestMajor = latestMinor = latestBuild = 0;
    downloadUrl.clear();

    EasyHandle curl;
    if (!curl.handle) {
        // Without libcurl nothing was asked: that is a failed check, not "no entry".
        std::fprintf(stderr, "CheckForUpdate: %s\n", curl.problem.c_str());
        status = StatusError;
        return status;
    }
    const UpdateSettings::TransferLimits& limits = UpdateSettings::Limits();
    AppcastResponse.clear();
    setCommonOptions(curl, appcastUrl, limits.appcastTimeoutMs, limits.maxAppcastBytes);
    curl.Set(CURLOPT_WRITEFUNCTION, appendResponse);
    curl.Set(CURLOPT_WRITEDATA, nullptr);
    CURLcode code = curl.Perform();
    if (code != CURLE_OK) {
        std::fprintf(stderr, "CheckForUpdate: curl_easy_perform() failed: %s\n", curl.Text(code));
        AppcastResponse.clear();
        status = StatusError;
        return status;
    }

    AppcastEntry entry;
    bool parsed = ParseAppcast(AppcastResponse, static_cast<unsigned>(product), entry);
    AppcastResponse.clear();
    if (!parsed) {
        status = StatusError;
        return status;
    }
    if (entry.found) {
        downloadUrl = entry.url;
        latestMajor = entry.major;
        latestMinor = entry.minor;
        latestBuild = entry.build;
    }

    if (latestFound()) {
        int order = compare();
        status = order > 0 ? StatusNewer : order == 0 ? StatusSame : StatusOlder;
    }
    return status;
}

int FirmwareUpdateChecker::DownloadUpdate() {
    // Forcing waives the comparison, so the same or an older version can be fetched; the next line
    // still asks for a found entry.
    if (!forceDownload && (!latestFound() || compare() <= 0)) return DownloadNothing;
    if (!latestFound()) return DownloadNothing;
    // An entry without an address cannot be fetched: the user who asked for
    // it hears of the failure.
    if (downloadUrl.empty()) {
        std::fprintf(stderr, "DownloadUpdate: the firmware entry has no download URL\n");
        return DownloadFailed;
    }

    EasyHandle curl;
    if (!curl.handle) {
        std::fprintf(stderr, "DownloadUpdate: %s\n", curl.problem.c_str());
        return DownloadFailed;
    }

    if (downloadPath.empty()) {
        // A name of its own: nothing another user made in the temporary
        // directory is in the way or written into.
        const std::string& folder = downloadFolder_.Create();
        if (folder.empty()) {
            std::fprintf(stderr,
                         "DownloadUpdate: opening a temporary file to store the firmware image failed\n");
            return DownloadFailed;
        }
        downloadPath = (std::filesystem::path(folder) / DownloadFileName).string();
    }
    std::string temporary;
    int fd = createTemporaryBeside(downloadPath, temporary);
    // On success the FILE owns the descriptor and fclose closes it. If fdopen fails, the
    // descriptor and the empty file are still ours to clean up.
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!file) {
        if (fd >= 0) {
            ::close(fd);
            std::remove(temporary.c_str());
        }
        std::fprintf(stderr, "DownloadUpdate: opening a temporary file to store the firmware image failed\n");
        return DownloadFailed;
    }

    const UpdateSettings::TransferLimits& limits = UpdateSettings::Limits();
    DownloadSink sink{file};
    setCommonOptions(curl, downloadUrl, limits.downloadTimeoutMs, limits.maxImageBytes);
    curl.Set(CURLOPT_WRITEFUNCTION, writeImage);
    curl.Set(CURLOPT_WRITEDATA, &sink);
    CURLcode code = curl.Perform();
    // Buffered data may be written out only here, so a full disk can show up after a successful
    // transfer. It then counts as a write error, before the rename can put a cut-off image in
    // place.
    bool closed = std::fclose(file) == 0;
    if (code == CURLE_OK && !closed) code = CURLE_WRITE_ERROR;

    if (code != CURLE_OK) {
        // Whatever was at downloadPath before stays untouched, as only the temporary file was
        // written.
        std::remove(temporary.c_str());
        std::fprintf(stderr, "DownloadUpdate: curl_easy_perform() failed: %s\n", curl.Text(code));
        return DownloadFailed;
    }
    // rename replaces whatever is at the path (even a link) without following it.
    if (std::rename(temporary.c_str(), downloadPath.c_str()) != 0) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "DownloadUpdate: opening a temporary file to store the firmware image failed\n");
        return DownloadFailed;
    }
    return DownloadDone;
}

// An error comes first, since there is no version to show; service mode comes next and overrides
// the comparison. Versions print in hex: major 1, minor 5 and build 0x2A read as v.1.05 build
// 002A.
std::wstring FirmwareUpdateChecker::Message() const {
    if (status == StatusError)
        return L"Unable to communicate with the update server to check for a new firmware update.";
    // In service mode any entry found is worth installing; without one
    // there is no version to offer.
    if (serviceMode && status != StatusNoEntry)
        return format(
            L"A new version of firmware (v.%X.%02X build %04X) is available for your zolt.\n"
            L"This zolt is currently in service mode. Installing new firmware is recommended.",
            latestMajor, latestMinor, latestBuild);
    switch (status) {
        case StatusNewer:
            return format(
                L"A new version of firmware (v.%X.%02X build %04X) is available for your zolt.\n"
                L"This zolt has version (v.%X.%02X build %04X) of firmware.",
                latestMajor, latestMinor, latestBuild, currentMajor, currentMinor, currentBuild);
        case StatusSame:
            return format(L"Your zolt has the latest version of firmware (v.%X.%02X build %04X).",
                          latestMajor, latestMinor, latestBuild);
        case StatusOlder:
            return format(
                L"An older version of firmware (v.%X.%02X build %04X) is available for your zolt.\n"
                L"This zolt has version (v.%X.%02X build %04X) of firmware.",
                latestMajor, latestMinor, latestBuild, currentMajor, currentMinor, currentBuild);
        default:
            return format(
                L"There are no new firmware updates available for your zolt.\n"
                L"This zolt has firmware version (v.%X.%02X build %04X).",
                currentMajor, currentMinor, currentBuild);
    }
}
