// The start-up run (once, when AMX Mod X attaches the module) and the detach clean-up.
#pragma once

// Registers the start-up handlers on the StartupChain: the core's, the language's and each tool's.
void RegisterStartupHandlers();

// Deletes the start-up handlers: the start-up run does it on its way out, detach for a run that
// never happened (an attach that found a function missing).
void ReleaseStartupHandlers();

// Switches every tool off, so a detached module leaves nothing of itself in the server's registries.
void ShutdownTools();
