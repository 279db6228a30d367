#pragma once
// Fitting the game's portrait screen into an output of any shape (the desktop's window, the
// page's canvas), and mapping output points back into the game's viewport.

#include "engine/core/Math.h"
#include "engine/ui/DrawList.h"

#include <optional>

namespace td {

/// The largest centred area of the reference aspect (1080 x 1920) inside an output of the
/// given pixel size; bars fill the rest.
DrawTarget FitLetterbox(Vec2 output, Vec2 reference = {1080, 1920});

/// The viewport point (viewport units, origin top-left, y down) under an output pixel, or
/// nothing when the pixel lies on a bar.
std::optional<Vec2> OutputToViewport(Vec2 pixel, const DrawTarget& target, Vec2 viewportSize);

} // namespace td
