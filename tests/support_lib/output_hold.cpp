/*
 * Stops a program's terminal output and detects when the program has come to rest behind it. The
 * terminal is found through the process's descriptor 0 and suspended on construction; release or
 * destruction resumes it. Both waits poll /proc, and the second also polls the terminal, until the
 * wanted state has lasted several samples.
 */
#include "tests/support_lib/output_hold.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support_lib/target_program.h"

namespace e2e {
namespace {

// Whether the condition holds on several samples in a row before the timeout.
bool holdsForAWhile(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    using namespace std::chrono_literals;
    // One failed sample restarts the count, so five successes span at least four 2 ms pauses and a
    // momentary sleep is not enough.
    constexpr int samplesInARow = 5;
    const auto deadline = std::chrono::steady_clock::now() + timeout * target::slowdown();
    int seen = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        seen = condition() ? seen + 1 : 0;
        if (seen == samplesInARow) return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

// The scheduler state in a thread's stat file: 'S' while it sleeps, 'R' while it runs or waits
// for a processor.
char threadState(const std::string& statPath)
{
    std::ifstream file(statPath);
    const std::string stat((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    // For "42 (a) b) S 1" the last parenthesis precedes " S", so the state is two characters on.
    const auto end = stat.rfind(')');  // the command name may hold spaces and parentheses
    if (end == std::string::npos || end + 2 >= stat.size()) return '?';
    return stat[end + 2];
}

char mainThreadState(int pid) { return threadState("/proc/" + std::to_string(pid) + "/stat"); }

bool allThreadsSleep(int pid)
{
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        if (threadState((task.path() / "stat").string()) != 'S') return false;
    }
    // If the task folder cannot be opened the loop runs no pass; the error keeps that from
    // counting as all asleep.
    return !error;
}

bool callWaitsForRoom(int pid) { return target::waitsForRoom(target::systemCallOf(pid)); }

}  // namespace

bool mainThreadWaitsForRoom(int pid)
{
    // The state is read on both sides of the call, so a thread seen running at either moment is
    // rejected.
    return mainThreadState(pid) == 'S' && callWaitsForRoom(pid) && mainThreadState(pid) == 'S';
}

OutputHold::OutputHold(int pid) : pid_(pid)
{
    char path[256] = {};
    const std::string link = "/proc/" + std::to_string(pid) + "/fd/0";
    // readlink adds no terminator; the zeroed buffer and the spare byte supply it.
    if (readlink(link.c_str(), path, sizeof path - 1) > 0)
        fd_ = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ >= 0) tcflow(fd_, TCOOFF);
}

OutputHold::~OutputHold()
{
    release();
    if (fd_ >= 0) close(fd_);
}

void OutputHold::release() const
{
    if (fd_ >= 0) tcflow(fd_, TCOON);
}

bool OutputHold::waitUntilBlocked(std::chrono::milliseconds timeout) const
{
    return holdsForAWhile([&] { return mainThreadWaitsForRoom(pid_); }, timeout);
}

bool OutputHold::waitUntilInputTaken(std::chrono::milliseconds timeout) const
{
    return holdsForAWhile(
        [&] {
            int unread = -1;
            return ioctl(fd_, FIONREAD, &unread) == 0 && unread == 0 && allThreadsSleep(pid_);
        },
        timeout);
}

}  // namespace e2e
