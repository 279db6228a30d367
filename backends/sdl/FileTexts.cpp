/*
 * Keeps a map of strings in memory, backed by one JSON file. The constructor loads the map,
 * lookups are answered from memory alone, and a changed value rewrites the whole file through a
 * temporary and a rename. Loading also decides whether this run may save at all, through
 * writable_.
 */
#include "backends/sdl/FileTexts.h"

#include "backends/sdl/DurableFile.h"

#include "engine/data/JsonText.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace td::sdl {

namespace fs = std::filesystem;

FileTexts::FileTexts(fs::path file, Log& log) : file_(std::move(file)), log_(log) {
    Read();
}

std::optional<std::string> FileTexts::GetText(const std::string& key) const {
    auto it = texts_.find(key);
    return it == texts_.end() ? std::nullopt : std::optional(it->second);
}

bool FileTexts::SetText(const std::string& key, const std::string& value) {
    auto it = texts_.find(key);
    if (it != texts_.end() && it->second == value) return true;
    texts_[key] = value;
    // The map already holds the new value, so GetText returns it for the rest of the run even when
    // this gives false.
    return writable_ && Write();
}

void FileTexts::Read() {
    std::error_code ec;
    // With no file the map stays empty and writable_ stays true, so the first SetText creates it.
    if (!fs::exists(file_, ec)) return;
    std::string problem;
    auto size = fs::file_size(file_, ec);
    if (ec) {
        problem = "it cannot be read: " + ec.message();
    } else if (size > kMostBytes) {
        problem = "larger than " + std::to_string(kMostBytes >> 20) + " MiB";
    } else {
        std::ifstream in(file_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        nlohmann::json json = ParseJson(text.str()).value;
        if (!in && !in.eof())
            problem = "it cannot be read";
        else if (!json.is_object())
            problem = "not a JSON object of texts";
        else
            for (auto& [key, value] : json.items()) {
                if (!value.is_string()) {
                    problem = "/" + key + " is not a text";
                    // Entries read before the bad one go too: a file is taken whole or not at all.
                    texts_.clear();
                    break;
                }
                texts_[key] = value.get<std::string>();
            }
    }
    if (problem.empty()) return;
    fs::path aside = file_;
    aside += ".corrupt-" + FileTimestamp();
    fs::rename(file_, aside, ec);
    if (ec) {
        // The unusable file is still in place, and the rename in Write would replace it; SetText
        // checks this flag first.
        writable_ = false;
        log_.Error("Texts file " + file_.string() + " is unusable (" + problem +
                   ") and cannot be moved aside (" + ec.message() +
                   "); nothing will be saved this run");
        return;
    }
    log_.Error("Texts file " + file_.string() + " is unusable (" + problem + "); kept it as " +
               aside.string() + " and started without it");
}

bool FileTexts::Write() {
    std::error_code ec;
    fs::create_directories(file_.parent_path(), ec);
    nlohmann::json json(texts_);
    fs::path temporary = file_;
    // The process id keeps two running copies from writing into the same temporary.
    temporary += ".tmp-" + std::to_string(::getpid());
    std::string error;
    if (WriteDurably(temporary, json.dump(1) + "\n", 0600, error)) {
        fs::rename(temporary, file_, ec);
        if (!ec) return true;
        // Copied now, because the remove below reuses ec.
        error = ec.message();
    }
    fs::remove(temporary, ec);
    log_.Error("Cannot save the texts to " + file_.string() + ": " + error);
    return false;
}

} // namespace td::sdl
