#pragma once

#include <string>
#include <thread>

#include "console/text_screen.h"

namespace measure {

// The program's display on a pseudo-terminal of 80 x 25 whose other side a thread of its own
// reads and throws away, as a fast terminal would: every change goes through the program's
// renderer and write path, and nothing reaches the user's terminal.
class PtyDisplay final : public ScreenObserver {
public:
    PtyDisplay() = default;
    ~PtyDisplay() override;
    PtyDisplay(const PtyDisplay&) = delete;
    PtyDisplay& operator=(const PtyDisplay&) = delete;

    // False, with the reason, when no pseudo-terminal can be had.
    bool open(std::string& whyNot);

    void cellsChanged(const TextScreen& screen, int firstIndex, int lastIndex) override;
    void consoleRestored(const TextScreen& screen) override;

private:
    int master_ = -1;
    int slave_ = -1;
    std::thread drainer_;
};

}  // namespace measure
