// Marks the module's entry points. Every other symbol stays hidden.
#pragma once

#if defined(_WIN32)
// The export table comes from module/exports.def alone: a dllexport here would
// add the decorated stdcall name ("GiveFnptrsToDll@8") as a third export.
#define VANTOREL_EXPORT
#else
#define VANTOREL_EXPORT __attribute__((visibility("default")))
#endif
