#pragma once

#include <ostream>
#include <string>

#include "tools/measure/options.h"
#include "tools/measure/session.h"

namespace measure {

enum class Glyphs { Unicode, Ascii };

// The report on standard output: settings, one line of statistics per unit, the factors, the
// ratio, the spread and the tool's overhead, the verification with every mismatch kept, and the
// histogram.
void writeReport(std::ostream& out, const Settings& settings, const MeasureResult& result,
                 Glyphs glyphs);

// The run times of every unit on one logarithmic axis, one line of bars per unit.
std::string histogram(const MeasureResult& result, Glyphs glyphs, int width = 60);

// The text in lines within 80 columns, broken between words: the first line starting with
// indent, the others with more.
std::string wrapText(const std::string& indent, const std::string& text,
                     const std::string& more = "");

// "1.234 ms", "12.35 ms", "123.4 us" ...: four significant digits.
std::string durationText(double nanoseconds);

}  // namespace measure
