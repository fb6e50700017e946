// What the statistics HUD shows about the server process; one implementation per operating
// system. The CPU baseline is taken when the library loads, before any entry point runs.
#pragma once

#include <cstdint>

namespace platform {

// The process's share of processor time since the previous sample (or since load), in percent
// of all processors; -1 when no time has passed or a process time went backwards.
double SampleCpuShare();

// Bytes, read afresh at every call; 0 when the system does not tell.
uint32_t ReadVirtualSize();
uint32_t ReadPhysicalSize();

// Busy time over elapsed time, spread over the processors, in percent; -1 for no elapsed time.
// A processor count of 0 counts as one.
double CpuSharePercent(double busy, double elapsed, uint32_t processors);

}  // namespace platform
