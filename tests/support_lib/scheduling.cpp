/*
 * Compares the group ctest names in the environment with those a long test accepts and, when none
 * matches, adds a failure without stopping the test.
 */
#include "tests/support_lib/scheduling.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace scheduling {

void expectScheduledIn(std::initializer_list<std::string_view> groups)
{
    const char* group = std::getenv("QUORIVN_TEST_GROUP");
    // Outside ctest no group is set, and any test may run.
    if (group == nullptr) return;
    std::string wanted;
    for (const std::string_view name : groups) {
        if (name == group) return;
        wanted += (wanted.empty() ? "" : " or ") + std::string(name);
    }
    ADD_FAILURE() << "this test takes long and belongs in ctest's group " << wanted << ", not in "
                  << group << ": its name is to match the group's patterns in "
                  << "tests/CMakeLists.txt";
}

}  // namespace scheduling
