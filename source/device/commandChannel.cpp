/*
 * Finds the connected Zolts, keeps one slot for each and guards against two programs talking to
 * the same device. Discovery fills the slots in CommandChannel, and openSlot takes the lock before
 * it opens the command interface and records why a slot stays closed. The other functions read or
 * retry these slots by index, so discovery has to run first. Errors from unlocking gather in a
 * separate string until TakeReleaseProblem fetches them. Data interfaces are opened apart from the
 * slots and belong to none of them.
 */
#include "device/commandChannel.h"

#include <sys/stat.h>

#include <cstdio>
#include <cwctype>
#include <vector>

#include "base/text.h"

CommandChannelTable CommandChannel;
std::array<uint8_t, hid::OutputReportSize> ReportBuffer{};

namespace {

// The fallback product is tried only when the first search finds nothing, so the two kinds never
// appear in one list.
hid::DeviceList enumerateZolts(uint16_t vendorId, uint16_t productId) {
    hid::DeviceList list = hid::backend().enumerate(vendorId, productId);
    if (list.empty()) list = hid::backend().enumerate(vendorId, usb::FallbackProductId);
    return list;
}

// What letting Zolts go left to tell.
std::string releaseProblem;

// Does nothing without a lock, so callers may pass a slot's state unchecked. Several errors are
// gathered one per line.
void release(bool locked, const std::string& name) {
    if (!locked) return;
    std::string error;
    if (!hid::backend().unlock(name, error) && !error.empty())
        releaseProblem += (releaseProblem.empty() ? "" : "\n") + error;
}

// Opens a slot's command interface unless another program has the Zolt, and
// records why it stays closed.
void openSlot(DeviceSlot& slot) {
    // Old results are cleared first, since ReopenDevice calls this again for a slot that was
    // refused before.
    slot.problem = SlotProblem::None;
    slot.holder = {};
    DeviceLock::Result lock = hid::backend().lock(slot.path);
    if (lock.outcome == DeviceLock::Outcome::HeldByOther) {
        slot.problem = SlotProblem::InUse;
        slot.holder = lock.holder;
        return;
    }
    if (lock.outcome == DeviceLock::Outcome::Refused) {
        std::fprintf(stderr, "%s: %s\n", DeviceLock::ProgramName().c_str(), lock.error.c_str());
        slot.problem = SlotProblem::OpenFailed;
        return;
    }
    // Held and refused locks have returned by now. Whatever else is not Acquired goes on without a
    // lock, and the slot remembers this so that nothing is unlocked later that was never locked.
    const bool locked = lock.outcome == DeviceLock::Outcome::Acquired;
    slot.handle = hid::backend().openPath(slot.path);
    if (slot.handle) {
        if (!locked) {
            // Without a lock the device is still usable; say once why others are not kept off.
            static bool told = false;
            if (!told)
                std::fprintf(stderr, "%s: other programs are not kept off the Zolts: %s\n",
                             DeviceLock::ProgramName().c_str(), lock.error.c_str());
            told = true;
        }
        slot.locked = locked;
        slot.lockName = locked ? lock.name : std::string();
        return;
    }
    // The device did not open, so its lock is given back at once; otherwise it would keep other
    // programs out for nothing.
    release(locked, lock.name);
    slot.problem = hid::backend().openFailure(slot.path) == hid::OpenError::AccessDenied
                       ? SlotProblem::AccessDenied
                       : SlotProblem::OpenFailed;
}

// The slot of a device index, or null for an index outside 0..4.
DeviceSlot* slotAt(int deviceIndex) {
    return deviceIndex >= 0 && deviceIndex < MaxDevices ? &CommandChannel.slots[deviceIndex] : nullptr;
}

}  // namespace

// Leading white space is skipped. Discovery and OpenDataInterfaces both convert with this
// function, which is what makes their serial numbers comparable.
int32_t ParseSerial(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && std::iswspace(text[i])) ++i;
    // Wraps around in 32 bits, as a 32-bit serial number does.
    return static_cast<int32_t>(ReadHex(std::wstring_view(text).substr(i)));
}

// Each handle is closed before its lock is released, so the next program cannot get in while this
// one still has the device open. A second call finds null handles and no locks and does nothing
// more to the slots.
void CloseAllDevices() {
    for (DeviceSlot& slot : CommandChannel.slots) {
        if (slot.handle) hid::backend().close(slot.handle);
        slot.handle = nullptr;
        release(slot.locked, slot.lockName);
        slot.locked = false;
        slot.lockName.clear();
    }
    CommandChannel.enumeration.clear();
    CommandChannel.enumeration.shrink_to_fit();
}

// Swapping empties the store, so each problem is handed out once.
std::string TakeReleaseProblem() {
    std::string problem;
    problem.swap(releaseProblem);
    return problem;
}

int DiscoverDevices() {
    return DiscoverDevices(MaxDevices);
}

// The result counts all Zolts found, up to MaxDevices, and not just the opened ones. With three
// connected and onlyIndex 1, the second is opened, the others are marked NotOpened and 3 is
// returned. Passing MaxDevices opens them all.
int DiscoverDevices(int onlyIndex) {
    // The Zolts this program has stay locked until they are open again, so
    // that no other program slips in between.
    std::vector<std::string> previousLocks;
    // The lock names are moved out of the slots so that CloseAllDevices closes the handles without
    // unlocking.
    for (DeviceSlot& slot : CommandChannel.slots) {
        if (slot.locked) previousLocks.push_back(slot.lockName);
        slot.locked = false;
        slot.lockName.clear();
    }
    CloseAllDevices();
    CommandChannel.slots.fill(DeviceSlot{});
    CommandChannel.deviceCount = 0;
    CommandChannel.enumeration = enumerateZolts(usb::VendorId, usb::ProductId);

    int count = 0;
    for (const hid::DeviceInfo& info : CommandChannel.enumeration) {
        if (count >= MaxDevices) break;
        // A device can show several collections; counting just the command one gives each Zolt a
        // single index.
        if (info.usagePage != usb::UsagePage || info.usage != usb::CommandUsage) continue;
        const int index = count++;
        DeviceSlot& slot = CommandChannel.slots[index];
        slot.serial = ParseSerial(info.serialNumber);
        slot.path = info.path;
        if (onlyIndex == MaxDevices || onlyIndex == index)
            openSlot(slot);
        else
            slot.problem = SlotProblem::NotOpened;
    }
    CommandChannel.deviceCount = count;
    // Released only now, after openSlot has taken the new locks.
    for (const std::string& name : previousLocks) release(true, name);
    return count;
}

