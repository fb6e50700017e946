/*
 * Formats the module's errors and warnings and prints them on standard output, flushed at once.
 * The public functions gather their variable arguments for Write, which also hands the text of an
 * error to RememberError.
 */
#include "bindings/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "bindings/server_state.h"
#include "bindings/startup_report.h"
#include "support/text.h"

namespace {

void Write(const char* kind, const char* format, va_list args) {
    Text message;
    message.vformat(format, args);
    if (std::strcmp(kind, "ERROR") == 0) {
        RememberError(message.c_str());
    }
    std::printf("\n[%s] %s! %s\n", kLogTag, kind, message.c_str());
    std::fflush(stdout);
}

}  // namespace

void LogError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Write("ERROR", format, args);
    va_end(args);
}

void LogWarning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Write("WARNING", format, args);
    va_end(args);
}

void LogVersionError(const char* advice, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Write("ERROR", format, args);
    va_end(args);
    // fputs prints the advice as it is, so a percent sign in it is harmless.
    std::fputs(advice, stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}
