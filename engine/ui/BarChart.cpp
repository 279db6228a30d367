/*
 * Keeps the newest values and turns them, on request, into bar boxes inside a rectangle, scaled to
 * the tallest kept value.
 */
#include "engine/ui/BarChart.h"

#include <algorithm>

namespace td {

void BarChart::SetValues(const std::vector<std::int32_t>& values) {
    const std::size_t shown = std::min(values.size(), std::size_t(std::max(bars, 0)));
    values_.assign(values.end() - std::ptrdiff_t(shown), values.end());
}

std::vector<BarChart::Bar> BarChart::Bars(const UIRect& rect) const {
    std::vector<Bar> out;
    if (bars <= 0 || values_.empty()) return out;
    const Vec2 origin = rect.Min();
    // Divided by bars, not by the value count, so a short history leaves the right side empty.
    const float slot = rect.size.x / float(bars);
    std::int32_t tallest = 0;
    for (std::int32_t v : values_)
        tallest = std::max(tallest, v);
    out.reserve(values_.size());
    for (std::size_t i = 0; i < values_.size(); ++i) {
        const float share = tallest > 0 ? float(std::max(values_[i], 0)) / float(tallest) : 0;
        // With floor 4 in a rectangle 100 high, values 0, 5 and 10 give heights 4, 50 and 100.
        const float height = std::min(rect.size.y, std::max(floor, share * rect.size.y));
        const float left = origin.x + slot * float(i) + slot * gap / 2;
        out.push_back({{left, origin.y},
                       {left + slot * (1 - gap), origin.y + height},
                       i + 1 == values_.size() ? lastColor : color});
    }
    return out;
}

} // namespace td
