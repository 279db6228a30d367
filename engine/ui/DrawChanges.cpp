#include "engine/ui/DrawChanges.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace td {

ShownItem ShowItem(const DrawList& list, const DrawItem& item) {
    // What decides the item's pixels.
    std::uint64_t h = kHashStart;
    h = HashBytes(h, &item.kind, sizeof item.kind);
    h = HashBytes(h, item.corners.data(), sizeof item.corners);
    h = HashBytes(h, &item.color, sizeof item.color);
    if (item.kind == DrawKind::Sprite) {
        h = HashBytes(h, item.uv.data(), sizeof item.uv);
        h = HashBytes(h, &item.sprite, sizeof item.sprite);
    } else if (item.kind == DrawKind::Glyph && item.text < list.texts.size()) {
        const DrawText& run = list.texts[item.text];
        h = HashBytes(h, &item.codepoint, sizeof item.codepoint);
        h = HashBytes(h, &run.fontPixels, sizeof run.fontPixels);
        h = HashBytes(h, &run.bold, sizeof run.bold);
    }
    return {h, ItemBounds(item)};
}

PixelArea ItemBounds(const DrawItem& item) {
    const DrawCorners& c = item.corners;
    float left = std::min({c[0].x, c[1].x, c[2].x, c[3].x});
    float right = std::max({c[0].x, c[1].x, c[2].x, c[3].x});
    float top = std::min({c[0].y, c[1].y, c[2].y, c[3].y});
    float bottom = std::max({c[0].y, c[1].y, c[2].y, c[3].y});
    if (!(right > left && bottom > top)) return {}; // nothing to see (or not a number)
    auto whole = [](float v) { return int(std::clamp(v, -1e8f, 1e8f)); };
    int x0 = whole(std::floor(left)) - 1, y0 = whole(std::floor(top)) - 1;
    int x1 = whole(std::ceil(right)) + 1, y1 = whole(std::ceil(bottom)) + 1;
    return {x0, y0, x1 - x0, y1 - y0};
}

std::vector<PixelArea> ChangedAreas(const std::vector<ShownItem>& shown,
                                    const std::vector<ShownItem>& next, std::size_t maxAreas) {
    // Most frames show the very items they showed before, in the same order (a move by less
    // than a pixel looks the same): that needs no matching.
    if (shown.size() == next.size() && std::equal(shown.begin(), shown.end(), next.begin(),
                                                  [](const ShownItem& a, const ShownItem& b) {
                                                      return a.look == b.look && !a.again &&
                                                             a.bounds.Empty() == b.bounds.Empty();
                                                  }))
        return {};
    // An item is unchanged when one that looks the same was shown: matched in order, the
    // earliest first. A pixel differs only where an unmatched item (gone or new) reaches, or
    // where two matched items changed their order: the later one in the new list marks its area.
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> before;
    for (std::size_t i = shown.size(); i-- > 0;)
        if (!shown[i].bounds.Empty()) before[shown[i].look].push_back(i);
    std::vector<bool> matched(shown.size(), false);
    std::vector<PixelArea> changed;
    std::size_t latest = 0;
    bool any = false;
    for (const ShownItem& item : next) {
        if (item.bounds.Empty()) continue;
        auto it = before.find(item.look);
        if (it == before.end() || it->second.empty()) {
            changed.push_back(item.bounds);
            continue;
        }
        std::size_t at = it->second.back();
        it->second.pop_back();
        matched[at] = true;
        if (shown[at].again || (any && at < latest)) changed.push_back(item.bounds);
        if (!any || at > latest) latest = at;
        any = true;
    }
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (!matched[i] && !shown[i].bounds.Empty()) changed.push_back(shown[i].bounds);

    // Fewer, larger areas: each costs the backend a pass over the list. The pair whose union
    // wastes least merges, while that waste is small or there are too many areas.
    auto unite = [](const PixelArea& a, const PixelArea& b) {
        int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
        int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
        return PixelArea{x0, y0, x1 - x0, y1 - y0};
    };
    auto area = [](const PixelArea& r) { return (long long)r.w * r.h; };
    constexpr long long kSmallWaste = 64 * 64;
    // First in one pass, into the first area it joins cheaply: a board of moving tiles makes
    // a hundred boxes, too many to compare pair by pair.
    std::vector<PixelArea> joined;
    for (const PixelArea& box : changed) {
        auto into = std::find_if(joined.begin(), joined.end(), [&](const PixelArea& a) {
            return area(unite(a, box)) - area(a) - area(box) <= kSmallWaste;
        });
        if (into == joined.end())
            joined.push_back(box);
        else
            *into = unite(*into, box);
    }
    changed = std::move(joined);
    while (changed.size() > 1) {
        long long bestWaste = 0;
        std::size_t bi = 0, bj = 0;
        for (std::size_t i = 0; i < changed.size(); ++i)
            for (std::size_t j = i + 1; j < changed.size(); ++j) {
                long long waste =
                    area(unite(changed[i], changed[j])) - area(changed[i]) - area(changed[j]);
                if ((i == 0 && j == 1) || waste < bestWaste) {
                    bestWaste = waste;
                    bi = i;
                    bj = j;
                }
            }
        if (bestWaste > kSmallWaste && changed.size() <= std::max<std::size_t>(1, maxAreas)) break;
        changed[bi] = unite(changed[bi], changed[bj]);
        changed.erase(changed.begin() + std::ptrdiff_t(bj));
    }
    return changed;
}

} // namespace td
