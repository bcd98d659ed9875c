// quorivn-measure: times the benchmark's passes on the x87 and on the software unit, the way a
// benchmark tool does, and checks every number the runs print.
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <iostream>

#include "tools/measure/options.h"
#include "tools/measure/tool.h"
#include "tools/measure/units.h"

int main(int argc, char** argv)
{
    const measure::ParsedCommandLine parsed =
        measure::parseCommandLine(argc, argv, measure::processorHasX87());
    std::cout << parsed.standardOutput;
    std::cerr << parsed.standardError;
    if (!parsed.settings) return parsed.exitCode;
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    const auto glyphs =
        std::strcmp(codeset, "UTF-8") == 0 ? measure::Glyphs::Unicode : measure::Glyphs::Ascii;
    return measure::runTool(*parsed.settings, measure::unitsOf(*parsed.settings), std::cout,
                            std::cerr, isatty(STDERR_FILENO) == 1, glyphs);
}
