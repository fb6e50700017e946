// Hook handles: the one thing a registrant keeps for a handler. Enabling, disabling and deleting a
// handle is how handlers come and go; the chains and hook points listen to those changes.
#pragma once

#include <cstdint>
#include <vector>

// Priorities are spelled with the published HC_PRIORITY_* names at every chain, not only ReHLDS's.
#include "sdk/hookchains/hookchains.h"

enum class HookEvent : int { Enabled = 0, Disabled = 1, Destroyed = 2 };

// The state a registration asks for, spelled out so that a registration reads as a sentence.
enum class HookState : bool { Disabled = false, Enabled = true };

class HookHandle;

using StateCallback = void (*)(void* user_data, HookHandle* handle, HookEvent event);

struct StateListener {
    StateCallback callback;
    void* user_data;
};

class HookHandle {
public:
    HookHandle(int32_t priority, bool enabled);
    HookHandle(const HookHandle&) = delete;
    HookHandle& operator=(const HookHandle&) = delete;
    virtual ~HookHandle();

    virtual void enable();
    virtual void disable();

    // For chains and hook points only.
    void add_listener(StateCallback callback, void* user_data);

    // Takes the handle out of the unowned list: the caller now deletes it.
    void claim();

    int32_t priority() const { return priority_; }
    bool enabled() const { return enabled_; }
    bool unowned() const { return unowned_; }

protected:
    void notify(HookEvent event);

    std::vector<StateListener> listeners_;
    bool unowned_ = true;
    int32_t priority_;
    bool enabled_;
};

// A feature's handles, switched together; destroying the set deletes them in order. A feature
// whose handles come and go at different times keeps one set for each, and its members' order
// gives the order they go in.
class HookSet {
public:
    HookSet() = default;
    HookSet(const HookSet&) = delete;
    HookSet& operator=(const HookSet&) = delete;
    ~HookSet();

    // Claims the handle and keeps it.
    void add(HookHandle* handle);
    bool empty() const { return handles_.empty(); }

    // Each handle in order.
    void enable();
    void disable();
    void set_enabled(bool on) { on ? enable() : disable(); }

private:
    std::vector<HookHandle*> handles_;
};

// Handles nobody claimed live until they are deleted explicitly or the module detaches.
std::size_t UnownedHandleCount();
void DeleteUnownedHandles();
