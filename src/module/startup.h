// The start-up run (once, when AMX Mod X attaches the module) and the detach clean-up.
#pragma once

// Registers the seven start-up handlers on the StartupChain.
void RegisterStartupHandlers();

// Frees the start-up handlers of a start-up that never ran (an attach that found a function missing).
void ReleaseStartupHandlers();

// Switches every tool off, so a detached module leaves nothing of itself in the server's registries.
void ShutdownTools();
