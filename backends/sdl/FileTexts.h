#pragma once
// Texts kept beside the preferences on the desktop (the leaderboard's player and the rounds
// waiting to be sent): one JSON object of strings in the per-user data folder, readable by the
// user alone, since it holds the player's secret.
//
// Every change is written through at once and atomically (a temporary file in the same folder,
// flushed, renamed over the old one). A file that cannot be read is never overwritten: it is
// kept aside as "<name>.corrupt-<time>" and the log says so.

#include "engine/core/Log.h"
#include "engine/core/Preferences.h"

#include <filesystem>
#include <map>
#include <string>

namespace td::sdl {

class FileTexts : public ITextStore {
public:
    FileTexts(std::filesystem::path file, Log& log);

    std::optional<std::string> GetText(const std::string& key) const override;
    bool SetText(const std::string& key, const std::string& value) override;

    /// A file larger than this is not ours, and is refused before it is parsed.
    static constexpr std::size_t kMostBytes = 8u << 20;

private:
    void Read();
    bool Write();

    std::filesystem::path file_;
    Log& log_;
    std::map<std::string, std::string> texts_;
    bool writable_ = true;
};

} // namespace td::sdl
