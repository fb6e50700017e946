// What a failure prints: the seed and the frames to replay the game with, the step and its
// action, and the steps before it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "soak/soak.h"

namespace soak {

void Soak::report_failure() {
    std::fprintf(stderr, "soak: seed %llu, step %d, action: %s\n", static_cast<unsigned long long>(seed_), step_,
                 action_.c_str());
    std::fprintf(stderr, "soak: replay with VANTOREL_SOAK_SEED=%llu VANTOREL_SOAK_FRAMES=%d\n",
                 static_cast<unsigned long long>(seed_), frames_);
    std::fprintf(stderr, "soak: the steps before it:\n");
    for (const std::string& line : history_)
        std::fprintf(stderr, "  %s\n", line.c_str());
}

void Soak::fail(const std::string& what) {
    report_failure();
    ADD_FAILURE() << "soak seed " << seed_ << ", step " << step_ << " (" << action_ << "): " << what;
}

void Soak::note(std::string what) {
    action_ = std::move(what);
    history_.push_back("step " + std::to_string(step_) + ": " + action_);
    if (history_.size() > 12) history_.pop_front();
}

}  // namespace soak
