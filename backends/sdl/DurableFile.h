#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace td::sdl {

/// Writes all of text to a new file with the given mode and forces it to the disk, so that a
/// rename over the old file afterwards never leaves a half-written one.
bool WriteDurably(const std::filesystem::path& file, const std::string& text, mode_t mode,
                  std::string& error);

/// The local time as YYYYMMDD-HHMMSS, for the names of files set aside.
std::string FileTimestamp();

} // namespace td::sdl
