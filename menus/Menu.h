#pragma once
// The main menu: last and best score, the star for a new best, the music switch.
//
// Persistent preference keys of the whole game (32-bit integers, 0 when absent):
//   "HighScore"  the best round score on this device; absent until the first new best.
//                Written by Menu::Show before any animation, and by Menu::KeepBestScore when
//                the player leaves with a round's score on its way; read by Menu and the
//                leaderboard.
//   "Music"      0: music plays; anything else: the player muted it (the game writes 0 and 1).
//                Written by Menu::toggleMusic; read by Menu and the rewarded video.

#include "engine/core/Scene.h"
#include "engine/ui/UI.h"
#include "events/GameEvent.h"

#include <cstdint>
#include <functional>

namespace td {

inline constexpr const char* kHighScoreKey = "HighScore";
inline constexpr const char* kMusicKey = "Music";
inline constexpr const char* kMusicBus = "Music";

/// Behind the main menu; driven from outside by MainMenuShown and the music switch. Keeps no
/// state of its own: the best score and the music switch live in the preferences, the labels
/// and controls are scene objects it only references. Main thread only.
class Menu : public ComponentOf<Menu> {
public:
    static constexpr const char* kTypeName = "Menu";
    /// Gap between the last character of the best score and the star.
    static constexpr float kStarOffset = 38;

    // Designer data
    GameEvent* saveHighscore = nullptr;
    Weak<UIText> scoreText;
    Weak<UIText> bestText;
    Weak<UIImage> musicToggle;
    const Sprite* musicOn = nullptr;
    const Sprite* musicOff = nullptr;
    Weak<UIRect> star;
    Weak<GameObject> play;

    void toggleMusic();
    /// Shows the stored best (if any) and empties the score label.
    void ClearTexts();
    /// The answer to MainMenuShown: counts the round's score up, and stores and celebrates a
    /// new best.
    void Show(bool showScore, std::int32_t score);
    /// The player left before the round's score reached the menu: it is stored as the best
    /// when it beats the stored one, with nothing shown (no frame follows).
    void KeepBestScore(std::int32_t score);

protected:
    void Start() override;

private:
    Routine UpdateBestScore(std::int32_t score);
    void CountUp(std::int32_t score, float duration, std::function<void()> done);
    void SetMusicImage(bool on);
};

} // namespace td
