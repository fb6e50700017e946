// The module's own reading of "%i" and "%lf": what each spelling yields and how much of the text
// the conversion consumes. Where the C library is glibc, its sscanf must agree row by row.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "support/scan_numbers.h"

namespace {

// On i386 glibc's long is an int, so its saturation is the one we promise.
#if defined(__GLIBC__) && LONG_MAX == INT_MAX
constexpr bool kCompareWithGlibc = true;
#else
// Off wherever the condition above fails, so the tables alone decide there. With a 64-bit long,
// glibc reads "2147483648" in full and then narrows it to an int, giving INT_MIN, while the table
// promises INT_MAX; comparing on such a system would fail the saturation rows.
constexpr bool kCompareWithGlibc = false;
#endif

constexpr double kInf = std::numeric_limits<double>::infinity();
// NaN is unequal to everything, itself included, so a row that expects it can only be checked
// through SameDouble.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One row of a table, shared by both conversions. When read is false the tests look at neither
// value nor consumed, so the zeros in those rows are mere fillers.
template <typename T>
struct Spelling {
    const char* text;
    bool read;
    T value;
    int consumed;  // characters the conversion took, leading white space included
};

using IntegerSpelling = Spelling<int>;
using DoubleSpelling = Spelling<double>;

// The quotes let an empty text, or one of nothing but spaces, still show in a failure message.
template <typename T>
std::string Describe(const Spelling<T>& s) {
    return "\"" + std::string(s.text) + "\"";
}

// GoogleTest finds this by argument-dependent lookup when it prints a row. Without it the struct
// would be shown as raw bytes.
template <typename T>
void PrintTo(const Spelling<T>& s, std::ostream* os) {
    *os << Describe(s);
}

class IntegerSpellings : public ::testing::TestWithParam<IntegerSpelling> {};

// Runs once per row: first the module's scan against the table, then, where the comparison is on,
// glibc against the same table. A failure marked "glibc" therefore means the row itself disagrees
// with the C library, not that the module does.
TEST_P(IntegerSpellings, ReadAsPercentIReadsThem) {
    const IntegerSpelling& s = GetParam();
    // The scan moves this pointer past what it took, while s.text keeps the start, so their
    // difference is the number of characters consumed.
    const char* cursor = s.text;
    // No row expects this number, so a scan that reports success without storing anything fails
    // the value check.
    int value = -12345;
    // ASSERT rather than EXPECT: if the scan and the row disagree on whether there is a number at
    // all, comparing value and cursor would only add noise.
    ASSERT_EQ(ScanInteger(cursor, value), s.read) << Describe(s);
    if (s.read) {
        EXPECT_EQ(value, s.value) << Describe(s);
        EXPECT_EQ(cursor - s.text, s.consumed) << Describe(s);
    }
    if (kCompareWithGlibc) {
        int theirs = 0;
        // Stays -1 when %i fails, as sscanf stops there and never reaches %n.
        int consumed = -1;
        // %n stores how many characters were taken so far and does not add to the returned count,
        // so a full success returns 1, not 2.
        const int converted = std::sscanf(s.text, "%i%n", &theirs, &consumed);
        // Compared with 1 and not used as a truth value: an empty or blank text makes sscanf
        // return EOF, which is negative and would count as true.
        EXPECT_EQ(converted == 1, s.read) << Describe(s) << " glibc";
        if (converted == 1) {
            EXPECT_EQ(theirs, s.value) << Describe(s) << " glibc";
            EXPECT_EQ(consumed, s.consumed) << Describe(s) << " glibc";
        }
    }
}

// The prefix picks the base, so "010" is octal 8, while "08" stops before the 8, which is no octal
// digit, and yields 0 with one character taken. An x after the 0 is consumed even if no hex digit
// follows: "0xg" gives 0 and takes 2. A number out of range saturates but all its digits are still
// taken, as "0xffffffffff" shows with INT_MAX and 12 characters. A sign needs its digits directly
// behind it, so "- 5" and "+-5" are no numbers.
INSTANTIATE_TEST_SUITE_P(
    ScanNumbers, IntegerSpellings,
    ::testing::Values(IntegerSpelling{.text = "42", .read = true, .value = 42, .consumed = 2},
                      IntegerSpelling{.text = " \t\n\v\f\r7", .read = true, .value = 7, .consumed = 7},
                      IntegerSpelling{.text = "-17x", .read = true, .value = -17, .consumed = 3},
                      IntegerSpelling{.text = "+5", .read = true, .value = 5, .consumed = 2},
                      IntegerSpelling{.text = "0x1F", .read = true, .value = 31, .consumed = 4},
                      IntegerSpelling{.text = "-0XfF", .read = true, .value = -255, .consumed = 5},
                      IntegerSpelling{.text = "0x", .read = true, .value = 0, .consumed = 2},
                      IntegerSpelling{.text = "0xg", .read = true, .value = 0, .consumed = 2},
                      IntegerSpelling{.text = "-0x 2", .read = true, .value = 0, .consumed = 3},
                      IntegerSpelling{.text = "010", .read = true, .value = 8, .consumed = 3},
                      IntegerSpelling{.text = "08", .read = true, .value = 0, .consumed = 1},
                      IntegerSpelling{.text = "0", .read = true, .value = 0, .consumed = 1},
                      IntegerSpelling{.text = "1e5", .read = true, .value = 1, .consumed = 1},
                      IntegerSpelling{.text = "12abc", .read = true, .value = 12, .consumed = 2},
                      IntegerSpelling{.text = "2147483647", .read = true, .value = INT_MAX, .consumed = 10},
                      IntegerSpelling{.text = "2147483648", .read = true, .value = INT_MAX, .consumed = 10},
                      IntegerSpelling{.text = "-2147483648", .read = true, .value = INT_MIN, .consumed = 11},
                      IntegerSpelling{.text = "-2147483649", .read = true, .value = INT_MIN, .consumed = 11},
                      IntegerSpelling{.text = "99999999999999999999", .read = true, .value = INT_MAX, .consumed = 20},
                      IntegerSpelling{.text = "0xffffffffff", .read = true, .value = INT_MAX, .consumed = 12},
                      IntegerSpelling{.text = "-077777777777", .read = true, .value = INT_MIN, .consumed = 13},
                      IntegerSpelling{.text = "", .read = false, .value = 0, .consumed = 0},
                      IntegerSpelling{.text = "   ", .read = false, .value = 0, .consumed = 0},
                      IntegerSpelling{.text = "+", .read = false, .value = 0, .consumed = 0},
                      IntegerSpelling{.text = "-", .read = false, .value = 0, .consumed = 0},
                      IntegerSpelling{.text = "- 5", .read = false, .value = 0, .consumed = 0},
                      IntegerSpelling{.text = "+-5", .read = false, .value = 0, .consumed = 0},
                      IntegerSpelling{.text = "x1", .read = false, .value = 0, .consumed = 0},
                      IntegerSpelling{.text = ".5", .read = false, .value = 0, .consumed = 0}));

// Equality as the double rows need it, with no tolerance, so that a result wrong in its last bit
// fails.
bool SameDouble(double a, double b) {
    // Two NaNs count as the same whatever their sign or payload; a NaN against a number does not.
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && std::isnan(b);
    }
    // 0.0 == -0.0 holds, so the sign bit is compared as well. Otherwise the row "-0" would pass
    // with its minus lost.
    return a == b && std::signbit(a) == std::signbit(b);
}