// Null stands for an index out of range as well as for a slot that is not open.
hid::Device* CommandHandle(int deviceIndex) {
    const DeviceSlot* slot = slotAt(deviceIndex);
    return slot ? slot->handle : nullptr;
}

// None is also the answer for an index out of range, so it does not prove that a device is there.
SlotProblem AccessProblem(int deviceIndex) {
    const DeviceSlot* slot = slotAt(deviceIndex);
    return slot ? slot->problem : SlotProblem::None;
}

// The first folder with the rule wins. Because stat follows links, a link to a regular file counts
// too.
std::string InstalledUdevRule(const std::string& root) {
    for (const char* folder : {"/etc/udev/rules.d/", "/usr/lib/udev/rules.d/", "/lib/udev/rules.d/"}) {
        const std::string path = root + folder + "70-qel-zolt.rules";
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
    }
    return {};
}

std::wstring AccessDeniedText(const std::string& nodePath, const std::string& installedRule) {
    std::wstring text =
        L"This Qel Zolt cannot be opened: you have no access to its device node " + ToWide(nodePath) +
        L".\n\nThe udev rule 70-qel-zolt.rules gives the user at the computer access to Qel Zolts.\n";
    if (!installedRule.empty())
        return text + L"It is installed as " + ToWide(installedRule) +
               L". Reload the rules and plug the Zolt in again:\n\n"
               L"sudo udevadm control --reload-rules\n"
               L"sudo udevadm trigger --subsystem-match=hidraw";
    return text +
           L"Install it, reload the rules and plug the Zolt in again:\n\n"
           L"sudo cp resources/70-qel-zolt.rules /etc/udev/rules.d/\n"
           L"sudo udevadm control --reload-rules\n"
           L"sudo udevadm trigger --subsystem-match=hidraw\n\n"
           L"A Qel package installs the rule itself; then the last two commands are enough.";
}

std::wstring AccessProblemText(int deviceIndex) {
    const DeviceSlot* slot = slotAt(deviceIndex);
    if (slot && slot->problem == SlotProblem::AccessDenied)
        return AccessDeniedText(slot->path, InstalledUdevRule());
    if (slot && slot->problem == SlotProblem::InUse) {
        // Program and process number are added only where known, as in "another program: qelctl
        // (process 12)".
        std::wstring who = L"another program";
        if (!slot->holder.program.empty()) who += L": " + ToWide(slot->holder.program);
        if (slot->holder.pid > 0) who += L" (process " + std::to_wstring(slot->holder.pid) + L")";
        return L"This Qel Zolt is in use by " + who +
               L".\n\nIt is left alone while that program has it open, so that neither program\n"
               L"reads the other's answers. Close that program or let it finish, then try again.";
    }
    return std::wstring();
}

// Tries again only where another attempt can help: the Zolt was in use, access was denied or it
// was never tried. An OpenFailed slot stays closed until the next discovery, and an open one
// succeeds at once.
bool ReopenDevice(int deviceIndex) {
    DeviceSlot* slot = deviceIndex < CommandChannel.deviceCount ? slotAt(deviceIndex) : nullptr;
    if (!slot) return false;
    if (slot->handle) return true;
    if (slot->problem != SlotProblem::InUse && slot->problem != SlotProblem::AccessDenied &&
        slot->problem != SlotProblem::NotOpened)
        return false;
    openSlot(*slot);
    return slot->handle != nullptr;
}

// The handles go to the caller and are not entered in the slots, so CloseAllDevices does not close
// them.
DataChannelSearch OpenDataInterfaces(uint16_t vendorId, uint16_t productId, uint16_t usagePage,
                                     int32_t serial) {
    DataChannelSearch result;
    hid::DeviceList list = enumerateZolts(vendorId, productId);
    auto matches = [&](const hid::DeviceInfo& info) {
        return info.usagePage == usagePage && info.usage <= usb::HighestDataUsage &&
               ParseSerial(info.serialNumber) == serial;
    };
    // The kernel hands each answer to every open handle of a collection, so a
    // data channel on the command interface would see the command answers
    // too. It is used only when the device has too few other collections.
    int others = 0;
    // Counted in a pass of its own, because whether the command interface may be skipped depends
    // on the whole list and not on the order of its entries.
    for (const hid::DeviceInfo& info : list)
        if (matches(info) && info.usage != usb::CommandUsage) ++others;
    const bool skipCommandInterface = others >= MaxDataChannels;
    for (const hid::DeviceInfo& info : list) {
        if (result.count >= MaxDataChannels) break;
        if (!matches(info) || (skipCommandInterface && info.usage == usb::CommandUsage)) continue;
        // A failed opening is noted and the search goes on, so the result can hold usable handles
        // and openFailed together.
        if (hid::Device* handle = hid::backend().openPath(info.path))
            result.handles[result.count++] = handle;
        else
            result.openFailed = true;
    }
    return result;
}
