// The shape every tool's start-up handler and on/off switch share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hooks/cvar_hooks.h"
#include "hooks/hook_chain.h"
#include "sdk/hlsdk/globals.h"
#include "services/cvars.h"

struct ToolVariable {
    const char* name;
    const char* default_value;
    cvar_t** slot;
};

struct ToolValueHandler {
    cvar_t** variable;
    CvarChangeCallback callback;
};

struct ToolStartupPlan {
    const ToolVariable* variables;
    std::size_t variable_count;
    // Installed once per load, right after the variables were obtained.
    const ToolValueHandler* value_handlers;
    std::size_t value_handler_count;
    bool* value_handlers_installed;
    // The switch is installed only after every later start-up handler succeeded.
    cvar_t** enable_variable;
    CvarChangeCallback enable_handler;
};

int32_t RunToolStartup(ModuleChain* chain, const ToolStartupPlan& plan);

// Owns a tool's feature object. It has no destructor on purpose: no code of ours may run at
// library unload against a server that may be gone already; Meta_Detach switches tools off.
template <typename Feature>
class FeatureSlot {
public:
    constexpr FeatureSlot() = default;
    FeatureSlot(const FeatureSlot&) = delete;
    FeatureSlot& operator=(const FeatureSlot&) = delete;

    explicit operator bool() const { return feature_ != nullptr; }

    void create() {
        if (feature_ == nullptr) {
            feature_ = new Feature();
        }
    }

    // The slot is empty before the object goes, so its teardown never sees itself.
    void reset() {
        Feature* feature = feature_;
        feature_ = nullptr;
        delete feature;
    }

private:
    Feature* feature_ = nullptr;
};

// The tool's feature object exists exactly while its switch is on.
template <typename Feature>
void ToolSwitchHandler(Text& proposed, FeatureSlot<Feature>& feature) {
    TrimWhitespace(proposed);
    if (IsSwitchedOn(proposed.c_str())) {
        feature.create();
    } else {
        feature.reset();
    }
}

// Trims the proposed access letters and keeps their mask.
void AccessHandler(Text& proposed, uint32_t& mask);
