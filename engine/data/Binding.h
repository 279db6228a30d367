#pragma once
// An ordered list of targets bound from designer data; invoking it calls each target in the
// configured order. The event responses and the UI buttons both build on it.

#include "engine/core/Weak.h"

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace td {

class Component;

template <class... Args> class Binding {
public:
    using Target = std::function<void(Args...)>;
    /// What a target does to its component, which it is given while the component lives.
    using Call = std::function<void(Component&, Args...)>;

    void AddTarget(Target target) { targets_.push_back({std::move(target), {}, {}}); }
    /// A target that acts on one component (the data's operations): nothing once it is gone.
    /// Kept apart from what it does, so that a copy of a scene can point it at the copy.
    void AddTarget(Component* component, Call call) {
        targets_.push_back({{}, Weak<Component>(component), std::move(call)});
    }
    std::size_t Count() const { return targets_.size(); }
    /// Calls every target in order. A target may change the binding's owner; the list itself is
    /// designer data and does not change during play.
    void Invoke(Args... args) const {
        for (std::size_t i = 0; i < targets_.size(); ++i) {
            const Entry& t = targets_[i];
            if (!t.call)
                t.plain(args...);
            else if (Component* c = t.component.Get())
                t.call(*c, args...);
        }
    }
    /// Points each component's target at what copyOf gives for its component (a copy of the
    /// scene's); a plain function's target stays as it is.
    template <class CopyOf> void Repoint(const CopyOf& copyOf) {
        for (Entry& t : targets_)
            if (t.call) t.component = Weak<Component>(copyOf(t.component.Get()));
    }

private:
    struct Entry {
        Target plain;
        Weak<Component> component;
        Call call;
    };
    std::vector<Entry> targets_;
};

} // namespace td
