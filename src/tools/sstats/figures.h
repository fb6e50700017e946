// The figures of the statistics line that need no operating system: byte sizes for display and
// the server frame rate.
#pragma once

#include <cstdint>

#include "support/text.h"

// "512.00 B", "1024.00 B", "1.00 KiB", ...: two decimals and a blank before the unit, written
// onto the end of the text.
void AppendByteSize(Text& text, uint32_t bytes);

// Server frames seen in the last window of at least one second, scaled to one second.
struct FrameRateCounter {
    uint32_t frames_per_second = 0;
    uint32_t frames = 0;
    float last_measurement = 0.0f;

    bool measured = false;

    // Once per server frame, with the server time.
    void tick(float now);
    // Counting starts again at now, with no measurement yet.
    void restart(float now);
    // The last measurement; before the first, the rate of the frames since the restart.
    uint32_t shown(float now) const;
};
