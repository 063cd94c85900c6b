// A real gnome-keyring-daemon, unlocked, on the test's own session bus (tests run under
// dbus-run-session) with its keyrings in the isolated data folder.
#pragma once

namespace zizuze::test {

class TrousseauEssai {
public:
    TrousseauEssai(); // throws when the daemon does not come up
    ~TrousseauEssai();
    TrousseauEssai(const TrousseauEssai&) = delete;
    TrousseauEssai& operator=(const TrousseauEssai&) = delete;

private:
    int pid_ = -1;
};

} // namespace zizuze::test
