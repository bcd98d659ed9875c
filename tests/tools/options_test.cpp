/*
 * Checks the measuring tool's command-line parser by handing it argument lists and inspecting the
 * result: settings when a run should go ahead, otherwise an exit code with text for standard
 * output or standard error. Every test goes through one helper, which supplies the program name
 * and states whether the processor has an x87. Refused command lines are held in a table and share
 * one set of checks, while accepted ones, the missing x87, help and version are checked field by
 * field.
 */
#include "tools/measure/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace measure;

// Pretends an x87 is there unless told otherwise, so that the expected units do not depend on the
// machine running the tests.
ParsedCommandLine parse(std::vector<std::string> arguments, bool hasX87 = true)
{
    // Takes the place of argv[0]. It has to go in before any c_str() is taken, because the
    // insertion moves the strings and may reallocate the vector. The array built below has no
    // closing null pointer as main's has, so the parser must go by the count.
    arguments.insert(arguments.begin(), "quorivn-measure");
    std::vector<const char*> argv;
    argv.reserve(arguments.size());
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    return parseCommandLine(int(argv.size()), argv.data(), hasX87);
}

TEST(Options, BadCommandLinesGiveOneLineNamingTheOptionAndTheUsage)
{
    struct Case {
        std::vector<std::string> arguments;
        // A part of the expected error, looked for anywhere in the text. Some entries hold just
        // its beginning, such as the bare option name for a missing value.
        const char* message;
    };
    // The limit on time covers all units together: 1801 s for the two default units makes 3602 s,
    // over the 3600 of an hour, while a single unit is refused from 3601 s. The run counts
    // 2147483647 and 2147483648 lie on either side of the largest 32-bit int, and both must be
    // reported as too large, not wrapped round to another number. QUORIVN_HAS_CAIRO is used as a
    // value here, so every build must define it, as 0 where plots are not drawn.
    const Case cases[] = {
        {{"--runs", "0"},                          "--runs: '0' is not a whole number of 1 or more"               },
        {{"--runs", "x"},                          "--runs: 'x' is not a whole number of 1 or more"               },
        {{"--runs", "5x"},                         "--runs: '5x' is not a whole number of 1 or more"              },
        {{"--runs", "99999999999"},                "--runs: '99999999999' is more than 1000000, the most"         },
        {{"--runs", "2147483648"},                 "--runs: '2147483648' is more than 1000000, the most"          },
        {{"--runs", "2147483647"},                 "--runs: '2147483647' is more than 1000000, the most"          },
        {{"--warmup", "10001"},                    "--warmup: '10001' is more than 10000, the most"               },
        {{"--processes", "0"},                     "--processes: '0' is not a whole number of 1 or more"          },
        {{"--processes", "1001"},                  "--processes: '1001' is more than 1000, the most"              },
        {{"--cpu", "99999"},                       "--cpu: '99999' is more than 1023, the most"                   },
        {{"--min-time", "1801"},                   "--min-time: '1801' s for each of 2 units is more than an hour"},
        {{"--unit", "soft", "--min-time", "3601"}, "--min-time: '3601' s for each of 1 units"                     },
        {{"--runs", ""},                           "--runs: '' is not a whole number of 1 or more"                },
        {{"--min-time", ""},                       "--min-time: '' is not a number of seconds"                    },
        {{"--cpu", ""},                            "--cpu: '' is not a whole number of 0 or more"                 },
        {{"--warmup", ""},                         "--warmup: '' is not a whole number of 0 or more"              },
        {{"--processes", ""},                      "--processes: '' is not a whole number"                        },
        {{"--export-csv", "/"},                    "--export-csv: '/' is a directory"                             },
        {{"--export-markdown", ""},                "--export-markdown: an empty file name"                        },
        {{"--plot", "runs.jpg"},                   "--plot: 'runs.jpg' ends in neither .svg nor .png"             },
        {{"--plot", "/nonexistent/p.svg"},
         QUORIVN_HAS_CAIRO ? "--plot: '/nonexistent/p.svg' cannot be written"
                           : "--plot: this build draws no plots"                                                  },
        {{"--json", "-", "--export-csv", "-"},
         "--export-csv: standard output takes one result only"                                                    },
        {{"--unit", "fpga"},                       "--unit: 'fpga' is not one of x87, soft, both"                 },
        {{"--display", "crt"},                     "--display: 'crt' is not one of model, pty, window"            },
        {{"--warmup", "-1"},                       "--warmup: '-1' is not a whole number of 0 or more"            },
        {{"--min-time", "soon"},                   "--min-time: 'soon' is not a number of seconds"                },
        {{"--min-time", "-2"},                     "--min-time: '-2' is not a number of seconds"                  },
        {{"--cpu", "first"},                       "--cpu: 'first' is not a whole number of 0 or more"            },
        {{"--json", "/nonexistent/r.json"},        "--json: '/nonexistent/r.json' cannot be written"              },
        {{"--json", "/"},                          "--json: '/' is a directory"                                   },
        {{"--json", ""},                           "--json: an empty file name"                                   },
        {{"--frobnicate"},                         "--frobnicate: no such option"                                 },
        {{"fast"},                                 "'fast': no option takes this argument"                        },
        {{"--runs"},                               "--runs"                                                       },
        {{"--runs", "5", "--min-time", "2"},       "--runs excludes --min-time"                                   },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const ParsedCommandLine parsed = parse(c.arguments);
        EXPECT_FALSE(parsed.settings);
        EXPECT_EQ(parsed.exitCode, 2);
        EXPECT_EQ(parsed.standardOutput, "");
        // With a start position of 0, rfind matches only at the very beginning, so this is a test
        // of the prefix.
        EXPECT_EQ(parsed.standardError.rfind("quorivn-measure: ", 0), 0u) << parsed.standardError;
        EXPECT_NE(parsed.standardError.find(c.message), std::string::npos) << parsed.standardError;
        // The message on one line, then the usage.
        const auto lineEnd = parsed.standardError.find('\n');
        // The whole remainder must equal the usage, so a message that ran over two lines would
        // fail. Without any newline, npos + 1 wraps to 0 and the entire text is compared.
        EXPECT_EQ(parsed.standardError.substr(lineEnd + 1), usageLine() + "\n");
    }
}

