// The command being executed now (a client's or the server console's), as handlers read it.
#pragma once

#include <strings.h>

#include <cstring>

#include "bindings/server_state.h"

// Argument number of the command; "" where there is none.
inline const char* CommandArgument(int number) {
    const char* text = EngineFunctions.pfnCmd_Argv != nullptr ? EngineFunctions.pfnCmd_Argv(number) : nullptr;
    return text != nullptr ? text : "";
}

// Everything after the command's name, as typed; "" where there is none.
inline const char* CommandArguments() {
    const char* text = EngineFunctions.pfnCmd_Args != nullptr ? EngineFunctions.pfnCmd_Args() : nullptr;
    return text != nullptr ? text : "";
}

// "say" or "say_team".
inline bool IsChatLine() {
    const char* name = CommandArgument(0);
    return std::strcmp(name, "say") == 0 || std::strcmp(name, "say_team") == 0;
}

// A chat line that is the chat command given (an empty one is none), in any case.
inline bool IsChatCommand(const char* command) {
    const char* text = CommandArgument(1);
    return command != nullptr && IsChatLine() && text[0] != '\0' && strcasecmp(text, command) == 0;
}
