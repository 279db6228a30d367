// Fuzz target: a headless script. A script the parser accepts is then played on the shipped
// data for a few seconds, so odd arguments reach the commands too.

#include "fuzz/FuzzData.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<td::ScriptStep> steps;
    if (td::ParseScript(text, steps)) return 0;
    for (std::size_t i = 1; i < steps.size(); ++i)
        if (steps[i].time < steps[i - 1].time) std::abort(); // accepted out of order
    if (steps.empty()) return 0;
    td::HeadlessGame::Options options;
    options.dataFolder = TILEDRIFT_ASSETS;
    options.testAds = true;
    td::HeadlessGame game(options);
    if (game.Load()) std::abort(); // the shipped data must load
    game.SetScript(std::move(steps));
    game.RunFrames(90);
    return 0;
}
