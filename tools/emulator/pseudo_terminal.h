#pragma once
// The emulated device's line: a pseudo-terminal whose far end is what the app
// opens, in raw mode before anything is written, reachable through a symbolic
// link at a chosen path. Destroying it hangs the line up (as an unplug does)
// and removes the link.
#include <memory>
#include <string>

#include "base/result.h"

namespace tarn {

class PseudoTerminal {
public:
    // Fails with a sentence naming what went wrong. An existing symbolic link
    // at the path is replaced (a stale one from an earlier run); anything else
    // there is left alone and is an error.
    static Result<std::unique_ptr<PseudoTerminal>, std::string> open(const std::string& linkPath);
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // The device's end: read what the app writes, write what it should read.
    int descriptor() const { return master_; }
    // The far end's own path (/dev/pts/N) and the link to it.
    const std::string& linePath() const { return linePath_; }
    const std::string& linkPath() const { return linkPath_; }

    // Whether the app holds the far end open right now.
    bool farEndOpen() const;

private:
    PseudoTerminal(int master, std::string linePath, std::string linkPath);

    int master_;
    std::string linePath_;
    std::string linkPath_;
};

}  // namespace tarn
