#pragma once
// A full-screen notice drawn over the game, such as the stand-in for a rewarded video that
// the test adverts show: a dark screen with centred lines and an optional progress bar.

#include "engine/ui/DrawList.h"
#include "engine/ui/UI.h"

#include <optional>
#include <string>
#include <vector>

namespace td::sdl {

struct Notice {
    /// The first line is the title, drawn larger.
    std::vector<std::string> lines;
    /// 0..1 of a bar under the lines; none draws no bar.
    std::optional<float> progress;
};

/// Adds the notice to the end of list, covering its whole target; text is measured with fonts.
void AppendNotice(DrawList& list, const IFontMetrics& fonts, const Notice& notice);

} // namespace td::sdl
