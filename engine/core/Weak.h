#pragma once
// Weak handles to scene objects and components: they read as gone (null) once the object or
// component has been destroyed, never as a dangling pointer.

#include <memory>

namespace td {

/// Owned by anything that weak handles may point at. Resetting it turns every handle to null.
class Lifetime {
public:
    Lifetime() : token_(std::make_shared<char>(0)) {}
    Lifetime(const Lifetime&) : Lifetime() {} // a copy is a new thing with its own lifetime
    Lifetime& operator=(const Lifetime&) { return *this; }
    void End() { token_.reset(); }
    bool Alive() const { return token_ != nullptr; }
    std::weak_ptr<char> Token() const { return token_; }
    /// Where the count its handles share lives, to ask the processor for it ahead of a
    /// handle's copy or end; never read through it.
    const void* CountAddress() const { return token_.get(); }

private:
    std::shared_ptr<char> token_;
};

template <class T> class Weak {
public:
    Weak() = default;
    Weak(std::nullptr_t) {}
    Weak(T* ptr) : ptr_(ptr) {
        if (ptr) token_ = ptr->GetLifetime().Token();
    }
    template <class U> Weak(const Weak<U>& other) : token_(other.token_), ptr_(other.ptr_) {}

    T* Get() const { return token_.expired() ? nullptr : ptr_; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    friend bool operator==(const Weak& a, const Weak& b) { return a.Get() == b.Get(); }
    friend bool operator==(const Weak& a, const T* b) { return a.Get() == b; }

private:
    template <class U> friend class Weak;
    std::weak_ptr<char> token_;
    T* ptr_ = nullptr;
};

} // namespace td
