// What AMX Mod X plug-ins can ask of the module and hear from it: the natives of the library
// "vantorel" and the forward vantorel_hidden_changed.
#pragma once

// While AMX Mod X attaches the module, the only time its core takes natives.
void AttachPluginInterface();

// The core makes its forwards anew with each map's plug-ins and frees them with the plug-ins.
void RegisterPluginForwards();
void ReleasePluginForwards();
