#pragma once

#include <chrono>

namespace e2e {

// Whether the program's main thread sleeps waiting for room on its terminal: in a write, or in
// the poll of two descriptors without a timeout that waits for room. A thread that is only
// passing through a write, or was preempted inside one, does not count.
bool mainThreadWaitsForRoom(int pid);

// Holds the program's terminal output back, as a terminal's flow control does, until released
// or destroyed: once the terminal's buffer is full, the program's next write blocks.
class OutputHold {
public:
    explicit OutputHold(int pid);
    ~OutputHold();
    OutputHold(const OutputHold&) = delete;
    OutputHold& operator=(const OutputHold&) = delete;

    bool held() const { return fd_ >= 0; }
    void release() const;

    // Waits until the program's main thread waits for room on the terminal, seen on several
    // samples in a row.
    bool waitUntilBlocked(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // Waits until the program has read all that was sent to it and every one of its threads
    // sleeps: a key sent while the output is held has then been taken in, seen on several
    // samples in a row.
    bool waitUntilInputTaken(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    int pid_;
    int fd_ = -1;
};

}  // namespace e2e
