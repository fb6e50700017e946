// Numbers read the way glibc's scanf reads "%i" and "%lf", written out so that the Windows build
// reads them the same (msvcrt's scanf takes "0x", "1e" and "inf" otherwise). Each reader skips
// leading white space, consumes what the conversion consumes and moves the cursor past it; on a
// failed conversion it returns false and the cursor is left unspecified, as scanf stops there.
#pragma once

// "%i": an optional sign, then 0x-hexadecimal, 0-octal or decimal digits. A bare "0x" is 0 with
// the "x" consumed. Values beyond an int saturate at its limits, as glibc's i386 strtol does.
bool ScanInteger(const char*& cursor, int& value);

// "%lf": decimal or 0x-hexadecimal with an optional exponent, "inf", "infinity" or "nan" in any
// case, after an optional sign. An exponent mark without digits ("1e", "1e+") is consumed and
// ignored; a bare "0x" fails. Hexadecimal digits are rounded once to the nearest double (glibc
// differs by the last unit on some long subnormal ones, far below anything the module keeps).
// Too large a magnitude gives an infinity, "nan" a quiet NaN: callers that need a finite number
// check for it.
bool ScanDouble(const char*& cursor, double& value);
