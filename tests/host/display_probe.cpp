// A small program that drives the display and process layer on its terminal, step by step at
// the keys the host tests send, so that they can read the result back through the emulator.
//
//   display_probe pattern          draw the pattern screen; redraw on SIGWINCH; end at 'q'
//   display_probe random SEED N [redrawing]
//                                  N random steps, one per key; "redrawing" adds a thread that
//                                  redraws all the time
//   display_probe restore          pattern, cursor to 24,14, restore twice, then print "Z"
//   display_probe crash KIND       pattern, then at 'c': segv, abort, throw or fpe
//   display_probe order            prints to standard output between two draws
//   display_probe process          reports the process layer on standard output, exits 42
//   display_probe output           tells on the terminal whether standard output is the
//                                  display, as it is and then as another terminal, exits 43
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "host/process.h"
#include "host/terminal.h"
#include "tests/host/display_scenarios.h"

namespace {

using display_scenarios::Screen;

int readKey()
{
    unsigned char key;
    while (read(host::terminalFd(), &key, 1) != 1) {
    }
    return key;
}

void waitForKey(int wanted)
{
    while (readKey() != wanted) {
    }
}

void drawAll(const Screen& screen)
{
    // Row by row, as a program draws: the first row in one piece, the rest in halves.
    host::drawCells(screen.data(), 0, 79);
    for (int first = 80; first < static_cast<int>(screen.size()); first += 40)
        host::drawCells(screen.data(), first, first + 39);
}

// The keyboard reader does this in the program: SIGWINCH arrives on its thread, which redraws.
void redrawOnResize()
{
    sigset_t resize;
    sigemptyset(&resize);
    sigaddset(&resize, SIGWINCH);
    pthread_sigmask(SIG_BLOCK, &resize, nullptr);
    std::thread([resize] {
        for (;;) {
            int signalNumber = 0;
            if (sigwait(&resize, &signalNumber) == 0) host::redrawDisplay();
        }
    }).detach();
}

int runPattern()
{
    drawAll(display_scenarios::patternScreen());
    waitForKey('q');
    host::showCursorAt(25, 1);
    host::restoreTerminal();
    return 0;
}

int runRandom(unsigned seed, int steps, bool redrawing)
{
    std::atomic<bool> done{false};
    std::thread redrawer;
    if (redrawing) {
        redrawer = std::thread([&] {
            while (!done) {
                host::redrawDisplay();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    std::mt19937 random(seed);
    Screen screen = display_scenarios::patternScreen();
    drawAll(screen);
    for (int step = 0; step < steps; ++step) {
        waitForKey('n');
        const auto range = display_scenarios::randomStep(random, screen);
        host::drawCells(screen.data(), range.first, range.last);
    }
    waitForKey('q');
    done = true;
    if (redrawer.joinable()) redrawer.join();
    host::restoreTerminal();
    return 0;
}

int runRestore()
{
    Screen screen = display_scenarios::patternScreen();
    screen[display_scenarios::indexOf(24, 14)] = {'Y', 0x9E};  // blinking yellow on blue
    drawAll(screen);
    host::showCursorAt(24, 14);
    host::restoreTerminal();
    host::restoreTerminal();
    host::writeStandardOutput("Z");
    return 0;
}

int runCrash(const std::string& kind)
{
    host::installCrashHandlers();
    drawAll(display_scenarios::patternScreen());
    waitForKey('c');
    if (kind == "segv") {
        // A real fault, which the undefined behaviour checks cannot see coming (as they would a
        // store through a null pointer): a store to a page that may not be written.
        void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
    } else if (kind == "abort") {
        std::abort();
    } else if (kind == "throw") {
        throw std::runtime_error("not caught");
    } else if (kind == "fpe") {
        std::raise(SIGFPE);
    }
    return 1;
}

int runOrder()
{
    Screen screen = display_scenarios::patternScreen();
    drawAll(screen);
    host::showCursorAt(10, 1);
    host::writeStandardOutput("ABC");
    for (int column = 1; column <= 3; ++column)
        screen[display_scenarios::indexOf(10, column)] = {static_cast<std::uint8_t>('w' + column),
                                                          7};
    host::drawCells(screen.data(), display_scenarios::indexOf(10, 1),
                    display_scenarios::indexOf(10, 3));
    host::restoreTerminal();
    return 0;
}

int runProcess()
{
    std::string report;
    for (const auto& entry : host::environmentStrings()) report += "env " + entry + "\n";
    report +=
        std::string("stdin ") + (host::standardInputIsTerminal() ? "terminal" : "other") + "\n";
    report +=
        std::string("stdout ") + (host::standardOutputIsTerminal() ? "terminal" : "other") + "\n";
    report += std::string("coprocessor ") + (host::hasCoprocessor() ? "yes" : "no") + "\n";
    std::string input;
    for (int byte; (byte = host::readStandardInputByte()) >= 0;) input += static_cast<char>(byte);
    report += "input " + std::to_string(input.size()) + " [" + input + "]\n";
    host::writeStandardOutput(report);
    host::exitProcess(42);
}

// Whether standard output is the display: as the probe was started, then with another terminal
// (not the controlling one) in its place.
int runOutput()
{
    const auto answer = [] { return host::standardOutputIsDisplay() ? "yes" : "no"; };
    std::string report = std::string("stdout display ") + answer();
    const int other = posix_openpt(O_RDWR | O_NOCTTY);
    if (other < 0 || grantpt(other) != 0 || unlockpt(other) != 0) return 4;
    const int otherSide = open(ptsname(other), O_RDWR | O_NOCTTY);
    if (otherSide < 0 || dup2(otherSide, STDOUT_FILENO) < 0) return 4;
    report += std::string(", another terminal ") + answer() + "\r\n";
    if (write(host::terminalFd(), report.data(), report.size()) < 0) return 4;
    host::exitProcess(43);
}

}  // namespace

// An exception that escapes ends the probe, and its test reports that.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv)
{
    const std::string scenario = argc > 1 ? argv[1] : "";
    if (scenario == "process") return runProcess();
    std::string whyNot;
    if (!host::openTerminal(whyNot)) {
        std::fprintf(stderr, "display_probe: %s\n", whyNot.c_str());
        return 3;
    }
    redrawOnResize();
    if (scenario == "pattern") return runPattern();
    if (scenario == "random" && argc > 3)
        return runRandom(std::stoul(argv[2]), std::stoi(argv[3]),
                         argc > 4 && std::strcmp(argv[4], "redrawing") == 0);
    if (scenario == "restore") return runRestore();
    if (scenario == "crash" && argc > 2) return runCrash(argv[2]);
    if (scenario == "order") return runOrder();
    if (scenario == "output") return runOutput();
    std::fprintf(stderr, "display_probe: unknown scenario\n");
    return 2;
}
