// The firmware update check: reads the update server's firmware appcast,
// compares its entry for the Zolt's product with the firmware the Zolt runs,
// and downloads the image. All transfers use verified HTTPS.
#pragma once

#include <string>

#include "base/privateFolder.h"

namespace FirmwareUpdate {

// Results of a check.
constexpr int StatusError = -1;
constexpr int StatusNoEntry = 0;
constexpr int StatusNewer = 1;
constexpr int StatusSame = 2;
constexpr int StatusOlder = 3;

// Results of a download.
constexpr int DownloadDone = 0;
constexpr int DownloadNothing = 1;
constexpr int DownloadFailed = -1;

// The appcast text received by the running check (one check at a time).
extern std::string AppcastResponse;

// Reads an appcast number: each character 0-9, A-F or a-f is one hex digit,
// any other character counts as 0, and every character is one digit position.
unsigned ParseHex(const char* text);

// What an appcast offers for one product.
struct AppcastEntry {
    bool found = false;  // an item's enclosure names the product
    std::string url;
    unsigned major = 0, minor = 0, build = 0;
};

// Parses an appcast text (XML) for the entry of a product. False when the
// text is not well-formed or nested too deeply; the entry is then not found.
bool ParseAppcast(const std::string& text, unsigned product, AppcastEntry& entry);

// Name of the downloaded image, in a folder of its own that the checker
// makes in the temporary directory and removes when it goes.
constexpr const char* DownloadFileName = "fwtmp.img";

}  // namespace FirmwareUpdate

class FirmwareUpdateChecker {
  public:
    // For a Zolt with this product code and firmware version; the caller then
    // sets currentBuild, forceDownload and serviceMode.
    FirmwareUpdateChecker(int product, int currentMajor, int currentMinor);

    // Reads the appcast and compares; returns the status (also kept in status).
    int CheckForUpdate();

    // Downloads the image of the matching entry to downloadPath: 0 done, 1
    // nothing to download (no connection is made), -1 failure (an entry
    // without a URL included). The file is replaced only by a complete
    // download. Without a downloadPath set, the image goes to "fwtmp.img" in
    // a private folder of a unique name that only this user may enter, which
    // lives as long as the checker.
    int DownloadUpdate();

    // The text for the user about the last check.
    std::wstring Message() const;

    int product;
    unsigned currentMajor;
    unsigned currentMinor;
    unsigned currentBuild = 0;
    unsigned latestMajor = 0;
    unsigned latestMinor = 0;
    unsigned latestBuild = 0;
    bool forceDownload = false;
    bool serviceMode = false;
    int status = FirmwareUpdate::StatusNoEntry;
    std::string appcastUrl;
    std::string downloadUrl;
    std::string downloadPath;  // empty: chosen by DownloadUpdate

  private:
    PrivateFolder downloadFolder_{"qel-firmware-"};
    bool latestFound() const { return latestMajor != 0 || latestMinor != 0; }
    int compare() const;  // latest against current: -1, 0, 1
};
