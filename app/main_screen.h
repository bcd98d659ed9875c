#pragma once

#include <cstdint>

#include "runtime/continuation_points.h"

// Queues a tone of frequency Hz (37 to 32,767) for duration clock ticks (18.2 a second, 0 to
// 65,535; 0 stops all sound), after waiting for earlier tones as the tone player requires.
// Other arguments raise "Illegal function call".
void playTone(std::int16_t frequency, float duration);
