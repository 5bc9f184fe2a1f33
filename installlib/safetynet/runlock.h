#pragma once

#include <memory>
#include <vector>

#include "disk/namedlock.h"

// One installation or uninstallation of MOXI at a time. Every run that
// changes the disk holds the run lock while it does: an installation, an
// uninstallation, recovery at the start, and any other journaled run. The
// lock is known by the folders where the player's runs keep their records
// (this run's own and the others' it looks at), so that an elevated run and
// one without elevation, or root with the player's $HOME and the player,
// exclude each other too. Within one process it is taken again freely: the
// command line holds it for a whole command, the steps inside take it too.
class RunLock {
public:
    RunLock();
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    // False when another run holds it: this one must change nothing.
    bool Held() const { return held; }

private:
    bool held = false;
    std::vector<std::unique_ptr<disk::primitives::NamedLock>> locks;
};

// What a run that finds the lock held says (an Error line).
inline constexpr const char* AnotherRunLine =
    "Another installation or uninstallation of MOXI is running: wait until it has ended, then run again. "
    "Nothing was changed.";