TEST(Options, GoodCommandLines)
{
    const auto defaults = parse({});
    // Stops the test here if there are no settings, since the lines below dereference them.
    ASSERT_TRUE(defaults.settings);
    EXPECT_EQ(defaults.settings->display, Display::Model);
    EXPECT_EQ(defaults.settings->units, (std::vector<std::string>{"x87", "soft"}));
    EXPECT_EQ(defaults.settings->warmup, 3);
    // Unset rather than 0 or some default count: a number of runs and a minimum time exclude each
    // other, and without options the minimum time of one second is what is filled in.
    EXPECT_FALSE(defaults.settings->runs);
    EXPECT_EQ(defaults.settings->minTime, 1.0);
    EXPECT_FALSE(defaults.settings->cpu);
    EXPECT_FALSE(defaults.settings->jsonPath);
    // Joined so that one comparison shows both streams to be empty.
    EXPECT_EQ(defaults.standardOutput + defaults.standardError, "");

    const auto given = parse({"--display", "pty", "--unit", "soft", "--warmup", "0", "--runs", "7",
                              "--cpu", "2", "--json", "result.json"});
    ASSERT_TRUE(given.settings) << given.standardError;
    EXPECT_EQ(given.settings->display, Display::Pty);
    EXPECT_EQ(given.settings->units, std::vector<std::string>{"soft"});
    // Zero warmup runs are accepted, unlike zero runs or processes, whose lowest value is 1.
    EXPECT_EQ(given.settings->warmup, 0);
    EXPECT_EQ(given.settings->runs, 7);
    EXPECT_EQ(given.settings->cpu, 2);
    EXPECT_EQ(given.settings->jsonPath, "result.json");

    // Also covers the form with the value joined by an equals sign. 0.25 has an exact binary
    // representation, so the time can be compared without a tolerance.
    const auto timed = parse({"--unit=x87", "--min-time", "0.25"});
    ASSERT_TRUE(timed.settings) << timed.standardError;
    EXPECT_EQ(timed.settings->units, std::vector<std::string>{"x87"});
    EXPECT_EQ(timed.settings->minTime, 0.25);

    // The most the tool takes is taken; "-" is standard output, which then holds the result.
    const auto most =
        parse({"--runs", "1000000", "--warmup", "10000", "--processes", "1000", "--cpu", "1023",
               "--json", "-", "--export-csv", "runs.csv", "--export-markdown", "table.md"});
    ASSERT_TRUE(most.settings) << most.standardError;
    EXPECT_EQ(most.settings->runs, 1000000);
    // The last value accepted: the table of bad command lines refuses 10001 here, and likewise
    // 1001 processes against the 1000 below.
    EXPECT_EQ(most.settings->warmup, 10000);
    EXPECT_EQ(most.settings->processes, 1000);
    EXPECT_EQ(most.settings->cpu, 1023);
    EXPECT_EQ(most.settings->jsonPath, "-");
    EXPECT_EQ(most.settings->csvPath, "runs.csv");
    EXPECT_EQ(most.settings->markdownPath, "table.md");
    // A build without Cairo refuses --plot and returns no settings, so there would be nothing to
    // dereference.
    if (QUORIVN_HAS_CAIRO) {
        EXPECT_EQ(parse({"--plot", "runs.png"}).settings->plotPath, "runs.png");
    }
    EXPECT_TRUE(most.settings->resultOnStandardOutput());
    EXPECT_FALSE(defaults.settings->resultOnStandardOutput());
    EXPECT_EQ(defaults.settings->processes, 20);
    // One unit for 3600 s is exactly an hour and still allowed; one second more is among the
    // refused cases.
    EXPECT_EQ(parse({"--unit", "soft", "--min-time", "3600"}).settings->minTime, 3600);
}

