#pragma once
// Texts kept beside the preferences in the page (the leaderboard's player and the rounds
// waiting to be sent): one JSON object of strings in the page's storage under
// "tiledrift.texts". One it cannot read is kept aside under
// "tiledrift.texts.unreadable-<date>-<time>", never overwritten unseen.

#include "backends/web/WebPreferences.h"
#include "engine/core/Log.h"
#include "engine/core/Preferences.h"

#include <map>
#include <string>

namespace td::web {

class WebTexts : public ITextStore {
public:
    static constexpr const char* kKey = "tiledrift.texts";

    WebTexts(IPageStorage& store, Log& log, const std::string& timestamp);
    std::optional<std::string> GetText(const std::string& key) const override;
    bool SetText(const std::string& key, const std::string& value) override;

private:
    IPageStorage& store_;
    Log& log_;
    std::map<std::string, std::string> texts_;
};

} // namespace td::web
