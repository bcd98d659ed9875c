#pragma once

#include <cstdint>

// Queues a tone of frequency Hz (37 and up) for duration clock ticks (18.2 a second; 0 stops all
// sound), after waiting for earlier tones as the tone player requires. A longer duration than
// 65,535 ticks sounds the longest tone, its length limited as for 65,535. A frequency below 37,
// or a negative or not-a-number duration, raises "Illegal function call".
void playTone(std::int16_t frequency, float duration);
