// The module-wide records that the hook framework compiled into the test program reads. No test
// sets them: the direct tests of the hooks run without Metamod's globals and with an empty engine
// table, and everything else is tested through the loaded module, which has records of its own.
#include "bindings/server_state.h"

enginefuncs_t EngineFunctions{};
meta_globals_t* MetaGlobals = nullptr;
