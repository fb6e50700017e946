#include "bindings/startup_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Fixed buffers: nothing to free, nothing that runs at unload.
char Failure[256] = {};
char Error[256] = {};

void CopyLine(char (&buffer)[256], const char* text) {
    std::snprintf(buffer, sizeof(buffer), "%s", text != nullptr ? text : "");
    std::size_t length = std::strlen(buffer);
    while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r')) {
        buffer[--length] = '\0';
    }
}

}  // namespace

void RecordStartupFailure(const char* format, ...) {
    if (Failure[0] != '\0') {
        return;
    }
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    CopyLine(Failure, text);
    if (Failure[0] == '\0') {
        CopyLine(Failure, "unknown");
    }
}

const char* StartupFailure() {
    return Failure[0] != '\0' ? Failure : nullptr;
}

void RememberError(const char* message) {
    CopyLine(Error, message);
}

const char* LastError() {
    return Error;
}
