#pragma once

#include "tests/support_lib/terminal_session.h"

// Reaching the program's one run-time error in practice: every handler entry is kept for the rest
// of the run, so 91 visits of the information page use them up and the 92nd entry is reported.
namespace e2e {

inline constexpr int handlerEntryAllowance = 91;

// How many times the information page has been drawn so far.
int pagesShown(TerminalSession& session);

// From the main screen: shows the information page visits times and leaves the last visit back
// on the main screen with its keys armed. F2 is pressed on each page before its space, so that the
// next drawing enters the page again at once: one exchange with the program a visit.
bool visitTheInfoPage(TerminalSession& session, int visits);

}  // namespace e2e
