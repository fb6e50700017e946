// Diagnostics of the module itself, on the server process's standard output.
#pragma once

void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// An error followed by the line that tells the operator what to update.
void LogVersionError(const char* advice, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes a finished text to the server log through the engine, as data (never as a format).
void LogToServer(const char* text);
