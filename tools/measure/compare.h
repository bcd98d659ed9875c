#pragma once

#include <ostream>

namespace measure {

// `quorivn-measure compare A.json B.json [C.json ...]`: every later file against the first,
// unit by unit: the ratio of the medians with its interval by the hierarchical bootstrap, the
// Mann-Whitney U test's p-value and the verdict; then the settings and machine fields that
// differ. argv[0] is "compare". Exit 0, or 2 for a bad command line, a file that cannot be
// read, of another schema or of another workload.
int runCompare(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace measure
