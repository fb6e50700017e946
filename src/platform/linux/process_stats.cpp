/*
 * Measures the server process through the times() tick counters and /proc/self/status. A static
 * object records the first CPU baseline while the library loads; each SampleCpuShare call measures
 * against the baseline and then replaces it, so all callers share one interval. The two size
 * readers keep no state.
 */
#include "platform/process_stats.h"

#include <sys/times.h>

#include "platform/linux/proc_files.h"

namespace platform {

namespace {

struct CpuBaselineRecord {
    int32_t processors;
    int32_t time;  // elapsed clock ticks
    int32_t system_time;
    int32_t user_time;
};

// Constant-initialised, so it is ready before the constructor of Baseline writes to it.
CpuBaselineRecord CpuBaseline{};

// The first sample after load averages over the whole time since load.
struct LoadTimeSample {
    LoadTimeSample() {
        // Counted once at load and not refreshed by later samples.
        CpuBaseline.processors = CountProcessors("/proc/cpuinfo");
        tms now{};
        CpuBaseline.time = static_cast<int32_t>(times(&now));
        CpuBaseline.system_time = static_cast<int32_t>(now.tms_stime);
        CpuBaseline.user_time = static_cast<int32_t>(now.tms_utime);
    }
};

const LoadTimeSample Baseline;

}  // namespace

double SampleCpuShare() {
    tms sample{};
    const auto now = static_cast<int32_t>(times(&sample));
    const auto system_time = static_cast<int32_t>(sample.tms_stime);
    const auto user_time = static_cast<int32_t>(sample.tms_utime);
    double share = -1.0;
    // With time going from 1000 to 1100 and busy ticks from 300 to 350 on 2 processors, the share
    // is 50 / 100 / 2, or 25 percent.
    if (now > CpuBaseline.time && system_time >= CpuBaseline.system_time && user_time >= CpuBaseline.user_time) {
        // Tick sums in unsigned arithmetic: their differences are right even where a signed sum
        // would overflow.
        const uint32_t busy =
            (static_cast<uint32_t>(user_time) + static_cast<uint32_t>(system_time)) -
            (static_cast<uint32_t>(CpuBaseline.system_time) + static_cast<uint32_t>(CpuBaseline.user_time));
        const uint32_t elapsed = static_cast<uint32_t>(now) - static_cast<uint32_t>(CpuBaseline.time);
        share = CpuSharePercent(static_cast<double>(busy), static_cast<double>(elapsed),
                                static_cast<uint32_t>(CpuBaseline.processors));
    }
    // The baseline moves even when no share was computed, so one bad sample does not spoil the
    // ones after it.
    CpuBaseline.time = now;
    CpuBaseline.system_time = system_time;
    CpuBaseline.user_time = user_time;
    return share;
}

// The field is in kB: 2048 becomes 2097152 bytes, and a missing field stays 0.
uint32_t ReadVirtualSize() {
    return KibibytesToBytes(ReadStatusField("/proc/self/status", "VmSize:"));
}

uint32_t ReadPhysicalSize() {
    return KibibytesToBytes(ReadStatusField("/proc/self/status", "VmRSS:"));
}

}  // namespace platform
