#pragma once
// The pictures and sounds that the designer data names, judged by their headers as the
// backends will decode them, so that a broken file is reported when the data is checked or
// the game starts rather than shown as an invisible tile or heard as silence later.
// Pictures are PNG and sounds Ogg (Vorbis or Opus): the formats the browser build is made from.

#include "data/GameData.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace td {

/// Why bytes are not a whole PNG picture the game can decode (its header, each chunk's place,
/// size and check sum, the end chunk); nothing when they are. Reads no pixel data.
std::optional<std::string> PictureProblem(std::string_view bytes);
/// Why bytes are not an Ogg Vorbis or Opus sound (its pages, and the stream header in the first
/// one); nothing when they are.
std::optional<std::string> SoundProblem(std::string_view bytes);

/// Every sprite's picture and every sound group's variation of data, each read through files
/// and judged as above: one error per broken file, named where the data names it, e.g.
///   assets/sprites.json: /sprites/tile: the file "sprites/tile.png" is not a PNG picture (...)
/// Files that cannot be read at all were reported by the loader already and are skipped.
std::vector<std::string> CheckMediaFiles(const GameData& data,
                                         const DataFiles& files = DiskFiles());

} // namespace td
