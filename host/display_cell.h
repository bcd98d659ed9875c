#pragma once

#include <cstdint>

namespace host {

// One character cell of the display, as the console holds it and the terminal shows it: a code
// page 437 code and a PC attribute byte (bits 0-3 foreground, 4-6 background, 7 blink).
struct DisplayCell {
    std::uint8_t code = 32;
    std::uint8_t attribute = 7;

    friend bool operator==(const DisplayCell&, const DisplayCell&) = default;
};

}  // namespace host
