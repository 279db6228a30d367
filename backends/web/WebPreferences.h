#pragma once
// The game's preferences in the browser: one JSON value of whole numbers,
// {"HighScore": 57, "Music": 0}, under one key of the page's storage (localStorage).
//
// The desktop's rules: every change is written through at once; a value that cannot be read or
// understood is never overwritten but kept aside under another key, and the log says so;
// storage that is full or refused (private browsing) never stops the game: the values live on
// for this visit and the log says why they were not saved.

#include "engine/core/Log.h"
#include "engine/core/Preferences.h"

#include <map>
#include <optional>
#include <string>

namespace td::web {

/// A string store like the page's localStorage.
class IKeyValueStore {
public:
    virtual ~IKeyValueStore() = default;
    /// Nothing when absent or when the store cannot be read at all.
    virtual std::optional<std::string> Get(const std::string& key) = 0;
    /// False when the browser refused the write or had no room.
    virtual bool Set(const std::string& key, const std::string& value) = 0;
};

/// Reads the store when constructed; main thread only. The store and log outlive it.
class WebPreferences : public IPreferences {
public:
    static constexpr const char* kKey = "tiledrift.preferences";

    WebPreferences(IKeyValueStore& store, Log& log, std::string timestamp);

    std::int32_t GetInt(const std::string& key) const override;
    void SetInt(const std::string& key, std::int32_t value) override;
    bool HasKey(const std::string& key) const override { return values_.count(key) != 0; }

    /// The key an unreadable value was kept under; empty when none was.
    const std::string& KeptAside() const { return keptAside_; }
    /// False when the last write failed (the value is kept for this visit; the log says why).
    bool Saved() const { return saved_; }

private:
    void Read(const std::string& timestamp);

    IKeyValueStore& store_;
    Log& log_;
    std::map<std::string, std::int32_t> values_;
    std::string keptAside_;
    bool saved_ = true;
    bool writable_ = true; // false when an unreadable value could not be kept aside
    bool warned_ = false;
};

/// The page's localStorage.
class LocalStorage : public IKeyValueStore {
public:
    std::optional<std::string> Get(const std::string& key) override;
    bool Set(const std::string& key, const std::string& value) override;
};

} // namespace td::web
