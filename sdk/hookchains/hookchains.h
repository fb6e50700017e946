// Hook-chain interfaces of ReHLDS and ReGameDLL (both libraries use the same shapes).
// A hook function receives the chain object of its hop; the object dies when the hook returns.
#pragma once

#include "sdk/abi.h"

inline constexpr int HC_PRIORITY_UNINTERRUPTABLE = 255;
inline constexpr int HC_PRIORITY_HIGH = 192;
inline constexpr int HC_PRIORITY_DEFAULT = 128;
inline constexpr int HC_PRIORITY_MEDIUM = 64;
inline constexpr int HC_PRIORITY_LOW = 0;

template <typename R, typename... A>
class IHookChain {
protected:
    SDK_DESTRUCTOR_SLOTS

public:
    virtual R SDK_THISCALL callNext(A... args) = 0;
    virtual R SDK_THISCALL callOriginal(A... args) = 0;
};

template <typename... A>
class IVoidHookChain {
protected:
    SDK_DESTRUCTOR_SLOTS

public:
    virtual void SDK_THISCALL callNext(A... args) = 0;
    virtual void SDK_THISCALL callOriginal(A... args) = 0;
};

// Hooks on a game-class method get the object as an explicit first argument.
template <typename R, typename C, typename... A>
class IHookChainClass {
protected:
    SDK_DESTRUCTOR_SLOTS

public:
    virtual R SDK_THISCALL callNext(C* object, A... args) = 0;
    virtual R SDK_THISCALL callOriginal(C* object, A... args) = 0;
};

// Registries have no destructor slot.
template <typename R, typename... A>
class IHookChainRegistry {
public:
    using hookfunc_t = R (*)(IHookChain<R, A...>*, A...);
    virtual void SDK_THISCALL registerHook(hookfunc_t hook, int priority = HC_PRIORITY_DEFAULT) = 0;
    virtual void SDK_THISCALL unregisterHook(hookfunc_t hook) = 0;
};

template <typename... A>
class IVoidHookChainRegistry {
public:
    using hookfunc_t = void (*)(IVoidHookChain<A...>*, A...);
    virtual void SDK_THISCALL registerHook(hookfunc_t hook, int priority = HC_PRIORITY_DEFAULT) = 0;
    virtual void SDK_THISCALL unregisterHook(hookfunc_t hook) = 0;
};

template <typename R, typename C, typename... A>
class IHookChainRegistryClass {
public:
    using hookfunc_t = R (*)(IHookChainClass<R, C, A...>*, C*, A...);
    virtual void SDK_THISCALL registerHook(hookfunc_t hook, int priority = HC_PRIORITY_DEFAULT) = 0;
    virtual void SDK_THISCALL unregisterHook(hookfunc_t hook) = 0;
};