// The processor's answer is given to the parser, so a machine without an x87 is one argument.
TEST(Options, WithoutAnX87OnlyTheSoftwareUnit)
{
    const auto defaults = parse({}, false);
    ASSERT_TRUE(defaults.settings);
    // With no unit named, the default shrinks from both units to the one that can run, without an
    // error.
    EXPECT_EQ(defaults.settings->units, std::vector<std::string>{"soft"});
    EXPECT_TRUE(parse({"--unit", "soft"}, false).settings);
    // An explicit request is refused instead of being cut down: "both" fails here although the
    // software unit alone could run.
    for (const char* unit : {"x87", "both"}) {
        const auto refused = parse({"--unit", unit}, false);
        EXPECT_FALSE(refused.settings);
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_NE(refused.standardError.find("--unit: '" + std::string(unit) +
                                             "' needs an x87, and this processor has none"),
                  std::string::npos);
    }
    // Help is still given on such a machine, and says there that the x87 is absent.
    EXPECT_NE(parse({"--help"}, false).standardOutput.find("this processor has no x87"),
              std::string::npos);
}

TEST(Options, HelpAndVersion)
{
    const auto help = parse({"--help"});
    // No settings, just as after an error; the exit code of 0 and the text on standard output are
    // what tell the two apart.
    EXPECT_FALSE(help.settings);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.standardError, "");
    for (const char* option : {"--display", "--unit", "--warmup", "--runs", "--min-time", "--cpu",
                               "--json", "--help", "--version"})
        EXPECT_NE(help.standardOutput.find(option), std::string::npos) << option;
    EXPECT_EQ(parse({"-h"}).standardOutput, help.standardOutput);

    const auto version = parse({"--version"});
    EXPECT_FALSE(version.settings);
    EXPECT_EQ(version.exitCode, 0);
    // Fixes the program name and the space after it but not what follows, so a new version number
    // needs no change here.
    EXPECT_EQ(version.standardOutput.rfind("quorivn-measure ", 0), 0u);
    EXPECT_EQ(version.standardOutput.back(), '\n');
    EXPECT_EQ(version.standardError, "");
}

}  // namespace
