#include "fuzz/FuzzData.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace td::fuzz {

namespace fs = std::filesystem;

namespace {

fs::path& Folder() {
    static fs::path folder;
    return folder;
}

void RemoveCopy() {
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
}

} // namespace

const fs::path& DataCopy() {
    if (Folder().empty()) {
        std::error_code ec;
        fs::path base =
            fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        Folder() = base / ("tiledrift-fuzz-" + std::to_string(::getpid()));
        fs::remove_all(Folder(), ec);
        fs::copy(TILEDRIFT_ASSETS, Folder(), fs::copy_options::recursive);
        std::atexit(RemoveCopy);
    }
    return Folder();
}

void WriteFile(const fs::path& file, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

void PlayBriefly(const fs::path& folder) {
    HeadlessGame::Options options;
    options.dataFolder = folder.string();
    options.testAds = true;
    options.timeStep = 1.0 / 3; // the slowest frame the loop allows: a whole round in few frames
    HeadlessGame game(options);
    if (game.Load()) return;
    // Play, then taps all over the board while the round runs, the phone put away and back,
    // the offer at the time-out declined, the menu again.
    std::string text = "2.4 click PlayButton\n";
    for (int k = 0; k < 60; ++k)
        text +=
            std::to_string(4 + k / 3.0) + (k == 27   ? " background\n"
                                           : k == 29 ? " foreground\n"
                                                     : " tap " + std::to_string(k * 5 % 6) + " " +
                                                           std::to_string(k * 3 % 8) + "\n");
    text += "36 click DeclineButton\n";
    std::vector<ScriptStep> script;
    if (ParseScript(text, script)) std::abort(); // ours: a failure is the parser's fault
    game.SetScript(std::move(script));
    game.RunUntil(40);
}

} // namespace td::fuzz
