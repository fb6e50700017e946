/*
 * Turns byte counts into short readable sizes and counts server frames into a rate; tick() closes
 * a window, shown() reads its result or estimates one early.
 */
#include "tools/sstats/figures.h"

#include <cmath>

#include "support/format.h"

void AppendByteSize(Text& text, uint32_t bytes) {
    double value = bytes;
    const char* unit = "B";
    // 1024 bytes still show as bytes; the units begin one byte later.
    if (bytes >= 1073741824u) {
        // The shift drops the part below one MiB, then 1/1024 scales: 1610612736 bytes become
        // 1536, shown as 1.50 GiB.
        value = static_cast<double>(bytes >> 20) * 0.0009765625;
        unit = "GiB";
    } else if (bytes >= 1048576u) {
        value = static_cast<double>(bytes >> 10) * 0.0009765625;
        unit = "MiB";
    } else if (bytes >= 1025u) {
        value = static_cast<double>(bytes) * 0.0009765625;
        unit = "KiB";
    }
    AppendFormat(text, "%.02lf %s", value, unit);
}

void FrameRateCounter::tick(float now) {
    ++frames;
    const float window = now - last_measurement;
    if (window >= 1.0f) {
        // Windows can overrun one second, so the count is scaled: 150 frames in 1.5 s give 100.
        frames_per_second = static_cast<uint32_t>(std::roundf(static_cast<float>(frames) / window));
        last_measurement = now;
        frames = 0;
        measured = true;
    }
}

void FrameRateCounter::restart(float now) {
    frames_per_second = 0;
    frames = 0;
    last_measurement = now;
    measured = false;
}

uint32_t FrameRateCounter::shown(float now) const {
    const float window = now - last_measurement;
    // Straight after restart() the window is zero; returning the stored 0 avoids dividing by it.
    if (measured || window <= 0.0f) {
        return frames_per_second;
    }
    return static_cast<uint32_t>(std::roundf(static_cast<float>(frames) / window));
}