class DoubleSpellings : public ::testing::TestWithParam<DoubleSpelling> {};

// Follows the same steps as the integer test, with SameDouble in place of plain equality.
TEST_P(DoubleSpellings, ReadAsPercentLfReadsThem) {
    const DoubleSpelling& s = GetParam();
    const char* cursor = s.text;
    double value = -12345;
    ASSERT_EQ(ScanDouble(cursor, value), s.read) << Describe(s);
    if (s.read) {
        // EXPECT_TRUE can only report "false", so the number that was read is added to the message
        // by hand.
        EXPECT_TRUE(SameDouble(value, s.value)) << Describe(s) << " read " << value;
        EXPECT_EQ(cursor - s.text, s.consumed) << Describe(s);
    }
    if (kCompareWithGlibc) {
        double theirs = 0;
        int consumed = -1;
        // %lf, not %f, as the target is a double; %f would store a float into it.
        const int converted = std::sscanf(s.text, "%lf%n", &theirs, &consumed);
        EXPECT_EQ(converted == 1, s.read) << Describe(s) << " glibc";
        if (converted == 1) {
            EXPECT_TRUE(SameDouble(theirs, s.value)) << Describe(s) << " glibc read " << theirs;
            EXPECT_EQ(consumed, s.consumed) << Describe(s) << " glibc";
        }
    }
}

