#pragma once
// The running score and the round clock of the game screen.

#include "board/GameSettings.h"
#include "engine/anim/Tween.h"
#include "engine/audio/Audio.h"
#include "engine/core/Scene.h"
#include "engine/ui/UI.h"
#include "events/GameEvent.h"

#include <cstdint>

namespace td {

/// After a watched video the clock stands this long (real time) while the popup goes out; the
/// board takes taps again at the same moment.
inline constexpr float kContinueRestartDelay = 0.5f;

/// Counts the round down on the timer bar, raises ChangeGrid every TimeBetweenMoves seconds
/// of running time and TimeOver when the time is up, and keeps the score on its label. It
/// answers TimeBonus with time and ScoreBonus with points itself, while enabled, so that what
/// gives time is stated by its links and not by a listener's binding.
/// Lives on a scene object of the game screen; the events are assets of the designer data,
/// the bar and the label are scene objects it only references. Main thread only.
class GameScoreAndTimer : public ComponentOf<GameScoreAndTimer>, public EventListener {
public:
    static constexpr const char* kTypeName = "GameScoreAndTimer";

    // Designer data
    GameEvent* TimeOver = nullptr;
    GameEvent* ChangeGrid = nullptr;
    GameEvent* GameOver = nullptr;
    /// Raised by a collected time tile (its kind's trigger): answered with
    /// TimeGainedOnTimerPowerup seconds.
    GameEvent* TimeBonus = nullptr;
    /// Raised by a collected score tile: answered with AdditionalScoreGainedWhenPowerup points.
    GameEvent* ScoreBonus = nullptr;
    Weak<UIImage> bar;
    Weak<UIText> scoreTxt;
    // The bar's colours, and the ticking of the last seconds. The defaults are the shipped
    // scene's values, for scenes built in code.
    /// Above the countdown.
    Color32 barNormalColor{58, 186, 236, 255};
    /// In the countdown, reached by the time running down.
    Color32 barCountdownColor{255, 0, 0, 255};
    /// In the countdown, reached by a missed tap.
    Color32 barDangerColor{245, 130, 53, 255};
    SoundCue countdownSound{"clock countdown", ""};

    // Logic state; public so that the headless runner and tests can read it.
    std::int32_t score = 0;
    /// Running time since the last ChangeGrid; carries over into the next round.
    float timer = 0;
    /// Remaining round time.
    float roundTimer = 99;
    bool running = false;
    TweenHandle scoreTween;
    const GameSettings* settings = nullptr;

    /// Starts the clock of a new round from MaxRoundTime; the score and the move accumulator
    /// are left as they are.
    void Init(const GameSettings& activeSettings);
    /// Reports the final score through GameOver and clears it.
    void Finish();
    /// Counts the label up from the number it shows to the score, with the score sound.
    void UpdateScore();
    void AddScore(std::int32_t val);
    void MissClicked();
    void TimeCellCollected();
    void ScoreCellCollected();
    /// The warning for a miss that takes the time into the countdown.
    void Danger();
    /// The reward of a watched video: more time, and the clock runs again 0.5 s later.
    void VideoSuccess();
    /// Stops the clock where it is, as a time-out would, without raising TimeOver.
    void Stop();

    void OnEventRaised(GameEvent* passedEvent, const EventPayload& payload) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    bool UpdateNeedsFrames() const override { return running && settings; } // the clock runs

private:
    void SetBarColor(Color32 color);
    /// After time was added: above the countdown the bar is normal again; inside it keeps
    /// the warning it shows.
    void FollowTimeLeft();
    void StopCountdown();

    /// The clock's restart after a video, until it fires.
    TweenHandle restart_;
};

} // namespace td
