#pragma once
// Persistent preferences: 32-bit integers under string keys, 0 when absent.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace td {

class IPreferences {
public:
    virtual ~IPreferences() = default;
    virtual std::int32_t GetInt(const std::string& key) const = 0;
    virtual void SetInt(const std::string& key, std::int32_t value) = 0;
    virtual bool HasKey(const std::string& key) const = 0;
    /// Makes the stored value of a best-score key at least `value` for every later start, on
    /// disk before it returns, while what this run reads stays as it was: a round's score is
    /// kept as the round ends, and the menu still finds it beats the best it reads. A store
    /// that keeps nothing beyond the run ignores it.
    virtual void KeepAtLeast(const std::string& key, std::int32_t value) {
        (void)key;
        (void)value;
    }
};

/// What a store must know of the keys' meaning to merge and check them.
struct PreferenceRules {
    /// Keys that hold a best score: stored values are 0 and up, and a write never lowers the
    /// stored one (another copy of the game may have stored a higher one meanwhile).
    std::set<std::string> bestScores;

    bool IsBestScore(const std::string& key) const { return bestScores.count(key) != 0; }
};

class MemoryPreferences : public IPreferences {
public:
    std::int32_t GetInt(const std::string& key) const override {
        auto it = values_.find(key);
        return it == values_.end() ? 0 : it->second;
    }
    void SetInt(const std::string& key, std::int32_t value) override { values_[key] = value; }
    bool HasKey(const std::string& key) const override { return values_.count(key) != 0; }
    const std::map<std::string, std::int32_t>& Values() const { return values_; }

private:
    std::map<std::string, std::int32_t> values_;
};

/// Short texts under string keys, kept across runs beside the preferences (the leaderboard's
/// player and the rounds waiting to be sent). Each write replaces a key's whole value, on disk
/// before it returns where the store keeps anything.
class ITextStore {
public:
    virtual ~ITextStore() = default;
    virtual std::optional<std::string> GetText(const std::string& key) const = 0;
    /// False when the value could not be kept beyond this run (it holds for the run).
    virtual bool SetText(const std::string& key, const std::string& value) = 0;
};

class MemoryTextStore : public ITextStore {
public:
    std::optional<std::string> GetText(const std::string& key) const override {
        auto it = texts_.find(key);
        return it == texts_.end() ? std::nullopt : std::optional(it->second);
    }
    bool SetText(const std::string& key, const std::string& value) override {
        texts_[key] = value;
        return true;
    }

private:
    std::map<std::string, std::string> texts_;
};

} // namespace td
