// The commands that work on a Zolt: list, read, write, show, firmware.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/sizeText.h"
#include "base/sleep.h"
#include "base/text.h"
#include "cli/commands.h"
#include "cli/configJson.h"
#include "cli/configText.h"
#include "device/commandChannel.h"
#include "device/firmware.h"
#include "device/operations.h"
#include "device/protocol.h"
#include "device/settingsTransfer.h"
#include "device/zolt.h"
#include "model/configFile.h"
#include "model/zoltConfig.h"
#include "update/firmwareUpdateChecker.h"

namespace cli {
namespace {

// A restarting Zolt is looked for every half second for up to 30 seconds.
constexpr unsigned RestartPollMs = 500;
// Counts the pauses alone: 60 times 500 ms. The time each search takes comes on top.
constexpr int RestartAttempts = 60;

// "v.3.09 build 0102", as devices, show and firmware name a Zolt's firmware.
std::string FirmwareText(const ZoltStatus& s) {
    // Just large enough for any build number: 7 characters of " build ", up to 8 hex digits and
    // the terminator make 16.
    char build[16];
    std::snprintf(build, sizeof build, " build %04X", static_cast<unsigned>(s.firmwareBuild));
    return ToNarrow(FormatVersion(s.firmware())) + build;
}

// The serial numbers of the connected Zolts by index, from a listing that
// keeps none of them open. 0, or the exit status when none is connected.
int ConnectedSerials(std::vector<uint32_t>& serials) {
    const int count = DiscoverDevices(ListOnly);
    serials.clear();
    // One entry for each slot, in slot order, so a position in the vector is also the index that
    // Session::Open takes. ChooseDevice and PushAll rely on this.
    for (int i = 0; i < count; ++i) serials.push_back(static_cast<uint32_t>(CommandChannel.slots[i].serial));
    CloseAllDevices();
    if (serials.empty()) return Fail(Result::CommunicationError, "no Qel Zolt is connected");
    return 0;
}

// Upper-case hex without prefix or leading zeros. A 32-bit value has at most 8 digits, which is
// the limit ParseHexOption is given for --serial, so the text can be typed back as it stands.
std::string SerialText(uint32_t serial) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", serial);
    return text;
}

// The outcome of a command on one Zolt, for --json.
Json OutcomeJson(int index, Json serial, int status, const std::string& message) {
    // The message is null only for a success with nothing to say. A success with a warning keeps
    // the warning, and a failure without text gives an empty string.
    return {{"index", index},
            {"serial", std::move(serial)},
            {"result", status},
            {"message", message.empty() && status == 0 ? Json(nullptr) : Json(message)}};
}

}  // namespace

// Runs one command with its messages held back, then prints a list with a single object that
// carries the command's status and those messages. The command's own status is returned unchanged,
// so the exit status is the same with or without --json.
int ReportedAsJson(const Options& options, int (*command)(Session&, const Options&), Session& session) {
    int status = 0;
    std::string messages;
    {
        // The inner block ends the capture before the JSON is printed. The text has to be copied
        // out while the capture still exists.
        MessageCapture capture;
        status = command(session, options);
        messages = capture.text();
    }
    // The Zolt as it was chosen: by its serial number, or at its index.
    Json serial = nullptr;
    int index = options.device;
    uint32_t given = 0;
    if (!options.serial.empty() && ParseHexOption(options.serial, 8, given)) {
        serial = SerialText(given);
        // Stays -1 when no slot has the serial number, so a Zolt that was asked for but is not
        // there still appears under its serial.
        index = -1;
        for (int i = 0; i < CommandChannel.deviceCount; ++i)
            if (static_cast<uint32_t>(CommandChannel.slots[i].serial) == given) index = i;
    } else if (index < CommandChannel.deviceCount) {
        // An index at or past deviceCount skips this and leaves the serial null.
        serial = SerialText(static_cast<uint32_t>(CommandChannel.slots[index].serial));
    }
    PrintJson(Json::array({OutcomeJson(index, serial, status, messages)}));
    return status;
}

