#pragma once
// The game's preferences in the browser: one JSON value of whole numbers,
// {"HighScore": 57, "Music": 0}, under one key of the page's storage (localStorage), and the
// best scores also in a store that commits to the disk as it is written (IndexedDB): the
// page's storage reaches the disk only seconds later, and a browser killed meanwhile would
// lose a new best. Both are read at start; a best score is the higher of the two.
//
// The desktop's rules: every change is written through at once, merged with what another tab
// stored meanwhile (a best score never falls); a value that cannot be read or understood is
// never overwritten but moved aside under another key, exactly as it was, once however many
// visits find it, and the log says so; storage that is full or refused (private browsing)
// never stops the game: the oldest kept-aside values go first, and when that is not enough the
// values live on for this visit and the log says why they were not saved.

#include "engine/core/Log.h"
#include "engine/core/Preferences.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace td::web {

/// A string store.
class IKeyValueStore {
public:
    virtual ~IKeyValueStore() = default;
    /// Nothing when absent or when the store cannot be read at all.
    virtual std::optional<std::string> Get(const std::string& key) = 0;
    /// False when the browser refused the write or had no room.
    virtual bool Set(const std::string& key, const std::string& value) = 0;
};

/// A store like the page's localStorage, whose strings may hold what UTF-8 cannot carry (NUL,
/// lone surrogates): values are compared and copied inside the store, never through Get.
class IPageStorage : public IKeyValueStore {
public:
    virtual void Remove(const std::string& key) = 0;
    /// The keys that start with `prefix`.
    virtual std::vector<std::string> Keys(const std::string& prefix) = 0;
    /// Copies the value under `from` to `to` exactly; false when refused or had no room.
    virtual bool Copy(const std::string& from, const std::string& to) = 0;
    /// True when both keys hold exactly the same value.
    virtual bool Same(const std::string& a, const std::string& b) = 0;
};

/// Reads the stores when constructed; main thread only. The stores and log outlive it.
class WebPreferences : public IPreferences {
public:
    static constexpr const char* kKey = "tiledrift.preferences";
    /// Kept-aside values are under this prefix, then the time they were found.
    static constexpr const char* kAsidePrefix = "tiledrift.preferences.unreadable-";

    /// `durable` may be null (no such store in this browser).
    WebPreferences(IPageStorage& store, IKeyValueStore* durable, Log& log, std::string timestamp,
                   PreferenceRules rules = {});

    std::int32_t GetInt(const std::string& key) const override;
    void SetInt(const std::string& key, std::int32_t value) override;
    bool HasKey(const std::string& key) const override { return values_.count(key) != 0; }
    void KeepAtLeast(const std::string& key, std::int32_t value) override;

    /// Another tab changed the page's storage: takes in a best score higher than this one's.
    void StorageChanged();

    /// The key an unreadable value was kept under; empty when none was.
    const std::string& KeptAside() const { return keptAside_; }
    /// False when the last write failed (the value is kept for this visit; the log says why).
    bool Saved() const { return saved_; }

private:
    void Read();
    void ReadDurable();
    /// The stored value as it is now; nothing when absent or unusable (then it is moved aside).
    std::optional<std::map<std::string, std::int32_t>> Load(bool atStart);
    /// Moves the unusable stored value aside; false when it cannot be.
    bool MoveAside(const std::string& problem, bool atStart);
    /// Makes room by removing the oldest kept-aside value; false when there is none.
    bool DropOldestAside();
    void TakeIn(const std::map<std::string, std::int32_t>& stored, bool bestScoresOnly);
    void Write();

    IPageStorage& store_;
    IKeyValueStore* durable_;
    Log& log_;
    std::string timestamp_;
    PreferenceRules rules_;
    std::map<std::string, std::int32_t> values_;
    /// What KeepAtLeast stored, by key: in the stores, not yet read by this visit.
    std::map<std::string, std::int32_t> kept_;
    std::string durableText_; // what the durable store holds
    std::string keptAside_;
    bool saved_ = true;
    bool writable_ = true; // false when an unreadable value could not be kept aside
    bool warned_ = false;
};

/// The page's localStorage.
class LocalStorage : public IPageStorage {
public:
    std::optional<std::string> Get(const std::string& key) override;
    bool Set(const std::string& key, const std::string& value) override;
    void Remove(const std::string& key) override;
    std::vector<std::string> Keys(const std::string& prefix) override;
    bool Copy(const std::string& from, const std::string& to) override;
    bool Same(const std::string& a, const std::string& b) override;
};

/// The page's IndexedDB store, read before the game starts; writes commit durably.
class DurableStorage : public IKeyValueStore {
public:
    std::optional<std::string> Get(const std::string& key) override;
    bool Set(const std::string& key, const std::string& value) override;
};

} // namespace td::web
