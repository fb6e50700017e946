/*
 * Scales busy time to a percentage: 50 of 100 ticks on 2 processors gives 25.
 */
#include "platform/process_stats.h"

namespace platform {

double CpuSharePercent(double busy, double elapsed, uint32_t processors) {
    // Written as a negation so that NaN is rejected too.
    if (!(elapsed > 0.0)) {
        return -1.0;
    }
    return busy / elapsed / static_cast<double>(processors != 0 ? processors : 1) * 100.0;
}

}  // namespace platform
