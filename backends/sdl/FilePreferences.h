#pragma once
// The game's preferences on the desktop: a small JSON file of whole numbers,
// {"HighScore": 57, "Music": 0}, in the per-user data folder.
//
// Every change is written through at once and atomically (a temporary file in the same
// folder, flushed to disk, then renamed over the old one), so a crash never loses a stored best
// score or leaves half a file. A file that cannot be read or understood is never overwritten:
// it is kept aside as "<name>.corrupt-<time>", the log says so and where, and the game starts
// with no stored values. A stored value outside 32 bits or not whole makes the file corrupt.
// Temporary files that a killed write left behind are removed at the next start.

#include "engine/core/Log.h"
#include "engine/core/Preferences.h"

#include <filesystem>
#include <map>
#include <string>

namespace td::sdl {

/// Reads the file when constructed; writes it on every SetInt that changes a value. Main
/// thread only.
class FilePreferences : public IPreferences {
public:
    FilePreferences(std::filesystem::path file, Log& log);

    std::int32_t GetInt(const std::string& key) const override;
    void SetInt(const std::string& key, std::int32_t value) override;
    bool HasKey(const std::string& key) const override { return values_.count(key) != 0; }

    const std::filesystem::path& File() const { return file_; }
    /// Where a file that could not be read was moved; empty when none was.
    const std::filesystem::path& KeptAside() const { return keptAside_; }
    /// False when the last write failed (the value is kept for this run; the log says why).
    bool Saved() const { return saved_; }

private:
    void RemoveStaleTemporaries();
    void Read();
    bool Write();

    std::filesystem::path file_;
    std::filesystem::path keptAside_;
    Log& log_;
    std::map<std::string, std::int32_t> values_;
    bool saved_ = true;
    bool writable_ = true; // false when an unreadable file could not be moved out of the way
};

} // namespace td::sdl
