// Diagnostics of the module itself, on the server process's standard output.
#pragma once

#include "bindings/server_state.h"

void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// An error followed by the line that tells the operator what to update.
void LogVersionError(const char* advice, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes a finished text to the server log through the engine, as data (never as a format).
// Inline, so that the standard-output diagnostics above need nothing of the server to link.
inline void LogToServer(const char* text) {
    if (EngineFunctions.pfnAlertMessage != nullptr) {
        EngineFunctions.pfnAlertMessage(at_logged, "%s", text);
    }
}
