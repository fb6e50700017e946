// Opening the engine and game libraries; one implementation per operating system.
#pragma once

namespace platform {

// Linux: a relative path is resolved against the current working directory. Windows: the name
// or path goes to the system loader unchanged. Null when the library cannot be opened.
void* OpenLibrary(const char* path);
void* FindSymbol(void* library, const char* name);

// The engine module's name and the game module's path below the mod directory.
const char* EngineModuleName();
const char* GameModulePath();

}  // namespace platform
