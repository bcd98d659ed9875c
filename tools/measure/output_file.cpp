#include "tools/measure/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace measure {

namespace {

// The partial file's name while one exists, for the signal handler to remove.
char partialName[PATH_MAX + 32];
volatile sig_atomic_t partialExists = 0;

constexpr int endSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,
                              SIGXFSZ, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2};

void removePartialAndEnd(int signal, siginfo_t* info, void*)
{
    // A write beyond the file size limit (the kernel sends it as from the tool itself): the
    // write fails with EFBIG and the tool says so. Sent by another, it ends the tool.
    if (signal == SIGXFSZ && info != nullptr && info->si_pid == getpid()) return;
    if (partialExists) unlink(partialName);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, nullptr);
    raise(signal);
}

// The end signals' handlers while a partial file exists, and the ones before put back after.
class PartialFileGuard {
public:
    PartialFileGuard()
    {
        struct sigaction action {};
        action.sa_sigaction = removePartialAndEnd;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        for (const int signal : endSignals) sigaddset(&action.sa_mask, signal);
        for (std::size_t k = 0; k < std::size(endSignals); ++k) {
            sigaction(endSignals[k], nullptr, &before_[k]);
            // A signal the tool was told to ignore stays ignored.
            if (before_[k].sa_handler != SIG_IGN) sigaction(endSignals[k], &action, nullptr);
        }
    }
    ~PartialFileGuard()
    {
        for (std::size_t k = 0; k < std::size(endSignals); ++k)
            sigaction(endSignals[k], &before_[k], nullptr);
    }
    PartialFileGuard(const PartialFileGuard&) = delete;
    PartialFileGuard& operator=(const PartialFileGuard&) = delete;

private:
    struct sigaction before_[std::size(endSignals)]{};
};

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// Where the text goes: the path itself, or the file a symbolic link leads to. "" with whyNot
// set when that is no regular file or path that names nothing yet.
std::string targetOf(const std::string& path, std::string& whyNot)
{
    struct stat node {};
    if (lstat(path.c_str(), &node) != 0) {
        if (errno != ENOENT) {
            whyNot = quoted(path) + " cannot be written: " + std::strerror(errno);
            return "";
        }
        return path;
    }
    if (S_ISLNK(node.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved) == nullptr) {
            whyNot = quoted(path) + " is a symbolic link that leads to no file";
            return "";
        }
        if (stat(resolved, &node) != 0) {
            whyNot = quoted(path) + " cannot be written: " + std::strerror(errno);
            return "";
        }
        if (!S_ISREG(node.st_mode)) {
            whyNot = quoted(path) + " leads to " + quoted(resolved) + ", which is no regular file";
            return "";
        }
        return resolved;
    }
    if (S_ISDIR(node.st_mode)) {
        whyNot = quoted(path) + " is a directory";
        return "";
    }
    if (!S_ISREG(node.st_mode)) {
        whyNot = quoted(path) + " is no regular file";
        return "";
    }
    return path;
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool writeAll(int fd, const std::string& text)
{
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

}  // namespace

std::string outputPathProblem(const std::string& path)
{
    if (path.empty()) return "an empty file name";
    if (path == "-") return "";
    std::string whyNot;
    const std::string target = targetOf(path, whyNot);
    if (target.empty()) return whyNot;
    const std::string folder = folderOf(target);
    struct stat node {};
    if (stat(folder.c_str(), &node) != 0 || !S_ISDIR(node.st_mode) ||
        access(folder.c_str(), W_OK) != 0)
        return quoted(path) + " cannot be written: " + std::strerror(errno ? errno : ENOTDIR);
    return "";
}

bool writeOutputFile(const std::string& path, const std::string& text, std::string& whyNot)
{
    if (path == "-") {
        if (writeAll(STDOUT_FILENO, text)) return true;
        whyNot = "standard output cannot be written: " + std::string(std::strerror(errno));
        return false;
    }
    // Looked at again: the node may have changed since the check before the runs.
    const std::string target = targetOf(path, whyNot);
    if (target.empty()) return false;
    const auto failed = [&](int error) {
        whyNot = quoted(path) + " cannot be written: " + std::strerror(error);
        return false;
    };
    const std::string pattern = target + ".partial-XXXXXX";
    if (pattern.size() >= sizeof partialName) return failed(ENAMETOOLONG);
    PartialFileGuard guard;
    std::memcpy(partialName, pattern.c_str(), pattern.size() + 1);
    sigset_t ends, before;
    sigemptyset(&ends);
    for (const int signal : endSignals) sigaddset(&ends, signal);
    // The name is made and marked as one step, so that no end signal falls between.
    sigprocmask(SIG_BLOCK, &ends, &before);
    const int fd = mkstemp(partialName);
    partialExists = fd >= 0;
    const int openError = errno;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (fd < 0) return failed(openError);
    const auto removePartial = [&] {
        sigprocmask(SIG_BLOCK, &ends, &before);
        unlink(partialName);
        partialExists = 0;
        sigprocmask(SIG_SETMASK, &before, nullptr);
    };
    bool written = writeAll(fd, text);
    int error = written ? 0 : errno;
    // mkstemp's 0600 would surprise: the file is as any other the user writes, or keeps the
    // mode of the file it replaces.
    struct stat old {};
    if (stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        fchmod(fd, old.st_mode & 07777);
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    if (written && fsync(fd) != 0 && errno != EINVAL) {
        written = false;
        error = errno;
    }
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        removePartial();
        return failed(error);
    }
    sigprocmask(SIG_BLOCK, &ends, &before);
    const bool renamed = std::rename(partialName, target.c_str()) == 0;
    error = errno;
    if (renamed)
        partialExists = 0;
    else
        unlink(partialName);
    partialExists = 0;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (!renamed) return failed(error);
    return true;
}

}  // namespace measure
