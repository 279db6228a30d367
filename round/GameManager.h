#pragma once
// Round control: starts a round and decides what happens when its time is up.

#include "board/GameSettings.h"
#include "board/MatchMode.h"
#include "engine/anim/Tween.h"
#include "engine/audio/Audio.h"
#include "engine/core/Scene.h"
#include "engine/ui/Focus.h"
#include "events/GameEvent.h"

namespace td {

class GameScoreAndTimer;
class Popup;

enum class RoundState { NoRound, Playing, Paused, OfferShown, Ending };
const char* ToString(RoundState state);

/// Starts rounds on StartGame and answers TimeOver: once per round it shows the continue
/// popup over the paused board; otherwise it plays the round's end sound, stops the board's
/// taps and ends the round 0.25 s later. Lives on a scene object of the game screen and
/// drives the board and the score directly. A round being played can be paused: game time
/// and sound stand still and the pause panel covers the board (the pause keys too). Main thread
/// only.
class GameManager : public ComponentOf<GameManager, KeyReceiver> {
public:
    static constexpr const char* kTypeName = "GameManager";

    // Designer data
    Weak<GameScoreAndTimer> scoreAndTimer;
    /// Activating it shows the continue popup.
    Weak<GameObject> popup;
    Weak<MatchMode> game;
    /// Played when the round ends (the shipped scene says Effects / lose).
    SoundCue loseSound{"Effects", "lose"};
    /// Shown while paused; opaque, so that the board cannot be studied. Optional.
    Weak<GameObject> pausePanel;
    /// Shown only while the round is played. Optional.
    Weak<GameObject> pauseButton;
    /// Raised, with the round's score in sentInt, when the player leaves the game at the
    /// continue offer or in the round's last moment, where the score has not reached the menu.
    GameEvent* RoundLeft = nullptr;

    /// The continue offer is still available in this round.
    bool canWatch = true;
    /// The board's settings, taken once at start.
    const GameSettings* settings = nullptr;

    void Init();
    void CheckGameOver();
    void Resume();
    void GameLost();
    /// The answer to a watched video: more time, and the popup slides out. Acts only while
    /// the round waits on the offer (shown, and not declined); a video that completes later
    /// is dropped with a log line.
    void VideoSuccess();

    /// Pauses a round being played; anything else is left alone.
    void Pause();
    /// Goes on with a paused round.
    void Unpause();
    /// Pause or go on (the keys).
    void TogglePause();
    /// Ends a paused round as a declined offer: the score counts.
    void BackToMenu();
    /// Pause (Start, P) and Back (Esc, B) pause a round being played or go on with a paused one.
    bool TakeKey(GameKey key) override;

    RoundState State() const { return state_; }

protected:
    void Start() override;
    /// Going to the background pauses a round being played; it comes back paused.
    void OnBackground(bool background) override;
    void OnApplicationQuit() override;

private:
    Popup* OfferPopup() const;
    void SetState(RoundState state);
    /// Game time, sound and the board held (or let go).
    void Hold(bool hold);

    RoundState state_ = RoundState::NoRound;
    /// The board's taps back after a pause, until done.
    TweenHandle boardBack_;
};

} // namespace td
