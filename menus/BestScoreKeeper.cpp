/*
 * Passes a finished round's score to the preferences only when it beats the stored best.
 */
#include "menus/BestScoreKeeper.h"

#include "engine/core/Preferences.h"
#include "menus/Menu.h"

namespace td {

void BestScoreKeeper::KeepRoundScore(std::int32_t score) {
    IPreferences& prefs = *GetServices().prefs;
    if (score > prefs.GetInt(kHighScoreKey)) prefs.KeepAtLeast(kHighScoreKey, score);
}

} // namespace td
