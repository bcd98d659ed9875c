#pragma once

#include <string>

namespace measure {

// A file the tool writes its results to, or "-" for standard output.
//
// A path that names nothing yet, or a regular file, is written to a new file beside it that is
// renamed into place; a symbolic link is followed and the file it leads to is written so. Any
// other node (a directory, a device, a pipe, a socket) is never replaced: it is refused.

// Checks the path before any run: "" when it can be written, else why not, starting with the
// path in quotes.
std::string outputPathProblem(const std::string& path);

// Writes text whole to the path, or to standard output for "-". The file beside the path that
// is renamed into place is removed on every end the tool sees, its end signals included. False,
// with the reason, on failure; the path then holds what it held before.
bool writeOutputFile(const std::string& path, const std::string& text, std::string& whyNot);

}  // namespace measure
