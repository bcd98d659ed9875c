/*
 * Turns a finished measurement into one JSON document and puts it on disk in a single step. The
 * document is built whole in memory, with null where a value does not apply, so that a reader
 * finds the same top-level keys each time. Writing goes to a temporary file first, which takes the
 * real name only once all its bytes are written and it is closed. A failure comes back as false
 * with a reason.
 */
#include "tools/measure/json_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace measure {

nlohmann::json resultJson(const Settings& settings, const MeasureResult& result,
                          const BuildInfo& build, const MachineInfo& machine)
{
    using nlohmann::json;
    json document;
    document["tool"] = {
        {"name",     "quorivn-measure"},
        {"version",  build.version    },
        {"compiler", build.compiler   },
        {"flags",    build.flags      }
    };
    document["machine"] = {
        {"processor",          machine.processor        },
        {"logical_processors", machine.logicalProcessors},
        {"kernel",             machine.kernel           }
    };
    // The runs and min_time_s entries exclude each other: a fixed number of runs leaves the time
    // null, and without one the runs are null and the time is given.
    document["settings"] = {
        {"display",        settings.display == Display::Model ? "model" : "pty"  },
        {"units",          settings.units                                        },
        {"warmup",         settings.warmup                                       },
        {"runs",           settings.runs ? json(*settings.runs) : json(nullptr)  },
        {"min_time_s",     settings.runs ? json(nullptr) : json(settings.minTime)},
        {"cpu",            settings.cpu ? json(*settings.cpu) : json(nullptr)    },
        {"passes_per_run", passCount                                             }
    };
    // Made an array explicitly, so that a result without units is written as an empty list and not
    // as null.
    json units = json::array();
    for (const UnitResult& unit : result.units) {
        const Summary& s = unit.summary;
        json mismatches = json::array();
        for (const RunMismatch& m : unit.firstMismatches)
            mismatches.push_back({
                {"run",      m.run                                 },
                {"pass",     m.mismatch.pass                       },
                {"text",     std::string(textName(m.mismatch.text))},
                {"printed",  m.mismatch.printed                    },
                {"expected", m.mismatch.expected                   }
            });
        json statistics = {
            {"runs", s.runs}
        };
        // Without timed runs the figures have no meaning, so their keys are left out and only the
        // count 0 remains. The two factors further down become null in the same case, which also
        // keeps factorOf from being given a time that does not exist.
        if (s.runs > 0) {
            statistics["min_ns"] = s.min;
            statistics["median_ns"] = s.median;
            statistics["mean_ns"] = s.mean;
            statistics["sd_ns"] = s.standardDeviation;
            statistics["max_ns"] = s.max;
            statistics["mad_ns"] = s.medianAbsoluteDeviation;
        }
        json pass200 = json::object();
        for (int text = 0; text < textsPerPass; ++text)
            pass200[std::string(textName(text))] = unit.lastPass[text];
        // The first overhead entry is the sum of the parts inside and after the timed stretch; the
        // second is the inside part alone, the one that is contained in the run times.
        units.push_back({
            {"name",                  unit.name                                            },
            {"run_times_ns",          unit.runTimes                                        },
            {"statistics",            statistics                                           },
            {"factor_min",            s.runs > 0 ? json(factorOf(s.min)) : json(nullptr)   },
            {"factor_median",         s.runs > 0 ? json(factorOf(s.median)) : json(nullptr)},
            {"texts_verified",        unit.textsVerified                                   },
            {"mismatches",            unit.mismatchCount                                   },
            {"first_mismatches",      mismatches                                           },
            {"pass_200",              pass200                                              },
            {"overhead_ns_per_run",   unit.overheadInsideRun + unit.overheadAfterRun       },
            {"overhead_ns_in_timing", unit.overheadInsideRun                               }
        });
    }
    document["units"] = units;
    if (result.softOverX87) {
        document["soft_over_x87"] = {
            {"median_ratio", result.softOverX87->ratio                           },
            {"ci95_low",     result.softOverX87->low                             },
            {"ci95_high",    result.softOverX87->high                            },
            {"method",       "percentile bootstrap, " + std::to_string(bootstrapResamples) +
                           " resamples of each unit's runs"}
        };
    } else {
        document["soft_over_x87"] = nullptr;
    }
    return document;
}

bool writeJsonFile(const std::string& path, const nlohmann::json& document, std::string& whyNot)
{
    const std::string text = document.dump(2) + "\n";
    // Built from the full path, so the temporary file lies in the same folder. A rename replaces a
    // file in one step only within one file system.
    const std::string temporary = path + ".partial-XXXXXX";
    std::string name = temporary;
    // mkstemp replaces the six X's in name itself, so from here on name holds the real file name.
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        whyNot = "'" + path + "' cannot be written: " + std::strerror(errno);
        return false;
    }
    bool written = true;
    // write may take fewer bytes than offered, so the loop goes on from where it stopped. A call
    // interrupted by a signal before writing anything is repeated.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            written = false;
            break;
        }
        done += std::size_t(n);
    }
    // Kept now, because the calls that follow may overwrite errno before the message is made.
    const int error = written ? 0 : errno;
    // mkstemp's 0600 would surprise: the file is as any other the user writes.
    const mode_t mask = umask(0);
    // The mask can only be read by setting another, so it is put back at once. With a mask of 022
    // the file gets 0644.
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    if (close(fd) != 0 && written) written = false;
    // The order matters: an incomplete file is never renamed, so what path held before survives.
    if (!written || std::rename(name.c_str(), path.c_str()) != 0) {
        whyNot = "'" + path + "' cannot be written: " + std::strerror(written ? errno : error);
        // The temporary file is removed whether the writing or the renaming failed.
        unlink(name.c_str());
        return false;
    }
    return true;
}

}  // namespace measure
