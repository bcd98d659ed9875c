/*
 * Sends a 1-based cursor move and attribute reset to the terminal in one write call; does nothing
 * without a descriptor.
 */
#include <unistd.h>

#include <cstdio>

#include "host/terminal.h"

namespace host {

void placeCursorForOutput(int row, int column)
{
    const int fd = terminalFd();
    if (fd < 0) return;
    char bytes[32];
    // Column 81 goes out as 80; even the longest ints need 31 bytes with the terminator, so
    // nothing is truncated.
    const int length =
        std::snprintf(bytes, sizeof bytes, "\x1b[%d;%dH\x1b[0m", row, column > 80 ? 80 : column);
    [[maybe_unused]] const auto written = ::write(fd, bytes, static_cast<std::size_t>(length));
}

}  // namespace host
