#include "tests/support_lib/handler_entries.h"

#include <string>

#include "tests/support_lib/scheduling.h"
#include "tests/support_lib/screens.h"

namespace e2e {

int pagesShown(TerminalSession& session)
{
    int count = 0;
    const auto& bytes = session.terminalBytes();
    for (auto at = bytes.find("SPACE BAR"); at != std::string::npos;
         at = bytes.find("SPACE BAR", at + 1))
        ++count;
    return count;
}

bool visitTheInfoPage(TerminalSession& session, int visits)
{
    // A quarter of the allowance is over five seconds of real-time tones.
    if (visits > handlerEntryAllowance / 4)
        scheduling::expectScheduledIn({scheduling::handlerEntries, scheduling::windowSessions});
    const int before = pagesShown(session);
    session.send(keys::f2);
    for (int visit = 1; visit <= visits; ++visit) {
        if (!session.waitUntil([&](TerminalSession& s) { return pagesShown(s) == before + visit; }))
            return false;
        // F2 is suspended on the page: its press is kept for the drawing that the space starts.
        if (visit < visits) session.send(keys::f2);
        session.send(keys::space);
    }
    return waitForMainScreen(session);
}

}  // namespace e2e
