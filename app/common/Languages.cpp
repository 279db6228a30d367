/*
 * Finds the languages that have a catalogue in the given folders, loads one, finds its fonts and
 * picks which to show. Folders are searched in order and the first match wins; a missing folder or
 * file is passed over, not reported as an error.
 */
#include "app/common/Languages.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace td {

namespace fs = std::filesystem;

std::vector<std::string> AvailableLanguages(const std::vector<fs::path>& folders) {
    std::vector<std::string> out{"en"};
    std::error_code ec;
    for (const fs::path& folder : folders)
        for (fs::directory_iterator it(folder / "lang", ec), end; !ec && it != end;
             it.increment(ec)) {
            const fs::path& file = it->path();
            std::string code = file.stem().string();
            // A code must survive packing and unpacking unchanged, so each language listed is one
            // the stored number can bring back.
            if (file.extension() == ".json" && PackLanguage(code) != 0 &&
                UnpackLanguage(PackLanguage(code)) == code &&
                std::find(out.begin(), out.end(), code) == out.end())
                out.push_back(code);
        }
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<std::shared_ptr<const Catalogue>>
LoadLanguage(const std::vector<fs::path>& folders, const std::string& code, std::string& error) {
    // A null table inside a filled optional means success without a catalogue; an empty optional
    // means failure.
    if (code == "en") return std::shared_ptr<const Catalogue>();
    std::error_code ec;
    for (const fs::path& folder : folders) {
        fs::path file = folder / "lang" / (code + ".json");
        if (!fs::is_regular_file(file, ec)) continue;
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (!in) {
            error = file.generic_string() + ": cannot be read";
            return std::nullopt;
        }
        // The first file found decides: if it does not parse, the error goes back and later
        // folders are not tried.
        auto table = Catalogue::Parse(text.str(), error);
        if (!table) {
            error = file.generic_string() + ": " + error;
            return std::nullopt;
        }
        return table;
    }
    error = "there is no " + code + " catalogue (lang/" + code + ".json)";
    return std::nullopt;
}

std::optional<std::pair<fs::path, fs::path>> LanguageFaces(const std::vector<fs::path>& folders,
                                                           const std::string& code) {
    std::error_code ec;
    for (const fs::path& folder : folders) {
        fs::path regular = folder / "fonts" / ("NotoSansCJK-" + code + "-Regular.otf");
        fs::path bold = folder / "fonts" / ("NotoSansCJK-" + code + "-Bold.otf");
        // Both faces must come from one folder; a folder with only one of them is skipped.
        if (fs::is_regular_file(regular, ec) && fs::is_regular_file(bold, ec))
            return std::pair{regular, bold};
    }
    // The second call has the code "names" itself, so this recurses at most once.
    if (code != "names") return LanguageFaces(folders, "names");
    return std::nullopt;
}

std::string PickLanguage(std::int32_t stored, const std::vector<std::string>& wanted,
                         const std::vector<std::string>& available) {
    std::string chosen = UnpackLanguage(stored);
    // A stored language that is no longer available falls through to the choice by the wanted
    // languages.
    if (!chosen.empty() && std::find(available.begin(), available.end(), chosen) != available.end())
        return chosen;
    return ChooseLanguage(wanted, available);
}

} // namespace td
