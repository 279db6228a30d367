#pragma once
// What the fuzz targets share: a private copy of the shipped data folder to put inputs into,
// and a short play of the headless game on a data folder.

#include "app/common/Headless.h"

#include <filesystem>
#include <string>

namespace td::fuzz {

/// A copy of the shipped data folder made on first use, in memory where the system has it,
/// removed when the process exits.
const std::filesystem::path& DataCopy();

/// Writes bytes to a file, replacing what it held.
void WriteFile(const std::filesystem::path& file, const std::uint8_t* data, std::size_t size);

/// Loads the game from folder and, when the data is good, plays a few frames of a round: the
/// menu, Play, taps on the board, the background and back.
void PlayBriefly(const std::filesystem::path& folder);

} // namespace td::fuzz
