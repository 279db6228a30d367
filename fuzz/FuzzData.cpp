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
    HeadlessGame game(options);
    if (game.Load()) return;
    std::vector<ScriptStep> script;
    auto parsed = ParseScript("0.2 click PlayButton\n"
                              "1.2 tap 0 0\n1.3 tap 2 3\n1.4 press 540 1200\n"
                              "1.5 background\n1.6 foreground\n1.7 tap 4 4\n",
                              script);
    if (parsed) std::abort(); // the script above is ours: a failure here is a fault of the parser
    game.SetScript(std::move(script));
    game.RunFrames(60);
}

} // namespace td::fuzz
