#pragma once

#include <initializer_list>
#include <string_view>

// ctest runs some tests apart from the others, with a time limit, a cost or a lock of their own,
// and picks them by their names (tests/CMakeLists.txt). Each test it runs has the name of the
// group it was put in, in QUORIVN_TEST_GROUP. A test that takes long asks for its group here, so
// that one renamed or added outside its group's name patterns fails with the reason instead of
// running among the others, with their time limit and place in the queue.
namespace scheduling {

inline constexpr std::string_view handlerEntries = "entry";   // the 91 real-time entries
inline constexpr std::string_view tenMillionRuns = "long";    // spread over every core
inline constexpr std::string_view packageBuild = "package";   // a whole package build
inline constexpr std::string_view windowSessions = "window";  // the programs under Xvfb

// Adds a failure to the running test unless ctest put it in one of the groups. Run by hand
// (without QUORIVN_TEST_GROUP), a test is in any group.
void expectScheduledIn(std::initializer_list<std::string_view> groups);

}  // namespace scheduling
