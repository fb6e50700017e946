// A set of entity numbers, tested with one compare and one load: for the paths the engine runs for
// every entity and every client, which must tell at a glance whether an entity concerns them.
#pragma once

#include <cstdint>
#include <cstring>

class EntitySet {
public:
    // More entities than any engine allocates; a number beyond is always "maybe" (never wrongly out).
    static constexpr unsigned kCapacity = 4096;

    bool may_contain(int number) const {
        const auto n = static_cast<unsigned>(number);
        return n >= kCapacity || members_[n] != 0;
    }
    // A number that cannot be told (no entity array known yet) opens the set to every entity.
    void add(int number) {
        const auto n = static_cast<unsigned>(number);
        if (number <= 0 || n >= kCapacity) {
            std::memset(members_, 1, sizeof members_);
            return;
        }
        members_[n] = 1;
    }
    void clear() { std::memset(members_, 0, sizeof members_); }

private:
    // A byte per number: the test needs no shift, so the caller's fast path needs no spare register.
    uint8_t members_[kCapacity] = {};
};
