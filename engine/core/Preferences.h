#pragma once
// Persistent preferences: 32-bit integers under string keys, 0 when absent.

#include <cstdint>
#include <map>
#include <string>

namespace td {

class IPreferences {
public:
    virtual ~IPreferences() = default;
    virtual std::int32_t GetInt(const std::string& key) const = 0;
    virtual void SetInt(const std::string& key, std::int32_t value) = 0;
    virtual bool HasKey(const std::string& key) const = 0;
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

} // namespace td
