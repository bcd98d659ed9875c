#include "host/process.h"

namespace host {

// No x87 on this kind of machine: the run takes the software unit.
bool hasCoprocessor() { return false; }

// The program never loads the machine's own floating-point settings here, so a thread starts
// with the platform's.
void clearThreadFloatSettings() {}

}  // namespace host
