// The server console command "vantorel": what an operator pastes into a bug report.
#pragma once

// Registers the command with the engine; needs ReHLDS bound, whose command removal takes it away.
void RegisterStatusCommand();
// Removes it again, so that nothing of the module stays reachable from the engine after unload.
void RemoveStatusCommand();
