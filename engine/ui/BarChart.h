#pragma once
// A small bar chart of whole numbers, laid out in its object's rectangle.

#include "engine/core/Scene.h"
#include "engine/ui/UI.h"

#include <cstdint>
#include <vector>

namespace td {

/// Shows up to `bars` values as bars standing on the bottom of its object's rectangle, oldest
/// on the left, the tallest value reaching the top; a value of 0 shows as a sliver, so a round
/// is seen even when it scored nothing. The draw list draws its bars as plain rectangles over
/// the object's own image; it makes no objects. A chart with no values shows nothing. Main
/// thread only.
class BarChart : public ComponentOf<BarChart> {
public:
    static constexpr const char* kTypeName = "BarChart";

    // Designer data
    std::int32_t bars = 30;
    /// Space between two bars, as a fraction of one bar's slot.
    float gap = 0.25f;
    Color color{1, 1, 1, 1};
    /// Colour of the last (newest) bar.
    Color lastColor{1, 1, 1, 1};
    /// Height of a bar of 0, in layout units.
    float floor = 4;

    /// Values oldest first; only the last `bars` show.
    void SetValues(const std::vector<std::int32_t>& values);
    const std::vector<std::int32_t>& Values() const { return values_; }

    struct Bar {
        Vec2 min; // bottom-left, in the rectangle's local frame
        Vec2 max;
        Color color;
    };
    /// The bars as they show in rect (the object's rectangle).
    std::vector<Bar> Bars(const UIRect& rect) const;

private:
    std::vector<std::int32_t> values_;
};

} // namespace td
