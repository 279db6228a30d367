#pragma once
// The game's preferences on the desktop: a small JSON file of whole numbers,
// {"HighScore": 57, "Music": 0}, in the per-user data folder.
//
// Every change is written through at once and atomically (a temporary file in the same
// folder, flushed to disk, then renamed over the old one), so a crash never loses a stored best
// score or leaves half a file. A file that cannot be read or understood is never overwritten:
// it is kept aside as "<name>.corrupt-<time>", the log says so and where, and the game starts
// with no stored values (see PreferencesText.h for what makes a file unusable).
// Temporary files that a killed write left behind are removed at the next start.
//
// Several copies of the game may share the folder. A write holds a lock on the folder, reads
// the file as it is now and merges: a best score only ever rises, a key another copy added is
// kept, and this copy's other values win.

#include "engine/core/Log.h"
#include "engine/core/Preferences.h"
#include "engine/data/PreferencesText.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace td::sdl {

/// Reads the file when constructed; writes it on every SetInt that changes a value. Main
/// thread only.
class FilePreferences : public IPreferences {
public:
    FilePreferences(std::filesystem::path file, Log& log, PreferenceRules rules = {});

    std::int32_t GetInt(const std::string& key) const override;
    void SetInt(const std::string& key, std::int32_t value) override;
    bool HasKey(const std::string& key) const override { return values_.count(key) != 0; }
    void KeepAtLeast(const std::string& key, std::int32_t value) override;

    const std::filesystem::path& File() const { return file_; }
    /// Where a file that could not be read was moved; empty when none was.
    const std::filesystem::path& KeptAside() const { return keptAside_; }
    /// False when the last write failed (the value is kept for this run; the log says why).
    bool Saved() const { return saved_; }

private:
    void RemoveStaleTemporaries();
    void Read();
    /// The file as it is now; nothing when it is absent or unusable (then it is moved aside,
    /// or `writable_` is cleared when it cannot be).
    std::optional<std::map<std::string, std::int32_t>> Load(bool atStart);
    bool Write();

    std::filesystem::path file_;
    std::filesystem::path keptAside_;
    Log& log_;
    PreferenceRules rules_;
    std::map<std::string, std::int32_t> values_;
    /// What KeepAtLeast stored, by key: on disk, not yet read by this run.
    std::map<std::string, std::int32_t> kept_;
    bool saved_ = true;
    bool writable_ = true; // false when an unreadable file could not be moved out of the way
};

} // namespace td::sdl
