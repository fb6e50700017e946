// The owner of every module-wide object made at run time (lists, chains, tools' objects, handles).
// Its destructor is trivial on purpose: no code of ours may run at library unload against a server
// that may be gone already. What it holds is freed by reset(), at the latest when the module detaches.
#pragma once

#include <type_traits>
#include <utility>

template <typename T>
class StaticOwner {
public:
    constexpr StaticOwner() = default;
    StaticOwner(const StaticOwner&) = delete;
    StaticOwner& operator=(const StaticOwner&) = delete;

    explicit operator bool() const { return object_ != nullptr; }
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }

    // The object held, made first (from args) when there is none; an existing one is kept as it is.
    template <typename... A>
    T& get_or_create(A&&... args) {
        if (object_ == nullptr) {
            object_ = new T(std::forward<A>(args)...);
        }
        return *object_;
    }

    // Takes over an object made with new; the one held before is freed.
    void adopt(T* object) {
        reset();
        object_ = object;
    }

    // The owner is empty before the object goes, so the object's teardown never sees itself.
    void reset() {
        T* object = object_;
        object_ = nullptr;
        delete object;
    }

private:
    T* object_ = nullptr;
};

static_assert(std::is_trivially_destructible_v<StaticOwner<int>>);
