// Where recovery copies live: $XDG_STATE_HOME/qel/ (~/.local/state/qel/ when
// the variable is unset or not an absolute path), a folder only the user can
// enter, one file of mode 0600 per Zolt, each written whole into a new file
// and renamed into place. A connected Zolt's copy is named after its serial
// number, a virtual Zolt's of offline mode after its product code. Nothing in
// the folder is followed out of it: the folder itself and the copies are
// created and opened without following links, and a link found where a copy
// goes is set aside.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/recoveryCopy.h"

namespace RecoveryStore {

// The folder; "" when there is no home to put it in.
std::string Folder();
// A copy's name in the folder (without the folder): "0000ABCD.qelkept" for a
// serial number, "offline-A216.qelkept" for a virtual Zolt.
std::string KeyFor(int32_t serial);
std::string OfflineKey(int productCode);
std::string PathOf(const std::string& key);
std::string PathFor(int32_t serial);

// Writes the copy, creating the folder when missing. False with `why` set.
bool Write(const std::string& key, std::span<const uint8_t> bytes, std::string* why = nullptr);
bool Write(int32_t serial, std::span<const uint8_t> bytes, std::string* why = nullptr);
bool Exists(const std::string& key);
bool Exists(int32_t serial);
// Reads and decodes the copy under `key` for the Zolt with this serial
// number, product code and capacity. `found` tells whether there was one at
// all; a copy that cannot be used gives its problem, and `why` the system's
// reason when it could not be read.
RecoveryProblem Load(const std::string& key, int32_t serial, int productCode, uint32_t fileCapacity,
                     RecoveryCopy& copy, bool& found, std::string* why = nullptr);
// Deletes the copy; true when none is left.
bool Remove(const std::string& key);
bool Remove(int32_t serial);
// Renames an unusable copy aside (".unusable-<time>" added) so that it is
// never offered again but can still be looked at; returns the new path, or
// "" when it could not be moved.
std::string SetAside(const std::string& key);
std::string SetAside(int32_t serial);
// Renames a copy still waiting for an answer aside (".earlier-<time>"
// added), so that new edits can be kept without replacing it; returns the
// new path, or "" with `why` set when it could not be moved.
std::string SetAsideEarlier(const std::string& key, std::string* why = nullptr);
// The keys of the copies set aside that way from `key`, newest first; each
// is read, removed and set aside like any copy.
std::vector<std::string> EarlierKeys(const std::string& key);

// The process whose edits a copy keeps holds its lock: an advisory lock on
// "<copy>.lock" beside it, which the system lets go when the process ends,
// however it ends. A copy whose lock another process holds is neither
// offered, removed nor written here.
class CopyLock {
  public:
    enum class Outcome { Held, Busy, Failed };
    CopyLock() = default;
    ~CopyLock();
    CopyLock(CopyLock&& other) noexcept;
    CopyLock& operator=(CopyLock&& other) noexcept;
    CopyLock(const CopyLock&) = delete;
    CopyLock& operator=(const CopyLock&) = delete;

    // Takes the lock of the copy under `key` without waiting: Busy when
    // another process (or another holder in this one) has it, Failed with
    // `why` set when the lock file cannot be made. Whatever stands where the
    // lock file goes and is not one (a link, a folder, a pipe, a file that
    // cannot be opened) is set aside unfollowed, `setAside` naming where,
    // and a fresh one is made.
    Outcome Take(const std::string& key, std::string* why = nullptr, std::string* setAside = nullptr);
    bool Held() const { return fd_ >= 0; }
    void Release();

  private:
    int fd_ = -1;
};

}  // namespace RecoveryStore
