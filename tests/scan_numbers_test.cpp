// The module's own reading of "%i" and "%lf": what each spelling yields and how much of the text
// the conversion consumes. Where the C library is glibc, its sscanf must agree row by row.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "services/scan_numbers.h"

namespace {

// On i386 glibc's long is an int, so its saturation is the one we promise.
#if defined(__GLIBC__) && LONG_MAX == INT_MAX
constexpr bool kCompareWithGlibc = true;
#else
// With any other C library, or where long is wider than int, neither test below makes its sscanf
// comparison. A 64-bit long holds 2147483648 without saturating, so storing it through "%i" would
// not give the INT_MAX that the table promises.
constexpr bool kCompareWithGlibc = false;
#endif

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One row of a table. In rows where read is false the tests look at neither value nor consumed, so
// the zeros there only fill the fields.
template <typename T>
struct Spelling {
    const char* text;
    bool read;
    T value;
    int consumed;  // characters the conversion took, leading white space included
};

using IntegerSpelling = Spelling<int>;
using DoubleSpelling = Spelling<double>;

// The quotes keep the empty and white-space rows recognisable in a failure message.
template <typename T>
std::string Describe(const Spelling<T>& s) {
    return "\"" + std::string(s.text) + "\"";
}

class IntegerSpellings : public ::testing::TestWithParam<IntegerSpelling> {};

// The scanner takes the cursor by reference and moves it, so the distance from the start of the
// text is the count consumed. A wrong verdict ends the row at the ASSERT, before the comparison
// with glibc.
TEST_P(IntegerSpellings, ReadAsPercentIReadsThem) {
    const IntegerSpelling& s = GetParam();
    const char* cursor = s.text;
    // No row expects this number, so a scanner that reports success without storing anything fails
    // the value check.
    int value = -12345;
    ASSERT_EQ(ScanInteger(cursor, value), s.read) << Describe(s);
    if (s.read) {
        EXPECT_EQ(value, s.value) << Describe(s);
        EXPECT_EQ(cursor - s.text, s.consumed) << Describe(s);
    }
    if (kCompareWithGlibc) {
        int theirs = 0;
        // "%n" is stored only once the conversion before it has succeeded, and it does not add to
        // sscanf's result. Success is therefore exactly 1; a mismatch gives 0 and text that ends
        // too early gives EOF, and both count as not read.
        int consumed = -1;
        const int converted = std::sscanf(s.text, "%i%n", &theirs, &consumed);
        EXPECT_EQ(converted == 1, s.read) << Describe(s) << " glibc";
        if (converted == 1) {
            EXPECT_EQ(theirs, s.value) << Describe(s) << " glibc";
            EXPECT_EQ(consumed, s.consumed) << Describe(s) << " glibc";
        }
    }
}

// The prefix picks the base: "010" is octal 8, while "08" stops after the 0 because 8 is no octal
// digit. A bare "0x" is taken in whole and yields 0. Out-of-range numbers saturate but still
// consume all their digits: "-077777777777" is -8589934591, so it gives INT_MIN and 13 characters.
INSTANTIATE_TEST_SUITE_P(
    ScanNumbers, IntegerSpellings,
    ::testing::Values(
        IntegerSpelling{"42", true, 42, 2}, IntegerSpelling{" \t\n\v\f\r7", true, 7, 7},
        IntegerSpelling{"-17x", true, -17, 3}, IntegerSpelling{"+5", true, 5, 2}, IntegerSpelling{"0x1F", true, 31, 4},
        IntegerSpelling{"-0XfF", true, -255, 5}, IntegerSpelling{"0x", true, 0, 2}, IntegerSpelling{"0xg", true, 0, 2},
        IntegerSpelling{"-0x 2", true, 0, 3}, IntegerSpelling{"010", true, 8, 3}, IntegerSpelling{"08", true, 0, 1},
        IntegerSpelling{"0", true, 0, 1}, IntegerSpelling{"1e5", true, 1, 1}, IntegerSpelling{"12abc", true, 12, 2},
        IntegerSpelling{"2147483647", true, INT_MAX, 10}, IntegerSpelling{"2147483648", true, INT_MAX, 10},
        IntegerSpelling{"-2147483648", true, INT_MIN, 11}, IntegerSpelling{"-2147483649", true, INT_MIN, 11},
        IntegerSpelling{"99999999999999999999", true, INT_MAX, 20}, IntegerSpelling{"0xffffffffff", true, INT_MAX, 12},
        IntegerSpelling{"-077777777777", true, INT_MIN, 13}, IntegerSpelling{"", false, 0, 0},
        IntegerSpelling{"   ", false, 0, 0}, IntegerSpelling{"+", false, 0, 0}, IntegerSpelling{"-", false, 0, 0},
        IntegerSpelling{"- 5", false, 0, 0}, IntegerSpelling{"+-5", false, 0, 0}, IntegerSpelling{"x1", false, 0, 0},
        IntegerSpelling{".5", false, 0, 0}));

// NaN never equals itself, so two NaNs are matched by kind. The sign bit is compared as well
// because -0.0 == 0.0 holds, and the "-0" row must keep its sign.
bool SameDouble(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && std::isnan(b);
    }
    return a == b && std::signbit(a) == std::signbit(b);
}

class DoubleSpellings : public ::testing::TestWithParam<DoubleSpelling> {};