// Turns --device or --serial into a slot index. A serial number wins over an index. Without one
// the index is handed on as given, and no listing is made to check it.
int ChooseDevice(const Options& options, int& index) {
    index = options.device;
    if (options.serial.empty()) return 0;
    uint32_t serial = 0;
    if (!ParseHexOption(options.serial, 8, serial))
        return UsageFail(
            "", "--serial takes a serial number in hex digits, not \"" + Printable(options.serial) + "\"");
    std::vector<uint32_t> serials;
    if (int status = ConnectedSerials(serials)) return status;
    if (const auto found = std::find(serials.begin(), serials.end(), serial); found != serials.end()) {
        // With serials {A1, B2, C3} a search for C3 gives index 2.
        index = static_cast<int>(found - serials.begin());
        return 0;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%X", serial);
    return Fail(Result::CommunicationError, std::string("there is no Qel Zolt with serial number ") + text +
                                                " (" + std::to_string(serials.size()) + " connected)");
}

// Reads "zolt", "zolt:INDEX" or "zolt:SERIAL" into a copy of the options; false means the text has
// none of these forms. Plain "zolt" keeps whatever --device or --serial already chose.
bool ZoltSide(const std::string& text, const Options& options, Options& chosen) {
    chosen = options;
    if (text == "zolt") return true;
    if (text.rfind("zolt:", 0) != 0) return false;
    const std::string which = text.substr(5);
    // A single digit is an index, anything longer a serial number: "zolt:3" is the Zolt at index
    // 3, "zolt:12" the one with serial 12. A one-digit serial would need a leading zero, as in
    // "zolt:03".
    if (which.size() == 1 && std::isdigit(static_cast<unsigned char>(which[0]))) {
        chosen.device = which[0] - '0';
        // ChooseDevice prefers a serial number, so one left over from --serial would override the
        // index just read.
        chosen.serial.clear();
    } else {
        // Not checked here; ChooseDevice refuses text that is not hex digits.
        chosen.serial = which;
    }
    return true;
}

// Pull and LoadChosen ask for a ready Zolt, because they go on to load its configuration. The two
// firmware commands pass false, and CheckFirmware has a case of its own for service mode.
int OpenChosen(Session& session, const Options& options, Zolt& zolt, bool needReady) {
    int index = 0;
    if (int status = ChooseDevice(options, index)) return status;
    return session.Open(index, zolt, needReady);
}

// Opens the chosen Zolt and loads its configuration, but not the contents of its files. The
// progress bar's scope ends here, before the caller prints anything.
int LoadChosen(Session& session, const Options& options, Zolt& zolt) {
    if (int status = OpenChosen(session, options, zolt, true)) return status;
    ProgressBar progress;
    const ResultCode result = LoadConfiguration(zolt);
    if (result != Result::Success) return FailWith(result);
    return 0;
}

// Goes through the Zolts one by one, and a problem with one does not end the listing. The exit
// status is that of the last one that failed. No Zolt at all is not a failure: the status stays 0.
int Devices(Session&, const Options& options) {
    const int count = DiscoverDevices();
    Json list = Json::array();
    int status = 0;
    for (int i = 0; i < count; ++i) {
        auto zolt = std::make_unique<Zolt>();
        // Comes first because the blocked branch below reads usbSerial without having loaded
        // anything.
        zolt->placeAt(i);
        if (const std::string blocked = AccessProblemMessage(i); !blocked.empty()) {
            // Listed, but not touched: no command goes to it.
            const bool inUse = AccessProblem(i) == SlotProblem::InUse;
            status = Fail(Result::CommunicationError, "Zolt " + std::to_string(i) + ": " + blocked);
            if (options.json) {
                // The members of an open Zolt's entry, unknown here, so that
                // every entry has the same shape.
                Json entry = StatusJson(ZoltStatus{}, i);
                for (auto& [key, value] : entry.items())
                    if (key != "index") value = nullptr;
                // These are set after the loop above, which would otherwise null them too. Serial
                // 0x12AB appears as the number 4779 here and as the text "12AB" in the next
                // member.
                entry["serialNumber"] = static_cast<uint32_t>(zolt->usbSerial);
                entry["serial"] = SerialText(static_cast<uint32_t>(zolt->usbSerial));
                entry["problem"] = inUse ? "in-use" : "no-access";
                entry["message"] = blocked;
                list.push_back(entry);
            } else {
                std::printf("%d  Qel Zolt %X (%s)\n", i, static_cast<uint32_t>(zolt->usbSerial),
                            inUse ? "in use" : "no access");
            }
            continue;
        }
        ResultCode result = LoadStatus(*zolt);
        if (result != Result::Success) {
            // A Zolt whose status cannot be read is reported and gets no entry in the list.
            status = FailWith(result, "Zolt " + std::to_string(i));
            continue;
        }
        // The name is asked for only when the Zolt is ready. Otherwise it is null in JSON and
        // empty between the quotes in the text line.
        if (zolt->status.ready()) ReadName(*zolt);
        const ZoltStatus& s = zolt->status;
        // Built for the text form as well, which takes the mode at the end of its line from this
        // entry.
        Json entry = StatusJson(s, i);
        entry["name"] = s.ready() ? Json(zolt->workingConfig.nameText()) : Json(nullptr);
        // The serial number as --serial takes it: the USB serial the Zolt is
        // chosen by.
        entry["serial"] = SerialText(static_cast<uint32_t>(zolt->usbSerial));
        // Present but null, so that an open Zolt's entry has the same members as a blocked one's.
        entry["problem"] = nullptr;
        entry["message"] = nullptr;
        if (options.json) {
            list.push_back(entry);
            continue;
        }
        std::printf("%d  %s (%s)  \"%s\"  ICD %s  firmware %s  serial %X  %s\n", i,
                    ToNarrow(s.productName).c_str(), ProductCodeText(s.productCode).c_str(),
                    s.ready() ? Printable(ToNarrow(zolt->workingConfig.displayName())).c_str() : "",
                    ToNarrow(FormatVersion(s.icd())).c_str(), FirmwareText(s).c_str(), s.serialNumber,
                    entry["mode"].get<std::string>().c_str());
    }
    if (options.json)
        PrintJson(list);
    else if (count == 0)
        std::fprintf(stderr, "qelctl: no Qel Zolt is connected\n");
    return status;
}

int Pull(Session& session, const Options& options) {
    auto zolt = std::make_unique<Zolt>();
    if (int status = OpenChosen(session, options, *zolt, true)) return status;
    ProgressBar progress;
    ResultCode result = LoadConfiguration(*zolt);
    // The contents are fetched only once the configuration has loaded; a failure of either step
    // ends the command before the output file is written.
    if (result == Result::Success) result = RetrieveFiles(*zolt);
    if (result != Result::Success) return FailWith(result);
    // The file records in id order, whatever order the Zolt lists them in, so
    // that two pulls of the same files give the same file.
    std::stable_sort(zolt->workingConfig.files.begin(), zolt->workingConfig.files.end(),
                     [](const FileRecord& a, const FileRecord& b) { return a.id < b.id; });
    std::string why;
    const ExportStatus written = ExportConfiguration(*zolt, options.file, &why);
    // Stopped by hand, since the bar would otherwise live to the end of the function and still be
    // there when the message below is printed.
    progress.stop();
    if (written != ExportStatus::Written)
        return Fail(Result::UnknownError, OutputName(options.file) + ": " +
                                              ToNarrow(ExportStatusMessage(written)) +
                                              (why.empty() ? "" : " (" + why + ")"));
    return 0;
}

namespace {

// Push onto the Zolt at one index, the file already read and checked.
int PushTo(Session& session, const Options& options, int index, const ConfigFileBytes& file) {
    // Branches off before this function opens the Zolt; PushDryRun gets the same index and the
    // same file.
    if (options.dryRun) return PushDryRun(session, options, index, file);
    auto zolt = std::make_unique<Zolt>();
    if (int status = session.Open(index, *zolt, true)) return status;
    ProgressBar progress;
    // The import works on this loaded copy and can run out of this Zolt's file memory, so what the
    // Zolt holds has to be known first.
    ResultCode result = LoadConfiguration(*zolt);
    if (result != Result::Success) return FailWith(result);
    std::wstring warning, problem;
    result = ImportConfiguration(file.bytes(), *zolt, &warning, &problem);
    // Status 0 marks this as a warning. The return value is dropped and the push goes on.
    if (!warning.empty()) Fail(0, ToNarrow(warning));
    if (result == Result::InsufficientMemory) {
        FailWith(result, options.file);
        return Fail(result, "nothing was written to the Zolt");
    }
    if (result != Result::Success) return FailWithProblem(result, options.file, problem);
    // Up to here only the copy in memory has changed; this is the step that writes to the Zolt.
    result = SaveConfiguration(*zolt);
    progress.stop();
    if (result != Result::Success) return FailWith(result);
    return 0;
}

}  // namespace

namespace {
// Declared ahead because Push calls it. The unnamed namespace blocks of one source file are the
// same namespace, so the definition below is this function.
int PushAll(Session& session, const Options& options, Json& outcomes);
}  // namespace

int Push(Session& session, const Options& options) {
    // With --all --json standard output is one list whatever happens: a push
    // that ends before any Zolt is reached (a document refused, no Zolt
    // connected) is one object without index or serial.
    if (options.all && options.json) {
        Json outcomes = Json::array();
        int status = 0;
        std::string messages;
        {
            MessageCapture capture;
            status = PushAll(session, options, outcomes);
            messages = capture.text();
        }
        // PushAll adds an object for each Zolt it reaches, so an empty list with a status or a
        // message means it ended before the first.
        if (outcomes.empty() && (status != 0 || !messages.empty())) {
            Json outcome = OutcomeJson(0, nullptr, status, messages);
            // OutcomeJson takes the index as an int, so null can only be put in afterwards.
            outcome["index"] = nullptr;
            outcomes.push_back(std::move(outcome));
        }
        PrintJson(outcomes);
        return status;
    }
    // Stays empty: PushAll fills the list only for --all together with --json, which was handled
    // above.
    Json unused;
    return PushAll(session, options, unused);
}

namespace {
int PushAll(Session& session, const Options& options, Json& outcomes) {
    // The whole file is read, once for every Zolt, and its files checked
    // before a Zolt is touched: a file it could not take leaves it as it was.
    ConfigFileBytes file;
    if (int status = LoadPushable(options.file, file)) return status;
    {
        auto probe = std::make_unique<Zolt>();
        // With no limit on file memory the trial import finds faults of the file itself. Whether
        // it fits is decided for each Zolt in PushTo.
        probe->workingConfig.fileCapacity = std::numeric_limits<uint32_t>::max();
        std::wstring problem;
        // No warning is asked for here, as the import in PushTo reports it for each Zolt and it
        // would appear twice.
        const ResultCode checked = ImportConfiguration(file.bytes(), *probe, nullptr, &problem);
        if (checked != Result::Success) return FailWithProblem(checked, options.file, problem);
    }
    if (!options.all) {
        int index = 0;
        if (int status = ChooseDevice(options, index)) return status;
        return PushTo(session, options, index, file);
    }

    // Every Zolt on its own: one that refuses or fails leaves the others to go
    // on. Each gets one line on standard output, and what it was told once on
    // standard error; with --json one object in a list instead.
    std::vector<uint32_t> serials;
    if (int status = ConnectedSerials(serials)) return status;
    int firstFailure = 0;
    for (size_t i = 0; i < serials.size(); ++i) {
        int status = 0;
        std::string messages;
        {
            // One capture for each Zolt, so that its messages end up in its own object or behind
            // its own name.
            MessageCapture capture;
            status = PushTo(session, options, static_cast<int>(i), file);
            messages = capture.text();
        }
        const std::string zolt = "Zolt " + std::to_string(i) + " serial " + SerialText(serials[i]);
        if (options.json) {
            outcomes.push_back(
                OutcomeJson(static_cast<int>(i), Json(SerialText(serials[i])), status, messages));
        } else {
            std::printf("%s: %s\n", zolt.c_str(), status != 0 ? "not written" : "written");
            // When standard output is a pipe or a file it is buffered. Without the flush the
            // message on standard error could appear before the line it belongs to.
            std::fflush(stdout);
            // Also reached after a success that gave a warning; the status is then 0.
            if (!messages.empty()) Fail(status, zolt + ": " + messages);
        }
        // The first failure is kept: statuses 0, 5, 0, 7 make the command return 5, though the
        // last Zolt was still tried.
        if (status != 0 && firstFailure == 0) firstFailure = status;
    }
    return firstFailure;
}
}  // namespace

int Show(Session& session, const Options& options) {
    auto zolt = std::make_unique<Zolt>();
    if (int status = LoadChosen(session, options, *zolt)) return status;
    const ZoltConfig& c = zolt->workingConfig;
    if (options.json) {
        Json device = StatusJson(zolt->status, zolt->deviceIndex);
        device["name"] = c.nameText();
        Json files;
        std::string error;
        // LoadChosen does not run RetrieveFiles as Pull does, so the contents are not at hand and
        // the content options stay at their defaults.
        FilesJson(c, MaxFiles, ContentOptions{}, files, error);
        PrintJson({{"device", device},
                   {"fileCapacity", c.fileCapacity},
                   {"memoryUsed", c.MemoryUsed()},
                   {"settings", SettingsJson(c)},
                   {"files", files},
                   {"actions", ActionsJson(c)}});
        return 0;
    }
    const ZoltStatus& s = zolt->status;
    std::printf("Zolt %d: %s (%s) \"%s\", ICD %s, firmware %s, serial %X\n", zolt->deviceIndex,
                ToNarrow(s.productName).c_str(), ProductCodeText(s.productCode).c_str(),
                Printable(ToNarrow(c.displayName())).c_str(), ToNarrow(FormatVersion(s.icd())).c_str(),
                FirmwareText(s).c_str(), s.serialNumber);
    std::printf("File memory: %s\n", ToNarrow(FormatUsage(static_cast<int64_t>(c.fileCapacity),
                                                          static_cast<int64_t>(c.MemoryUsed())))
                                         .c_str());
    // MaxFiles takes in the whole record array; the empty records are passed over there.
    PrintConfiguration(stdout, c, MaxFiles);
    return 0;
}

int Firmware(Session& session, const Options& options) {
    // Checked before a Zolt is looked for, so a mistyped path ends the command without touching
    // one.
    if (int status = CheckReadable(options.file)) return status;
    auto zolt = std::make_unique<Zolt>();
    if (int status = OpenChosen(session, options, *zolt, false)) return status;
    ProgressBar progress;
    ResultCode result = LoadFirmware(*zolt, options.file);
    progress.stop();
    if (result != Result::Success) return FailWith(result, options.file);
    // The restart is asked for only after the firmware has loaded without error. The word
    // "restart" in the message below tells this failure from one of the load.
    result = RebootZolt(*zolt);
    if (result != Result::Success) return FailWith(result, "restart");
    std::fprintf(stderr, "qelctl: the firmware was installed; the Zolt restarts\n");

    // Wait for the Zolt to come back, found by its serial number.
    CloseAllDevices();
    for (int attempt = 0; attempt < RestartAttempts; ++attempt) {
        // The pause comes before each search, the first one included, so the earliest look is half
        // a second after the devices were closed.
        SleepMs(RestartPollMs);
        // Searched afresh each time, as the Zolt may come back at another index than before.
        const int count = DiscoverDevices(ListOnly);
        for (int i = 0; i < count; ++i) {
            // The serial number is compared first, so ReopenDevice is called only for the Zolt
            // that was restarted and others stay closed.
            if (CommandChannel.slots[i].serial != zolt->usbSerial || !ReopenDevice(i)) continue;
            auto back = std::make_unique<Zolt>();
            back->deviceIndex = i;
            back->usbSerial = zolt->usbSerial;
            // A Zolt that is listed may not answer yet. This is no failure, and the next attempt
            // tries it again.
            if (LoadStatus(*back) != Result::Success) continue;
            std::fprintf(stderr, "qelctl: the Zolt is back with firmware %s\n",
                         FirmwareText(back->status).c_str());
            return 0;
        }
    }
    // By now the firmware has been installed and the restart accepted; this status only says that
    // the Zolt was not seen again in time.
    return Fail(Result::CommunicationError, "the Zolt did not come back after its restart");
}

int CheckFirmware(Session& session, const Options& options) {
    auto zolt = std::make_unique<Zolt>();
    if (int status = OpenChosen(session, options, *zolt, false)) return status;
    const ZoltStatus& s = zolt->status;
    FirmwareUpdateChecker checker(s.productCode, s.firmwareMajor, s.firmwareMinor);
    // The build and the service mode are not constructor arguments and have to be set before
    // CheckForUpdate runs.
    checker.currentBuild = static_cast<unsigned>(s.firmwareBuild);
    checker.serviceMode = s.serviceMode();
    const int status = checker.CheckForUpdate();
    const std::string message = ToNarrow(checker.Message());
    // In service mode any firmware the server has is worth installing.
    const bool available = status == FirmwareUpdate::StatusNewer ||
                           (checker.serviceMode && status != FirmwareUpdate::StatusNoEntry &&
                            status != FirmwareUpdate::StatusError);
    // The error is tested first, then availability. A server version that is not newer gives 0 on
    // a running Zolt but UpdateAvailable in service mode.
    const int exitStatus = status == FirmwareUpdate::StatusError ? ServerNotReachable
                           : available                           ? UpdateAvailable
                                                                 : 0;
    if (options.json) {
        // The numbers are written in hex, as in FirmwareText: 3, 9 and 258 give "v.3.09 build
        // 0102". At 8 digits each the text takes 34 characters, within the 40.
        const auto version = [](unsigned major, unsigned minor, unsigned build) {
            char text[40];
            std::snprintf(text, sizeof text, "v.%X.%02X build %04X", major, minor, build);
            return Json{{"major", major}, {"minor", minor}, {"build", build}, {"text", text}};
        };
        // Follows the same order of cases as exitStatus, and the two must stay in step so that the
        // JSON and the exit status agree.
        const char* state = status == FirmwareUpdate::StatusError ? "server-not-reachable"
                            : available                           ? "update-available"
                                                                  : "up-to-date";
        // Without an entry for this product there is no version to show: latest and downloadUrl
        // are null while the status reads "up-to-date".
        const bool latest = status != FirmwareUpdate::StatusError && status != FirmwareUpdate::StatusNoEntry;
        PrintJson({{"status", state},
                   {"current",
                    version(static_cast<unsigned>(s.firmwareMajor), static_cast<unsigned>(s.firmwareMinor),
                            static_cast<unsigned>(s.firmwareBuild))},
                   {"latest", latest ? version(checker.latestMajor, checker.latestMinor, checker.latestBuild)
                                     : Json(nullptr)},
                   {"downloadUrl",
                    latest && !checker.downloadUrl.empty() ? Json(checker.downloadUrl) : Json(nullptr)},
                   {"message", message}});
        return exitStatus;
    }
    // Only the text form reports this on standard error; with --json the same message is already
    // in the document.
    if (status == FirmwareUpdate::StatusError) return Fail(ServerNotReachable, message);
    std::printf("%s\n", message.c_str());
    return exitStatus;
}

}  // namespace cli
