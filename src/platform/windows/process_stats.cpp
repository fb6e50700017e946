/*
 * Reports the process's CPU share and memory use. CPU time is measured as a difference: a static
 * object takes the first reading at load, and each successful sample then replaces it, so a result
 * covers the time since the previous successful one. The memory readers keep no history, but use
 * the process handle stored in the same record.
 */
#include "platform/process_stats.h"

// K32GetProcessMemoryInfo lives in kernel32; windows.h must come before psapi.h.
#define PSAPI_VERSION 2
#include <windows.h>

#include <psapi.h>

namespace platform {

namespace {

struct CpuBaselineRecord {
    uint32_t processors;
    uint64_t time;  // system time, 100 ns units
    uint64_t kernel_time;
    uint64_t user_time;
    HANDLE process;
};

CpuBaselineRecord CpuBaseline{};

// The halves are joined by hand: high 1 and low 5 give 4294967301.
uint64_t Ticks(const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

uint64_t SystemTime() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return Ticks(now);
}

bool ReadProcessTimes(uint64_t& kernel, uint64_t& user) {
    FILETIME creation, exit, kernel_time, user_time;
    if (!GetProcessTimes(CpuBaseline.process, &creation, &exit, &kernel_time, &user_time)) {
        return false;
    }
    kernel = Ticks(kernel_time);
    user = Ticks(user_time);
    return true;
}

// The first sample after load averages over the whole time since load.
struct LoadTimeSample {
    LoadTimeSample() {
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        CpuBaseline.processors = system.dwNumberOfProcessors;
        CpuBaseline.time = SystemTime();
        // Must come before ReadProcessTimes, which reads this handle. It is a pseudo handle, so
        // nothing has to close it.
        CpuBaseline.process = GetCurrentProcess();
        ReadProcessTimes(CpuBaseline.kernel_time, CpuBaseline.user_time);
    }
};

const LoadTimeSample Baseline;

PROCESS_MEMORY_COUNTERS_EX MemoryCounters() {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof(counters);
    if (!K32GetProcessMemoryInfo(CpuBaseline.process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                 sizeof(counters))) {
        return PROCESS_MEMORY_COUNTERS_EX{};
    }
    return counters;
}

// Two 4-byte fields and nine SIZE_T ones make 44 only in a 32-bit build, where the casts to
// uint32_t below lose nothing.
static_assert(sizeof(PROCESS_MEMORY_COUNTERS_EX) == 44);

}  // namespace

double SampleCpuShare() {
    const uint64_t now = SystemTime();
    uint64_t kernel = 0;
    uint64_t user = 0;
    // A failed read leaves the baseline alone, so the next sample simply spans a longer time.
    if (!ReadProcessTimes(kernel, user)) {
        return 0.0;
    }
    // Summed over all threads, so it can exceed the elapsed time: two threads busy for one second
    // give 20,000,000 ticks against 10,000,000.
    const uint64_t busy = (kernel + user) - (CpuBaseline.kernel_time + CpuBaseline.user_time);
    const uint64_t elapsed = now - CpuBaseline.time;
    CpuBaseline.time = now;
    CpuBaseline.kernel_time = kernel;
    CpuBaseline.user_time = user;
    // No elapsed time gives -1, as on Linux.
    return CpuSharePercent(static_cast<double>(busy), static_cast<double>(elapsed), CpuBaseline.processors);
}

uint32_t ReadVirtualSize() {
    return static_cast<uint32_t>(MemoryCounters().PrivateUsage);
}

uint32_t ReadPhysicalSize() {
    return static_cast<uint32_t>(MemoryCounters().WorkingSetSize);
}

}  // namespace platform
