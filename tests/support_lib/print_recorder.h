#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "console/text_screen.h"

// One console operation's changed cells, as the console's observer hears of them: where they
// start, their codes as text and the attribute of the first.
struct Print {
    int row, column;
    std::string text;
    std::uint8_t attribute;
    bool operator==(const Print&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Print& print);

// Thrown by a PrintRecorder at the print its test has no business with: the code under test
// has run on past what the test looks at.
struct RecordingEnded {};

// Records every print of the code under test, until one that starts at a cell for which
// endsAt says yes: that one throws RecordingEnded instead.
class PrintRecorder : public ScreenObserver {
public:
    using EndTest = bool (*)(int firstIndex);
    explicit PrintRecorder(EndTest endsAt) : endsAt_(endsAt) {}

    std::vector<Print> prints;

    void cellsChanged(const TextScreen& screen, int firstIndex, int lastIndex) override;
    void consoleRestored(const TextScreen&) override {}

private:
    EndTest endsAt_;
};
