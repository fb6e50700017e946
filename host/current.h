// The component of the server that runs now. The platforms call our C entry points without a
// context argument; those find their component here. The server makes its own components current
// while it lives and around each of its calls, and the previous ones again afterwards.
#pragma once

#include <utility>

#include "host/fatal.h"

namespace host {

template <typename Component>
class Current {
public:
    static Component& get() {
        if (!slot_) fatal("no substitute server is running");
        return *slot_;
    }
    // Makes this one current; answers the one it replaces.
    static Component* exchange(Component* component) { return std::exchange(slot_, component); }

private:
    static inline Component* slot_ = nullptr;
};

}  // namespace host
