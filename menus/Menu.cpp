/*
 * Runs the menu's score labels and music switch, with the preferences as the only lasting state.
 * Show either reveals the play control at once or counts the round's score up. A new best is
 * written first, then counted, and when the count ends the UpdateBestScore routine places the
 * star, raises the event and reveals the play control. Callbacks that outlive a call hold weak
 * references, as scene objects may be gone by then.
 */
#include "menus/Menu.h"

#include "engine/anim/Tween.h"
#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/core/Preferences.h"

#include <string>

namespace td {

// Brings bus and picture in line with the stored switch; with music on, only the picture is set.
void Menu::Start() {
    if (GetServices().prefs->GetInt(kMusicKey) != 0) {
        GetServices().audio->MuteBus(kMusicBus);
        SetMusicImage(false);
    } else {
        SetMusicImage(true);
    }
    ClearTexts();
}

void Menu::toggleMusic() {
    IPreferences& prefs = *GetServices().prefs;
    if (prefs.GetInt(kMusicKey) != 0) {
        prefs.SetInt(kMusicKey, 0);
        GetServices().audio->UnmuteBus(kMusicBus);
        SetMusicImage(true);
    } else {
        prefs.SetInt(kMusicKey, 1);
        GetServices().audio->MuteBus(kMusicBus);
        SetMusicImage(false);
    }
}

void Menu::ClearTexts() {
    IPreferences& prefs = *GetServices().prefs;
    // Without a stored best the label keeps the text it has, rather than showing 0.
    if (prefs.HasKey(kHighScoreKey))
        if (auto* label = bestText.Get()) label->text = std::to_string(prefs.GetInt(kHighScoreKey));
    if (auto* label = scoreText.Get()) label->text = "";
}

void Menu::Show(bool showScore, std::int32_t score) {
    if (!showScore) {
        if (auto* control = play.Get()) control->SetActive(true);
        return;
    }
    IPreferences& prefs = *GetServices().prefs;
    std::int32_t best = prefs.GetInt(kHighScoreKey);
    // An equal score is no new best: with 120 stored, 120 is just counted up and 121 is
    // celebrated.
    if (best < score) {
        // Stored at once, so the new best survives the game being closed mid-animation.
        prefs.SetInt(kHighScoreKey, score);
        // The count lasts half a second, and the menu may be destroyed before it ends.
        Weak<Menu> self(this);
        CountUp(score, 0.5f, [self, score] {
            if (auto* menu = self.Get()) menu->StartRoutine(menu->UpdateBestScore(score));
        });
        return;
    }
    if (auto* label = bestText.Get()) label->text = std::to_string(best);
    CountUp(score, 1.0f, {});
}

void Menu::KeepBestScore(std::int32_t score) {
    IPreferences& prefs = *GetServices().prefs;
    // A tie returns as well, so nothing is written or logged unless the best really rises.
    if (prefs.GetInt(kHighScoreKey) >= score) return;
    prefs.SetInt(kHighScoreKey, score);
    GetServices().log->Info("The game was left with a round's score of " + std::to_string(score) +
                            " on its way: kept as the best");
}

void Menu::CountUp(std::int32_t score, float duration, std::function<void()> done) {
    // Counts from 0 whatever the label shows.
    auto& countUp = GetScene().GetTweens().To<int>(
        *this, [](Menu&) { return 0; },
        [](Menu& menu, int value) {
            if (auto* text = menu.scoreText.Get()) text->text = std::to_string(value);
        },
        score, duration);
    // An empty std::function throws when called, so it is attached only when there is something to
    // run.
    if (done) countUp.OnComplete(std::move(done));
}

Routine Menu::UpdateBestScore(std::int32_t score) {
    GetServices().audio->Play("Effects", "highscore star", 1.0f, 1.0f);
    if (auto* label = bestText.Get()) label->text = std::to_string(score);
    // The label lays out its new characters by the end of the frame.
    co_await EndOfFrame();
    // Looked up after the wait, since a pointer taken before it could be stale by now.
    UIRect* decoration = star.Get();
    if (decoration) decoration->Owner().SetActive(true);
    if (auto* label = bestText.Get(); label && decoration) {
        auto layout = label->Layout();
        // back() on an empty layout would be undefined, so the star then keeps its place.
        if (!layout.empty()) {
            Vec2 corner = layout.back().topRight;
            // With the last character's corner at (100, 20), the star goes to (138, 20).
            decoration->anchoredPosition = {corner.x + kStarOffset, corner.y};
        }
    }
    if (saveHighscore) saveHighscore->Raise();
    if (auto* control = play.Get()) control->SetActive(true);
}

void Menu::SetMusicImage(bool on) {
    if (auto* image = musicToggle.Get()) image->sprite = on ? musicOn : musicOff;
}

} // namespace td
