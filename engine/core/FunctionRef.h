#pragma once
// A callable passed down a call and not kept: two pointers, no allocation, and one small
// forwarding function per callable type (a std::function brings a whole class of them, with
// copying and destroying, for each lambda it ever holds).
//
//   void ForEach(FunctionRef<void()> read);
//   reader.ForEach([&] { ... });   // the lambda must outlive the call, as a temporary does

#include <memory>
#include <type_traits>
#include <utility>

namespace td {

template <class Signature> class FunctionRef;

template <class R, class... Args> class FunctionRef<R(Args...)> {
public:
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> &&
             std::is_invocable_r_v<R, F&, Args...>)
        FunctionRef(F&& f) // implicit: it stands for the callable at the call
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          call_([](void* object, Args... args) -> R {
              return (*static_cast<std::remove_reference_t<F>*>(object))(
                  std::forward<Args>(args)...);
          }) {}

    R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

private:
    void* object_;
    R (*call_)(void*, Args...);
};

} // namespace td
