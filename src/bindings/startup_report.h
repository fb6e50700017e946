// Why the start-up failed, kept for the status command (the console output may be long gone).
#pragma once

// The first failure recorded wins: it is the one that stopped the start-up.
void RecordStartupFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Null while nothing failed.
const char* StartupFailure();

// The last error the module printed, without its line ends (empty when none).
void RememberError(const char* message);
const char* LastError();
