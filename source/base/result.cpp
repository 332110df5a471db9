/*
 * Turns a result code into the text shown to the user, with one fixed message for each code from 0
 * to 9.
 */
#include "base/result.h"

std::wstring ResultMessage(ResultCode code) {
    switch (code) {
        // The labels are the plain values of the Result constants in the header, so a constant
        // that is added or renumbered needs its case changed here too.
        case 0:
            return L"Success!";
        case 1:
            return L"An unknown error occurred.";
        case 2:
            return L"There was a problem communicating with the Qel Zolt.\n\n"
                   L"Please reconnect the Qel Zolt and refresh the devices.";
        case 3:
            return L"There was a problem loading the firmware image.";
        case 4:
            return L"There is insufficient storage space to load the firmware.";
        case 5:
            return L"Invalid firmware image.";
        case 6:
            return L"Audio file not found.";
        case 7:
            return L"This zolt does not have sufficient memory to store all the files in this configuration. Some files have been removed.";
        case 8:
            return L"This is an invalid Qel configuration file.";
        case 9:
            return L"This is an unsupported Qel configuration file. Please check for application updates.";
        // A negative code or one from 10 up ends here.
        default:
            return L"Unknown";
    }
}
