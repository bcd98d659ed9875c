#include "tools/measure/output_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using namespace measure;

class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/quorivn-output-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    bool partialThere() const
    {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().find(".partial-") != std::string::npos)
                return true;
        return false;
    }
    std::string folder;
};

// An end signal while the file is being written ends the writer by that signal, and takes the
// partial file with it: the path names nothing, as before.
TEST_F(OutputFileTest, AnEndSignalWhileWritingLeavesNoPartialFile)
{
    const std::string path = folder + "/result.json";
    // Large enough that the write takes a while; the signal is sent once the partial file shows.
    const std::string text(std::size_t(256) << 20, 'x');
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGXFSZ, SIGPIPE}) {
        SCOPED_TRACE(strsignal(signal));
        bool caught = false;
        for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                std::string whyNot;
                _exit(writeOutputFile(path, text, whyNot) ? 0 : 3);
            }
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!partialThere() && std::chrono::steady_clock::now() < deadline &&
                   waitpid(child, nullptr, WNOHANG) == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            kill(child, signal);
            int status = 0;
            waitpid(child, &status, 0);
            if (WIFSIGNALED(status)) {
                caught = true;
                EXPECT_EQ(WTERMSIG(status), signal);
                EXPECT_FALSE(partialThere());
                EXPECT_FALSE(std::filesystem::exists(path));
            }
            std::filesystem::remove(path);
        }
        EXPECT_TRUE(caught) << "the write was over before every signal";
    }
}

// A signal the writer was told to ignore stays ignored, and the file is written whole.
TEST_F(OutputFileTest, AnIgnoredSignalStaysIgnored)
{
    const std::string path = folder + "/result.json";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGHUP, SIG_IGN);
        raise(SIGHUP);
        std::string whyNot;
        const bool written = writeOutputFile(path, "{}\n", whyNot);
        struct sigaction after {};
        sigaction(SIGHUP, nullptr, &after);
        _exit(written && after.sa_handler == SIG_IGN ? 0 : 3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(std::filesystem::file_size(path), 3u);
}

}  // namespace
