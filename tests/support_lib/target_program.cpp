/*
 * Rewrites commands and environments so that a build program starts directly or behind the
 * emulator, and reads from /proc which system call a process is in. The word list of emulator(),
 * split once from a build-time string, decides what prepare inserts, how far slowdown stretches
 * and which call numbers count. shellCommand goes through prepare, while runSelfAgain does the
 * like on the live environment before replacing the process. What systemCallOf returns is the
 * input of twoDescriptorPollOf and waitsForRoom.
 */
#include "tests/support_lib/target_program.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <string_view>

namespace target {

namespace {

bool isBuildProgram(std::string_view word)
{
    // The closing slash keeps a sibling folder out: with /b as the build folder, /b/x matches and
    // /b2/x does not. The comparison is textual, so a relative path never matches.
    constexpr std::string_view buildFolder = QUORIVN_BUILD_DIR "/";
    return word.substr(0, buildFolder.size()) == buildFolder;
}

std::string quoted(const std::string& word)
{
    std::string text = "'";
    for (const char c : word) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and a new one opened: it's becomes 'it'\''s'.
        if (c == '\'')
            text += "'\\''";
        else
            text += c;
    }
    return text + "'";
}

}  // namespace

const char* const fakeTimeLibrary = QUORIVN_FAKETIME_LIBRARY;

void preloadFakeTime(const char* faketime)
{
    setenv("LD_PRELOAD", fakeTimeLibrary, 1);
    setenv("FAKETIME", faketime, 1);
    setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
#if QUORIVN_SANITIZED
    setenv("ASAN_OPTIONS", sanitizerOptionsUnderFakeTime, 1);
#endif
}

const std::vector<std::string>& emulator()
{
    static const std::vector<std::string> words = [] {
        std::vector<std::string> split;
        // NOLINTNEXTLINE(readability-redundant-string-init): empty in a native build only
        const std::string_view list = QUORIVN_EMULATOR;
        for (std::size_t start = 0; start < list.size();) {
            std::size_t end = list.find(' ', start);
            if (end == std::string_view::npos) end = list.size();
            // Repeated spaces give no empty words, which would otherwise reach the program as
            // empty arguments.
            if (end > start) split.emplace_back(list.substr(start, end - start));
            start = end + 1;
        }
        return split;
    }();
    return words;
}

int slowdown() { return emulator().empty() ? 1 : 6; }

void prepare(std::vector<std::string>& command, std::vector<std::string>& environment)
{
#if QUORIVN_SANITIZED
    for (const std::string& entry : environment) {
        if (entry.rfind("LD_PRELOAD=", 0) == 0) {
            environment.emplace_back(std::string("ASAN_OPTIONS=") + sanitizerOptionsUnderFakeTime);
            // Appending may move the vector's storage, which would leave the loop's iterators
            // dangling, so the loop must end here.
            break;
        }
    }
#endif
    auto program = command.begin();
    while (program != command.end() && !isBuildProgram(*program)) ++program;
    if (program == command.end()) {
        // A program of this machine, not of the build: its own libfaketime.
        for (std::string& entry : environment) {
            if (entry == std::string("LD_PRELOAD=") + fakeTimeLibrary)
                entry = std::string("LD_PRELOAD=") + QUORIVN_HOST_FAKETIME_LIBRARY;
        }
        return;
    }
    if (emulator().empty()) return;
    // A wrapper stays native: setsid /b/x becomes setsid, the emulator's words, /b/x. The
    // insertion invalidates program.
    command.insert(program, emulator().begin(), emulator().end());
    // qemu passes QEMU_SET_ENV's assignments to the program it runs and keeps them from itself.
    for (std::string& entry : environment) {
        if (entry.rfind("LD_PRELOAD=", 0) == 0) entry.insert(0, "QEMU_SET_ENV=");
    }
}

std::string shellCommand(std::vector<std::string> command)
{
    std::vector<std::string> environment;
    // The environment is empty here, so only the command can change.
    prepare(command, environment);
    std::string line;
    for (const std::string& word : command) {
        if (!line.empty()) line += ' ';
        line += quoted(word);
    }
    return line;
}

std::vector<unsigned long long> systemCallOf(int pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
    std::vector<unsigned long long> values;
    for (std::string word; file >> word;) {
        char* end = nullptr;
        // Base 0 reads both the decimal call number and the 0x arguments after it.
        const unsigned long long value = std::strtoull(word.c_str(), &end, 0);
        if (end == word.c_str() || *end != '\0') break;  // "running"
        values.push_back(value);
    }
    return values;
}

TwoDescriptorPoll twoDescriptorPollOf(const std::vector<unsigned long long>& call)
{
    if (call.size() < 4 || call[2] != 2) return {};
    if (!emulator().empty()) {
        // qemu on x86-64 polls by ppoll (271), no time limit being a null pointer.
        if (call[0] != 271) return {};
        return {true, call[3] == 0};
    }
#if defined(SYS_poll)
    if (call[0] != SYS_poll) return {};
    // The timeout is an int in a wider register, so 0xffffffff and 0xffffffffffffffff must both
    // count as -1.
    return {true, static_cast<int>(call[3]) == -1};
#else
    return {};  // programs of this kind run only under the emulator here
#endif
}

bool waitsForRoom(const std::vector<unsigned long long>& call)
{
    if (call.empty()) return false;
    // Under the emulator the call is the build machine's own x86-64 write, whatever SYS_write is.
    // NOLINTNEXTLINE(bugprone-branch-clone,misc-redundant-expression): the same on x86-64 only
    const bool write = emulator().empty() ? call[0] == SYS_write : call[0] == 1;
    // A write counts whatever its descriptor.
    return write || twoDescriptorPollOf(call).forever;
}

void runSelfAgain(const std::vector<std::string>& arguments)
{
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return;
    std::vector<std::string> command = emulator();
    // readlink adds no terminating zero, so the length must bound the text.
    command.emplace_back(self, length);
    command.insert(command.end(), arguments.begin(), arguments.end());
    if (!emulator().empty()) {
        if (const char* preload = getenv("LD_PRELOAD")) {
            // preload points into the environment, so its text is copied before the variable is
            // removed.
            setenv("QEMU_SET_ENV", (std::string("LD_PRELOAD=") + preload).c_str(), 1);
            unsetenv("LD_PRELOAD");
        }
    }
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    // These pointers borrow the strings of command, which must stay unchanged until execv.
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
}

}  // namespace target
