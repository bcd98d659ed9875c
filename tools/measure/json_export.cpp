/*
 * Builds the JSON document of a whole measurement from the settings, the result, the build and the
 * machine's conditions before and after the runs. Each unit becomes one object that joins its raw
 * run times, its summary, the spread of its processes' medians and the outcome of checking its
 * printed texts. Values that may be missing go through orNull or a test of their own, so that most
 * gaps show as null. The statistics of a unit without runs are the exception: there the keys are
 * left out.
 */
#include "tools/measure/json_export.h"

#include <algorithm>
#include <cmath>

namespace measure {

namespace {

// Takes anything that tests as true when it holds a value and yields it with *, such as
// std::optional. The test is for presence, so an optional holding 0 or false is written as that
// value and not as null.
nlohmann::json orNull(const auto& value)
{
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

// Works on one median per process, so a process with many runs weighs no more than one with few.
ProcessSpread processSpread(const UnitResult& unit)
{
    ProcessSpread spread;
    const std::vector<double> medians = processMedians(unit);
    // Without medians there is no element for min_element to point to; the spread stays at zeros
    // with no deviation.
    if (medians.empty()) return spread;
    spread.least = *std::min_element(medians.begin(), medians.end());
    spread.greatest = *std::max_element(medians.begin(), medians.end());
    if (medians.size() > 1) {
        double sum = 0, squares = 0;
        for (double m : medians) sum += m;
        const double mean = sum / double(medians.size());
        for (double m : medians) squares += (m - mean) * (m - mean);
        // Divides by one less than the number of medians, the sample deviation, which is why a
        // single median gets none. Medians of 100, 110 and 120 have squares summing to 200, and
        // 200 / 2 gives a deviation of 10.
        spread.standardDeviation = std::sqrt(squares / double(medians.size() - 1));
    }
    return spread;
}

nlohmann::json resultJson(const Settings& settings, const MeasureResult& result,
                          const BuildInfo& build, const MachineInfo& machine,
                          const RunConditions& before, const RunConditions& after)
{
    using nlohmann::json;
    json document;
    document["schema_version"] = schemaVersion;
    document["time_utc"] = before.utcTime;
    // nlohmann::json makes an object of a braced list when each element is a pair that starts with
    // a string; an element of another shape would turn the whole list into an array.
    document["tool"] = {
        {"name",            "quorivn-measure"},
        {"version",         build.version    },
        {"source_revision", sourceRevision() },
        {"compiler",        build.compiler   },
        {"flags",           build.flags      }
    };
    // The governor and the boost are those found at the start; the load average alone is recorded
    // at both ends.
    document["machine"] = {
        {"processor",          machine.processor         },
        {"logical_processors", machine.logicalProcessors },
        {"kernel",             machine.kernel            },
        {"governor",           orNull(before.governor)   },
        {"boost",              orNull(before.boost)      },
        {"load_average_start", orNull(before.loadAverage)},
        {"load_average_end",   orNull(after.loadAverage) }
    };
    // Of runs and min_time_s exactly one is null: a fixed number of runs leaves the minimum time
    // without effect. The number of processes comes from the result, not from the settings.
    document["settings"] = {
        {"display",        displayName(settings.display)                         },
        {"units",          settings.units                                        },
        {"warmup",         settings.warmup                                       },
        {"runs",           settings.runs ? json(*settings.runs) : json(nullptr)  },
        {"min_time_s",     settings.runs ? json(nullptr) : json(settings.minTime)},
        {"processes",      result.processes                                      },
        {"cpu",            settings.cpu ? json(*settings.cpu) : json(nullptr)    },
        {"pinned",         settings.cpu.has_value()                              },
        {"passes_per_run", passCount                                             }
    };
    // Made an array at once, since a default json is null and would be written so if nothing were
    // added.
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
        // With no runs the object holds just "runs": 0, so a reader must look at that count before
        // asking for the other keys.
        if (s.runs > 0) {
            statistics["min_ns"] = s.min;
            statistics["median_ns"] = s.median;
            statistics["mean_ns"] = s.mean;
            statistics["sd_ns"] = orNull(s.standardDeviation);
            statistics["max_ns"] = s.max;
            // A single run has no deviation from its own median to speak of, so null stands here
            // in place of a number.
            statistics["mad_ns"] = s.runs > 1 ? json(s.medianAbsoluteDeviation) : json(nullptr);
        }
        const ProcessSpread spread = processSpread(unit);
        // One count per process: processes with 3 and 2 runs give [3, 2], which keeps the grouping
        // beside the list of run times.
        json counts = json::array();
        for (const auto& runs : processesOf(unit)) counts.push_back(runs.size());
        json pass200 = json::object();
        for (int text = 0; text < textsPerPass; ++text)
            pass200[std::string(textName(text))] = unit.lastPass[text];
        // The overhead per run is the sum of both parts, while the last field holds the part that
        // lies within the timed span: 40 ns inside and 60 ns after give 100 and 40.
        units.push_back({
            {"name",                  unit.name                                            },
            {"run_times_ns",          unit.runTimes                                        },
            {"process_runs",          counts                                               },
            {"process_medians_ns",    processMedians(unit)                                 },
            {"process_median_sd_ns",  orNull(spread.standardDeviation)                     },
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
            {"median_ratio", result.softOverX87->ratio        },
            {"ci95_low",     orNull(result.softOverX87->low)  },
            {"ci95_high",    orNull(result.softOverX87->high) },
            {"method",       bootstrapMethod(result.processes)}
        };
    } else {
        // The key is present even without a ratio, so readers can test it for null.
        document["soft_over_x87"] = nullptr;
    }
    return document;
}

}  // namespace measure