// The long hexadecimal rows pin rounding to nearest, ties to even. The smallest double above zero
// is 2^-1074: "0x1p-1075" is exactly half of it and goes to 0, "0x1.000001p-1075" is slightly more
// than half and goes up to it, and "0x1.8p-1074", one and a half times it, goes to twice it.
// "0x1.00000000000008p0" is likewise a tie and gives 1.0, but a 1 far behind it tips the result to
// the next double, so digits that do not fit must still be noticed. In the words, "info" yields
// "inf", but "infinit" has begun the longer word without finishing it and fails.
INSTANTIATE_TEST_SUITE_P(
    ScanNumbers, DoubleSpellings,
    ::testing::Values(
        // Decimal forms; an exponent mark without digits is taken in and counts for nothing.
        DoubleSpelling{.text = "0.5", .read = true, .value = 0.5, .consumed = 3},
        DoubleSpelling{.text = "  -1", .read = true, .value = -1.0, .consumed = 4},
        DoubleSpelling{.text = "+.5", .read = true, .value = 0.5, .consumed = 3},
        DoubleSpelling{.text = "5.", .read = true, .value = 5.0, .consumed = 2},
        DoubleSpelling{.text = "007", .read = true, .value = 7.0, .consumed = 3},
        DoubleSpelling{.text = "-0", .read = true, .value = -0.0, .consumed = 2},
        DoubleSpelling{.text = "1e", .read = true, .value = 1.0, .consumed = 2},
        DoubleSpelling{.text = "1e+", .read = true, .value = 1.0, .consumed = 3},
        DoubleSpelling{.text = "1E-1", .read = true, .value = 0.1, .consumed = 4},
        DoubleSpelling{.text = "2.5e1x", .read = true, .value = 25.0, .consumed = 5},
        DoubleSpelling{.text = "1e+-5", .read = true, .value = 1.0, .consumed = 3},
        DoubleSpelling{.text = "1.2.3", .read = true, .value = 1.2, .consumed = 3},
        DoubleSpelling{.text = "1e5.5", .read = true, .value = 1e5, .consumed = 3},
        DoubleSpelling{.text = "1e999", .read = true, .value = kInf, .consumed = 5},
        DoubleSpelling{.text = "-1e999", .read = true, .value = -kInf, .consumed = 6},
        DoubleSpelling{.text = "1e-999", .read = true, .value = 0.0, .consumed = 6},
        DoubleSpelling{.text = "0.0000005", .read = true, .value = 0.0000005, .consumed = 9},
        // Hexadecimal forms; "0x" alone is no number, "0x." is the 0 before the x.
        DoubleSpelling{.text = "0x1p-2", .read = true, .value = 0.25, .consumed = 6},
        DoubleSpelling{.text = "0X1.8P1", .read = true, .value = 3.0, .consumed = 7},
        DoubleSpelling{.text = "0xa.8", .read = true, .value = 10.5, .consumed = 5},
        DoubleSpelling{.text = "-0x.8p1", .read = true, .value = -1.0, .consumed = 7},
        DoubleSpelling{.text = "0x1p", .read = true, .value = 1.0, .consumed = 4},
        DoubleSpelling{.text = "0x1e", .read = true, .value = 30.0, .consumed = 4},
        DoubleSpelling{.text = "0x.", .read = true, .value = 0.0, .consumed = 3},
        DoubleSpelling{.text = "0x1p99999", .read = true, .value = kInf, .consumed = 9},
        DoubleSpelling{.text = "0x1p-1074", .read = true, .value = 0x1p-1074, .consumed = 9},
        DoubleSpelling{.text = "0x1.8p-1074", .read = true, .value = 0x1p-1073, .consumed = 11},
        DoubleSpelling{.text = "0x1p-1075", .read = true, .value = 0.0, .consumed = 9},
        DoubleSpelling{.text = "0x1.000001p-1075", .read = true, .value = 0x1p-1074, .consumed = 16},
        DoubleSpelling{.text = "0x1.fffffffffffff8p-1023", .read = true, .value = 0x1p-1022, .consumed = 24},
        DoubleSpelling{.text = "0x1.00000000000008p0", .read = true, .value = 1.0, .consumed = 20},
        DoubleSpelling{.text = "0x1.00000000000008000001p0", .read = true, .value = 1.0000000000000002, .consumed = 26},
        DoubleSpelling{.text = "0x10000000000000001", .read = true, .value = 18446744073709551616.0, .consumed = 19},
        // Words, whole or not at all.
        DoubleSpelling{.text = "inf", .read = true, .value = kInf, .consumed = 3},
        DoubleSpelling{.text = "-Infinity", .read = true, .value = -kInf, .consumed = 9},
        DoubleSpelling{.text = "info", .read = true, .value = kInf, .consumed = 3},
        DoubleSpelling{.text = "nan", .read = true, .value = kNaN, .consumed = 3},
        DoubleSpelling{.text = "NaN(1)", .read = true, .value = kNaN, .consumed = 3},
        // No number at all.
        DoubleSpelling{.text = "", .read = false, .value = 0, .consumed = 0},
        DoubleSpelling{.text = " ", .read = false, .value = 0, .consumed = 0},
        DoubleSpelling{.text = "+", .read = false, .value = 0, .consumed = 0},
        DoubleSpelling{.text = ".", .read = false, .value = 0, .consumed = 0},
        DoubleSpelling{.text = "-.", .read = false, .value = 0, .consumed = 0},
        DoubleSpelling{.text = "e5", .read = false, .value = 0, .consumed = 0},
        DoubleSpelling{.text = "0x", .read = false, .value = 0, .consumed = 0},
        DoubleSpelling{.text = "-0x", .read = false, .value = 0, .consumed = 0},
        DoubleSpelling{.text = "0xp1", .read = false, .value = 0, .consumed = 0},
        DoubleSpelling{.text = "infinit", .read = false, .value = 0, .consumed = 0},
        DoubleSpelling{.text = "in", .read = false, .value = 0, .consumed = 0},
        DoubleSpelling{.text = "na", .read = false, .value = 0, .consumed = 0},
        DoubleSpelling{.text = "x", .read = false, .value = 0, .consumed = 0}));

}  // namespace