// This follows the same steps as the integer test, but compares without tolerance, so a result
// wrong in its last bit fails.
TEST_P(DoubleSpellings, ReadAsPercentLfReadsThem) {
    const DoubleSpelling& s = GetParam();
    const char* cursor = s.text;
    double value = -12345;
    ASSERT_EQ(ScanDouble(cursor, value), s.read) << Describe(s);
    if (s.read) {
        EXPECT_TRUE(SameDouble(value, s.value)) << Describe(s) << " read " << value;
        EXPECT_EQ(cursor - s.text, s.consumed) << Describe(s);
    }
    if (kCompareWithGlibc) {
        double theirs = 0;
        int consumed = -1;
        const int converted = std::sscanf(s.text, "%lf%n", &theirs, &consumed);
        EXPECT_EQ(converted == 1, s.read) << Describe(s) << " glibc";
        if (converted == 1) {
            EXPECT_TRUE(SameDouble(theirs, s.value)) << Describe(s) << " glibc read " << theirs;
            EXPECT_EQ(consumed, s.consumed) << Describe(s) << " glibc";
        }
    }
}

// The long hexadecimal rows pin rounding to nearest, ties to even. The smallest positive double is
// 0x1p-1074, so 0x1p-1075 is a tie that goes to 0, and 0x1.000001p-1075 lies just above it and
// goes up. Likewise 0x1.00000000000008p0 is 1 plus half a step and stays 1.0, until a distant
// further digit tips it over. In "0x1e" the e is a digit, giving 16 + 14 = 30.
INSTANTIATE_TEST_SUITE_P(
    ScanNumbers, DoubleSpellings,
    ::testing::Values(
        // Decimal forms; an exponent mark without digits is taken in and counts for nothing.
        DoubleSpelling{"0.5", true, 0.5, 3}, DoubleSpelling{"  -1", true, -1.0, 4}, DoubleSpelling{"+.5", true, 0.5, 3},
        DoubleSpelling{"5.", true, 5.0, 2}, DoubleSpelling{"007", true, 7.0, 3}, DoubleSpelling{"-0", true, -0.0, 2},
        DoubleSpelling{"1e", true, 1.0, 2}, DoubleSpelling{"1e+", true, 1.0, 3}, DoubleSpelling{"1E-1", true, 0.1, 4},
        DoubleSpelling{"2.5e1x", true, 25.0, 5}, DoubleSpelling{"1e+-5", true, 1.0, 3},
        DoubleSpelling{"1.2.3", true, 1.2, 3}, DoubleSpelling{"1e5.5", true, 1e5, 3},
        DoubleSpelling{"1e999", true, kInf, 5}, DoubleSpelling{"-1e999", true, -kInf, 6},
        DoubleSpelling{"1e-999", true, 0.0, 6}, DoubleSpelling{"0.0000005", true, 0.0000005, 9},
        // Hexadecimal forms; "0x" alone is no number, "0x." is the 0 before the x.
        DoubleSpelling{"0x1p-2", true, 0.25, 6}, DoubleSpelling{"0X1.8P1", true, 3.0, 7},
        DoubleSpelling{"0xa.8", true, 10.5, 5}, DoubleSpelling{"-0x.8p1", true, -1.0, 7},
        DoubleSpelling{"0x1p", true, 1.0, 4}, DoubleSpelling{"0x1e", true, 30.0, 4},
        DoubleSpelling{"0x.", true, 0.0, 3}, DoubleSpelling{"0x1p99999", true, kInf, 9},
        DoubleSpelling{"0x1p-1074", true, 0x1p-1074, 9}, DoubleSpelling{"0x1.8p-1074", true, 0x1p-1073, 11},
        DoubleSpelling{"0x1p-1075", true, 0.0, 9}, DoubleSpelling{"0x1.000001p-1075", true, 0x1p-1074, 16},
        DoubleSpelling{"0x1.fffffffffffff8p-1023", true, 0x1p-1022, 24},
        DoubleSpelling{"0x1.00000000000008p0", true, 1.0, 20},
        DoubleSpelling{"0x1.00000000000008000001p0", true, 1.0000000000000002, 26},
        DoubleSpelling{"0x10000000000000001", true, 18446744073709551616.0, 19},
        // Words, whole or not at all.
        DoubleSpelling{"inf", true, kInf, 3}, DoubleSpelling{"-Infinity", true, -kInf, 9},
        DoubleSpelling{"info", true, kInf, 3}, DoubleSpelling{"nan", true, kNaN, 3},
        DoubleSpelling{"NaN(1)", true, kNaN, 3},
        // No number at all.
        DoubleSpelling{"", false, 0, 0}, DoubleSpelling{" ", false, 0, 0}, DoubleSpelling{"+", false, 0, 0},
        DoubleSpelling{".", false, 0, 0}, DoubleSpelling{"-.", false, 0, 0}, DoubleSpelling{"e5", false, 0, 0},
        DoubleSpelling{"0x", false, 0, 0}, DoubleSpelling{"-0x", false, 0, 0}, DoubleSpelling{"0xp1", false, 0, 0},
        DoubleSpelling{"infinit", false, 0, 0}, DoubleSpelling{"in", false, 0, 0}, DoubleSpelling{"na", false, 0, 0},
        DoubleSpelling{"x", false, 0, 0}));

}  // namespace
