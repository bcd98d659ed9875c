/*
 * Counts each read, then runs the hook before returning the stored time.
 */
#include "tests/fakes/fake_wall_clock.h"

namespace fakes {

SetClock::SetClock(host::WallClock time) : time_(time) {}

host::WallClock SetClock::read()
{
    ++reads_;
    if (onRead) onRead(reads_);
    return time_;
}

}  // namespace fakes
