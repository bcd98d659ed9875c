#pragma once

// Prints the speed factor for elapsed seconds t, with the scale stretch and the blinking marker
// or one of the two messages, then continues in the idle loop.
[[noreturn]] void showScore(float elapsedSeconds);
