#pragma once

#include <string>
#include <vector>

// The build's own programs as the tests start them: directly, or under the emulator that runs
// a cross build's programs on this machine (CMake's CMAKE_CROSSCOMPILING_EMULATOR).
namespace target {

// libfaketime for the build's machine.
extern const char* const fakeTimeLibrary;

// The address sanitizer's options for a sanitized program under libfaketime (ASAN_OPTIONS).
// The sanitizer's allocator reads the clock while it holds its lock when it times its returns
// of memory to the system; libfaketime's first clock call asks the loader for the functions it
// wraps, which allocates: a deadlock at start. Never timing the returns removes the clock read.
// The runtime is linked in, so its place among the preloaded libraries is not checked either.
inline constexpr const char* sanitizerOptionsUnderFakeTime =
    "allocator_release_to_os_interval_ms=-1:verify_asan_link_order=0";

// Sets this process's environment so that the program it starts next runs under libfaketime
// with the given FAKETIME and the monotonic clock left alone (FAKETIME_DONT_FAKE_MONOTONIC), and
// in a sanitized build with the options above.
void preloadFakeTime(const char* faketime);

// The emulator's words; empty when the build's programs run directly.
const std::vector<std::string>& emulator();

// How many times longer the build's programs may take here: an emulated machine is slower
// (and its start-up slower still), so the tests' timeouts are stretched by this.
int slowdown();

// The command with the emulator's words before the first word that is one of the build's
// programs (after a wrapper such as setsid). An LD_PRELOAD entry of the environment is handed
// to the emulated program only, not to the emulator; a command with none of the build's
// programs preloads this machine's libfaketime instead of the build's.
void prepare(std::vector<std::string>& command, std::vector<std::string>& environment);

// The same for a shell command line: the words quoted for /bin/sh.
std::string shellCommand(std::vector<std::string> command);

// Runs this test program again in place of the calling process, with the given arguments after
// its name, under the emulator when there is one; the environment as set now (LD_PRELOAD for
// the program only). Returns only when the program cannot be started.
void runSelfAgain(const std::vector<std::string>& arguments);

// The system call a program's main thread is in, as /proc/<pid>/syscall shows it: the number
// and the arguments (empty once the program is gone or runs).
std::vector<unsigned long long> systemCallOf(int pid);

// Whether that call waits for room on the terminal with no end in sight: a write, or a poll of
// two descriptors without a timeout. Under the emulator the calls are the build machine's own
// (qemu makes them for the program), with their numbers and forms.
bool waitsForRoom(const std::vector<unsigned long long>& call);

// A poll of two descriptors as such a call shows it: whether the call is one, and whether it
// waits without a time limit.
struct TwoDescriptorPoll {
    bool is = false;
    bool forever = false;
};
TwoDescriptorPoll twoDescriptorPollOf(const std::vector<unsigned long long>& call);

// Why a test cannot run under the emulator, for GTEST_SKIP: qemu-user passes the environment
// in reverse order and with each name once, and shows its own signal masks in /proc.
inline constexpr const char* qemuEnvironment =
    "qemu-user reverses the environment and keeps one entry per name";
inline constexpr const char* qemuSignalMasks = "qemu-user shows its own signal masks in /proc";

}  // namespace target
