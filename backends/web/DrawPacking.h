#pragma once
// The plain parts of drawing on the page: where the game's screen sits in the canvas, and the
// draw list packed into the flat array the page reads.

#include "backends/web/DrawLayout.h"
#include "engine/ui/DrawList.h"

#include <functional>
#include <unordered_map>
#include <vector>

namespace td::web {

/// The page's numbers of the sprites, given in the order they are first met; the page is told
/// of each new one (its number and file) before it is drawn.
class SpriteIndex {
public:
    explicit SpriteIndex(std::function<void(int, const Sprite&)> onNew)
        : onNew_(std::move(onNew)) {}
    int IndexOf(const Sprite* sprite);
    /// Makes sure every sprite of the list has its number (so the page starts loading it).
    void Add(const DrawList& list);

private:
    std::function<void(int, const Sprite&)> onNew_;
    std::unordered_map<const Sprite*, int> indexes_;
};

/// Packs a list for the page: its header, then its items, laid out as DrawLayout.h says.
void PackDrawList(const DrawList& list, SpriteIndex& sprites, std::vector<float>& out);

} // namespace td::web
