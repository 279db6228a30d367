#pragma once
// The listeners of one of a rewarded video's notifications, one per owner: what the SDK
// bridges keep for Subscribe* and Unsubscribe.

#include <algorithm>
#include <utility>
#include <vector>

namespace td {

template <class H> struct Subscriber {
    const void* owner;
    H handler;
};

/// Adds the owner's handler, or replaces the one it had.
template <class H> void Subscribe(std::vector<Subscriber<H>>& list, const void* owner, H handler) {
    for (auto& s : list)
        if (s.owner == owner) {
            s.handler = std::move(handler);
            return;
        }
    list.push_back({owner, std::move(handler)});
}

template <class H> void Unsubscribe(std::vector<Subscriber<H>>& list, const void* owner) {
    std::erase_if(list, [owner](const Subscriber<H>& s) { return s.owner == owner; });
}

} // namespace td
