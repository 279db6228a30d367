/*
 * Chooses the folder for the game's data and creates it when needed. A usable XDG_DATA_HOME comes
 * first, then .local/share under HOME, and last the current folder. Each rejected choice is logged
 * with its reason before the next is tried, and MakeFolder reports success as an empty string.
 */
#include "backends/sdl/DataFolder.h"

#include <string>
#include <system_error>

namespace td::sdl {

namespace fs = std::filesystem;

namespace {

constexpr const char* kGame = "Tiledrift";

/// Makes the folder if it is missing; the reason when it cannot be a folder.
std::string MakeFolder(const fs::path& folder) {
    std::error_code ec;
    // An existing folder is accepted with its permissions unchanged.
    if (fs::is_directory(folder, ec)) return {};
    // create_directories returns false when the folder already exists, for instance if another
    // process has just made it, so the second test decides.
    if (fs::create_directories(folder, ec) || fs::is_directory(folder, ec)) {
        // Only its owner reads the game's folder, as SDL made it before.
        fs::permissions(folder, fs::perms::owner_all, ec);
        return {};
    }
    if (ec) return ec.message();
    return "it is not a folder";
}

} // namespace

fs::path UserDataFolder(const char* xdgDataHome, const char* home, Log& log) {
    // Null and empty both count as unset and give no warning.
    if (xdgDataHome && *xdgDataHome) {
        fs::path base(xdgDataHome);
        std::string problem;
        std::error_code ec;
        if (!base.is_absolute())
            problem = "not an absolute path";
        else if (fs::exists(base, ec) && !fs::is_directory(base, ec))
            problem = "not a folder";
        else if (std::string why = MakeFolder(base / kGame); !why.empty())
            problem = (base / kGame).string() + " cannot be made a folder (" + why + ")";
        if (problem.empty()) return base / kGame;
        log.Warning("XDG_DATA_HOME=" + std::string(xdgDataHome) + " is ignored: " + problem +
                    "; using the default data folder");
    }
    if (home && *home && fs::path(home).is_absolute()) {
        fs::path folder = fs::path(home) / ".local" / "share" / kGame;
        std::string why = MakeFolder(folder);
        if (why.empty()) return folder;
        log.Error("Cannot make the data folder " + folder.string() + " (" + why +
                  "); preferences, recordings and crash reports go to the current folder");
    } else {
        log.Error("HOME is not set to an absolute path, so there is no data folder; "
                  "preferences, recordings and crash reports go to the current folder");
    }
    std::error_code ec;
    // The error code keeps this from throwing; on failure the path is empty.
    return fs::current_path(ec);
}

} // namespace td::sdl
