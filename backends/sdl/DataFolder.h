#pragma once
// The per-user data folder on the desktop, by the XDG base directory rule:
// $XDG_DATA_HOME/Tiledrift when that names an absolute folder (made when missing), else
// $HOME/.local/share/Tiledrift. A value that is not an absolute folder (a relative path, a
// file) is ignored, and the log says so.

#include "engine/core/Log.h"

#include <filesystem>

namespace td::sdl {

/// Returns the folder, made if missing. When no folder can be made at all, the current
/// folder, with a log line that says why. Either argument may be null (unset).
std::filesystem::path UserDataFolder(const char* xdgDataHome, const char* home, Log& log);

} // namespace td::sdl
