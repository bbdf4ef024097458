#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace test_support {

// For the SetUp of a test that needs programs of the system: where they are not available the
// test is skipped, and under CI=true, which must have them, it fails. Either way the test's
// body does not run.
inline void require_programs(bool available, const std::string& programs) {
#ifdef _WIN32
    // The Windows build's tests run under wine, where no netpbm or gifsicle is installed.
    static_cast<void>(available);
    GTEST_SKIP() << programs << ": not part of the Windows tests";
#else
    if (available) return;
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string_view{ci} == "true") FAIL() << programs << " not on PATH; CI must have them";
    GTEST_SKIP() << programs << " not on PATH";
#endif
}

// The same for what else a test needs of the machine: missing says what is missing, or is
// nothing.
inline void require_of_the_machine(const std::optional<std::string>& missing) {
    if (!missing) return;
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string_view{ci} == "true") FAIL() << *missing << "; CI must run these tests";
    GTEST_SKIP() << *missing;
}

}  // namespace test_support
