// Failures that end a real server (a hook registered twice, a client slot out of range, ...) end
// the test loudly. By default the message goes to standard error and the process aborts, which
// death tests can observe; a test may install its own handler instead (it must not return).
#pragma once

#include <functional>
#include <string>

namespace host {

using FatalHandler = std::function<void(const std::string& message)>;

[[noreturn]] void fatal(const std::string& message);
void set_fatal_handler(FatalHandler handler);

}  // namespace host
