// Permissions do not stop the superuser, and the tests may run as root.
// While an AsOrdinaryUser lives, a process running as root acts with the
// effective user id of "nobody" (65534), so a file of mode 000 is as
// unreadable to it as to an ordinary user; the saved user id brings root
// back. Without root nothing changes.
#pragma once

#include <unistd.h>

namespace test {

class AsOrdinaryUser {
  public:
    AsOrdinaryUser() : switched_(::geteuid() == 0 && ::seteuid(65534) == 0) {}
    ~AsOrdinaryUser() {
        if (switched_ && ::seteuid(0) != 0) _exit(125);  // a test must never go on as the wrong user
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

    // Whether permissions now apply: not root, or no longer acting as root.
    static bool PermissionsApply() { return ::geteuid() != 0; }

  private:
    bool switched_;
};

}  // namespace test
