#pragma once
// An ordered list of targets bound from designer data; invoking it calls each target in the
// configured order. The event responses and the UI buttons both build on it.

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace td {

template <class... Args> class Binding {
public:
    using Target = std::function<void(Args...)>;

    void AddTarget(Target target) { targets_.push_back(std::move(target)); }
    std::size_t Count() const { return targets_.size(); }
    /// Calls every target in order. A target may change the binding's owner; the list itself is
    /// designer data and does not change during play.
    void Invoke(Args... args) const {
        for (std::size_t i = 0; i < targets_.size(); ++i)
            targets_[i](args...);
    }

private:
    std::vector<Target> targets_;
};

} // namespace td
