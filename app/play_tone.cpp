#include "app/play_tone.h"

#include <algorithm>
#include <cmath>

#include "host/host_services.h"
#include "runtime/key_traps.h"
#include "support/runtime_error.h"

// Out of line, so that an error is placed at the statement that called it.
[[gnu::noinline]] void playTone(std::int16_t frequency, float duration)
{
    // Below 37 Hz there is no tone to sound, 0 and negative frequencies included.
    if (frequency < 37 || !(duration >= 0)) raiseRuntimeError(ErrorNumber::IllegalFunctionCall);
    if (duration == 0) {
        host::hostServices().stopTones();
        return;
    }
    const long n = std::lround(std::min(22 * duration, 65535.0F));
    const int length = static_cast<int>(std::min(65535L, n + n / 2));
    if (n == 0) return;
    // Keeps at most one tone waiting behind the sounding one. Presses are still collected for the
    // traps meanwhile; a handler is entered only at the next statement boundary.
    for (;;) {
        const auto tones = host::hostServices().toneState();
        if (tones.queuedNotStarted < 2 && !(tones.sounding && tones.stepsLeft >= 2)) break;
        collectPressMarks();
        host::hostServices().waitForToneChange(tones.changes, 1);
    }
    host::hostServices().queueTone(frequency, length);
}
