// quorivn-measure: times the benchmark's passes on the x87 and on the software unit, the way a
// benchmark tool does, and checks every number the runs print.
#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <iostream>

#include "tools/measure/compare.h"
#include "tools/measure/options.h"
#include "tools/measure/tool.h"
#include "tools/measure/units.h"

int main(int argc, char** argv)
{
    // A standard stream the tool was started without is held by a descriptor that takes no
    // writes, so that no file the tool opens takes its number and a lost report is an error.
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            const int held = open("/dev/null", O_RDONLY);
            if (held >= 0 && held != fd) {
                dup2(held, fd);
                close(held);
            }
        }
    if (argc > 1 && std::strcmp(argv[1], "compare") == 0)
        return measure::runCompare(argc - 1, argv + 1, std::cout, std::cerr);
    const measure::ParsedCommandLine parsed =
        measure::parseCommandLine(argc, argv, measure::processorHasX87());
    std::cout << parsed.standardOutput << std::flush;
    std::cerr << parsed.standardError;
    // Help or a version that cannot be written is no success.
    if (!std::cout) return 2;
    if (!parsed.settings) return parsed.exitCode;
    if (parsed.settings->worker)
        return measure::runWorker(*parsed.settings, measure::unitsOf(*parsed.settings), std::cout,
                                  std::cerr);
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    const auto glyphs =
        std::strcmp(codeset, "UTF-8") == 0 ? measure::Glyphs::Unicode : measure::Glyphs::Ascii;
    return measure::runTool(*parsed.settings, measure::unitsOf(*parsed.settings), std::cout,
                            std::cerr, isatty(STDERR_FILENO) == 1, glyphs);
}
