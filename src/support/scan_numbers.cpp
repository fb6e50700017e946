#include "support/scan_numbers.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "support/decimal_point.h"
#include "support/text.h"
#include "support/whitespace.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// 0..15 for a hexadecimal digit, 16 for anything else.
int DigitValue(char c) {
    if (IsDigit(c)) {
        return c - '0';
    }
    const char lower = Lower(c);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : 16;
}

bool MatchesLower(const char* text, const char* word) {
    for (; *word != '\0'; ++text, ++word) {
        if (Lower(*text) != *word) {
            return false;
        }
    }
    return true;
}

// What strtod makes of the hexadecimal text "0x..." that the scanner took in: the longest valid
// prefix, so without a digit only the leading "0" counts, and "p" without digits is no exponent.
double HexValue(const char* digits) {
    constexpr std::uint64_t kFull = std::uint64_t{1} << 60;  // room for one more digit below this
    constexpr int kExponentLimit = 100000;                   // far beyond any double
    std::uint64_t mantissa = 0;
    bool sticky = false;
    int exponent = 0;
    bool any_digit = false;
    bool after_point = false;
    for (;; ++digits) {
        if (*digits == '.' && !after_point) {
            after_point = true;
            continue;
        }
        const int digit = DigitValue(*digits);
        if (digit >= 16) {
            break;
        }
        any_digit = true;
        if (mantissa < kFull) {
            mantissa = mantissa * 16 + static_cast<std::uint64_t>(digit);
            if (after_point && exponent > -kExponentLimit) {
                exponent -= 4;
            }
        } else {
            sticky = sticky || digit != 0;
            if (!after_point && exponent < kExponentLimit) {
                exponent += 4;
            }
        }
    }
    if (!any_digit) {
        return 0.0;
    }
    if (Lower(*digits) == 'p') {
        const char* p = digits + 1;
        const bool negative = *p == '-';
        if (*p == '+' || *p == '-') {
            ++p;
        }
        int power = 0;
        for (; IsDigit(*p); ++p) {
            if (power < kExponentLimit) {
                power = power * 10 + (*p - '0');
            }
        }
        exponent += negative ? -power : power;  // no digits: power 0, no exponent
    }
    // The sticky bit sits below every bit a double keeps, so the rounding below sees it.
    if (sticky) {
        mantissa |= 1;
    }
    if (mantissa == 0) {
        return 0.0;
    }
    while ((mantissa >> 63) == 0) {
        mantissa <<= 1;
        --exponent;
    }
    const int top = exponent + 63;  // the value lies in [2^top, 2^(top + 1))
    if (top >= -1022) {
        // One rounding to 53 bits, to nearest even, on the integer itself: converting all 64 bits
        // goes through the x87 unit on i386, and where that unit is emulated at double precision
        // (valgrind) it rounded twice. The scaling is exact (or overflows to an infinity).
        std::uint64_t units = mantissa >> 11;
        const std::uint64_t rest = mantissa & 0x7FF;
        if (rest > 0x400 || (rest == 0x400 && (units & 1) != 0)) {
            ++units;
        }
        return std::ldexp(static_cast<double>(units), exponent + 11);
    }
    // Subnormal: round once, to nearest even, at the last bit the double has (2^-1074).
    const int kept = top + 1075;
    if (kept < 0) {
        return 0.0;
    }
    const int shift = 64 - kept;
    const std::uint64_t low_mask = shift >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << shift) - 1;
    std::uint64_t units = shift >= 64 ? 0 : mantissa >> shift;
    const std::uint64_t rest = mantissa & low_mask;
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (units & 1) != 0)) {
        ++units;
    }
    return std::ldexp(static_cast<double>(units), -1074);
}

}  // namespace

bool ScanInteger(const char*& cursor, int& value) {
    const char* p = SkipWhitespace(cursor);
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') {
        ++p;
    }
    int base = 10;
    bool any_digit = false;
    if (*p == '0') {
        any_digit = true;
        ++p;
        if (Lower(*p) == 'x') {
            base = 16;
            ++p;
        } else {
            base = 8;
        }
    }
    const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : INT_MAX;
    std::uint64_t magnitude = 0;
    for (int digit = DigitValue(*p); digit < base; digit = DigitValue(*++p)) {
        any_digit = true;
        if (magnitude <= limit) {
            magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        }
    }
    if (!any_digit) {
        return false;
    }
    if (magnitude > limit) {
        magnitude = limit;
    }
    value = negative ? static_cast<int>(-static_cast<std::int64_t>(magnitude)) : static_cast<int>(magnitude);
    cursor = p;
    return true;
}

bool ScanDouble(const char*& cursor, double& value) {
    const char* const start = SkipWhitespace(cursor);
    const char* p = start;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') {
        ++p;
    }
    const char* const body = p;
    const double sign = negative ? -1.0 : 1.0;
    // The words are taken whole or not at all; "infinity" only as a whole once past "infi".
    if (Lower(*p) == 'n') {
        if (!MatchesLower(p, "nan")) {
            return false;
        }
        value = std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
        cursor = p + 3;
        return true;
    }
    if (Lower(*p) == 'i') {
        if (!MatchesLower(p, "inf")) {
            return false;
        }
        p += 3;
        if (Lower(*p) == 'i') {
            if (!MatchesLower(p, "inity")) {
                return false;
            }
            p += 5;
        }
        value = sign * std::numeric_limits<double>::infinity();
        cursor = p;
        return true;
    }
    bool hex = false;
    bool got_digit = false;
    bool got_point = false;
    bool got_exponent = false;
    if (*p == '0') {
        ++p;
        if (Lower(*p) == 'x') {
            hex = true;
            ++p;
        } else {
            got_digit = true;
        }
    }
    const char exponent_mark = hex ? 'p' : 'e';
    for (;; ++p) {
        const char c = *p;
        if (IsDigit(c) || (hex && !got_exponent && DigitValue(c) < 16)) {
            got_digit = true;
        } else if (got_exponent && Lower(p[-1]) == exponent_mark && (c == '+' || c == '-')) {
            // the exponent's sign, right after its mark
        } else if (got_digit && !got_exponent && Lower(c) == exponent_mark) {
            got_exponent = got_point = true;
        } else if (!got_point && c == '.') {
            got_point = true;
        } else {
            break;
        }
    }
    // Nothing after the sign, or "0x" alone, is no number.
    if (p == body || (hex && p == body + 2)) {
        return false;
    }
    if (hex) {
        value = sign * HexValue(body + 2);
    } else {
        // An exponent mark without digits counts for nothing; without it only digits, one point
        // and a complete exponent are left, which every C library reads alike.
        const char* end_of_number = p;
        if (got_exponent) {
            const char* mark = p[-1] == '+' || p[-1] == '-' ? p - 2 : p - 1;
            if (Lower(*mark) == 'e') {
                end_of_number = mark;
            }
        }
        // With the point of the locale set, which strtod reads.
        const Text number = WithLocalePoint(start, static_cast<std::size_t>(end_of_number - start));
        char* end = nullptr;
        const double read = std::strtod(number.c_str(), &end);
        if (end == number.c_str()) {
            return false;  // "." or a sign and "."
        }
        value = read;
    }
    cursor = p;
    return true;
}
