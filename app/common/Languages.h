#pragma once
// The languages the game has, as the build or the installation lays them out: lang/LL.json
// (the compiled catalogues) and fonts/NotoSansCJK-LL-{Regular,Bold}.otf (the cut faces for
// the languages DejaVu has no letters for), in the first of the given folders that has them.

#include "data/Catalogue.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace td {

/// The preference that keeps the player's choice (PackLanguage's number); absent or 0: the
/// system's language.
inline constexpr const char* kLanguagePreference = "Language";

/// "en" and each language with a table in one of the folders, in name order.
std::vector<std::string> AvailableLanguages(const std::vector<std::filesystem::path>& folders);

/// The table of a language, none for English (the data's own texts); nothing and the problem
/// (naming the file) when there is none or it cannot be read.
std::optional<std::shared_ptr<const Catalogue>>
LoadLanguage(const std::vector<std::filesystem::path>& folders, const std::string& code,
             std::string& error);

/// The regular and bold faces a language needs beside the game's own: its cut, else the cut of
/// the CJK languages' own names that the settings show; none when neither is there.
std::optional<std::pair<std::filesystem::path, std::filesystem::path>>
LanguageFaces(const std::vector<std::filesystem::path>& folders, const std::string& code);

/// What to show: the stored choice when there is one and the game has it, else the best of
/// the wanted (the system's) languages.
std::string PickLanguage(std::int32_t stored, const std::vector<std::string>& wanted,
                         const std::vector<std::string>& available);

} // namespace td
