// Each admin's choices of what the ESP shows him, made in a key menu opened with the reload key.
#pragma once

#include "hooks/hook_handle.h"
#include "tools/whdh/esp_state.h"

namespace esp {

class EspMenu {
public:
    explicit EspMenu(EspResources& resources);
    EspMenu(const EspMenu&) = delete;
    EspMenu& operator=(const EspMenu&) = delete;

    const EspSettings& settings(int index) const { return settings_[index]; }
    EspSettings& settings(int index) { return settings_[index]; }

private:
    EspResources& resources_;
    EspSettings settings_[kSlots] = {};
    HookSet hooks_;
};

}  // namespace esp
