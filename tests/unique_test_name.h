// A name for the running test that no other test shares, for files it keeps apart from the others'.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace support {

// Each test runs in a process of its own, possibly beside the others: its name keeps its files apart.
inline std::string UniqueTestName() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return name;
}

}  // namespace support
