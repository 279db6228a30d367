#include "round/GameManager.h"

#include "engine/anim/Tween.h"
#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "round/GameScoreAndTimer.h"
#include "round/Popup.h"

namespace td {

const char* ToString(RoundState state) {
    switch (state) {
    case RoundState::NoRound:
        return "no round";
    case RoundState::Playing:
        return "playing";
    case RoundState::Paused:
        return "paused";
    case RoundState::OfferShown:
        return "offer shown";
    case RoundState::Ending:
        return "ending";
    }
    return "no round";
}

void GameManager::Start() {
    if (auto* board = game.Get()) settings = board->settings;
}

void GameManager::OnApplicationQuit() {
    // Playing, the round is not over; with no round its score is on its way to the menu. A
    // pause is left as the player would leave it, by Back to menu.
    if (state_ != RoundState::Paused && state_ != RoundState::OfferShown &&
        state_ != RoundState::Ending)
        return;
    auto* clock = scoreAndTimer.Get();
    if (!clock || !RoundLeft) return;
    RoundLeft->Raise(EventPayload::Int(clock->score));
}

void GameManager::Init() {
    SetState(RoundState::Playing);
    canWatch = true;
    if (auto* board = game.Get()) {
        if (auto seed = GetServices().roundSeed) {
            // Nothing of earlier rounds reaches a ranked one: its draws, its board and the
            // clock's time to the next grid change start afresh.
            GetServices().random->Seed(*seed);
            board->Reset();
            if (auto* clock = scoreAndTimer.Get()) clock->timer = 0;
        }
        board->SetStarted(true);
    }
    if (auto* clock = scoreAndTimer.Get(); clock && settings) clock->Init(*settings);
}

void GameManager::CheckGameOver() {
    if (canWatch) {
        SetState(RoundState::OfferShown);
        if (auto* panel = popup.Get()) panel->SetActive(true);
        canWatch = false;
        if (auto* board = game.Get()) board->SetPause(true);
        return;
    }
    SetState(RoundState::Ending);
    // The time is up: taps in the last 0.25 s must not add to the final score.
    if (auto* board = game.Get()) board->SetPause(true);
    GetServices().audio->Play(loseSound.group, loseSound.variation, 1.0f, 1.0f);
    Weak<GameManager> self(this);
    GetScene().GetTweens().DelayedCall(
        0.25f,
        [self] {
            if (auto* manager = self.Get()) manager->GameLost();
        },
        true);
}

void GameManager::GameLost() {
    SetState(RoundState::NoRound);
    if (auto* panel = pausePanel.Get()) panel->SetActive(false);
    if (auto* clock = scoreAndTimer.Get()) clock->Finish();
    if (auto* board = game.Get()) board->Reset();
}

void GameManager::Resume() {
    if (state_ == RoundState::OfferShown) SetState(RoundState::Playing);
    if (auto* board = game.Get()) board->SetPause(false);
}

void GameManager::SetState(RoundState state) {
    state_ = state;
    if (auto* button = pauseButton.Get()) button->SetActive(state == RoundState::Playing);
}

void GameManager::Hold(bool hold) {
    GetScene().SetGamePaused(hold);
    GetServices().audio->SetGamePaused(hold);
    boardBack_.Kill();
    if (hold) {
        if (auto* board = game.Get()) board->SetPause(true);
        return;
    }
    // The board takes taps once this frame's press has passed: the Resume press must not
    // land on the cell under the button.
    Weak<GameManager> self(this);
    boardBack_ = GetScene().GetTweens().DelayedCall(
        0.0f,
        [self] {
            auto* manager = self.Get();
            if (!manager || manager->state_ != RoundState::Playing) return;
            if (auto* board = manager->game.Get()) board->SetPause(false);
        },
        true);
}

void GameManager::Pause() {
    if (state_ != RoundState::Playing) return;
    SetState(RoundState::Paused);
    Hold(true);
    if (auto* panel = pausePanel.Get()) panel->SetActive(true);
}

void GameManager::Unpause() {
    if (state_ != RoundState::Paused) return;
    if (auto* panel = pausePanel.Get()) panel->SetActive(false);
    Hold(false);
    SetState(RoundState::Playing);
}

void GameManager::TogglePause() {
    if (state_ == RoundState::Paused)
        Unpause();
    else
        Pause();
}

bool GameManager::TakeKey(GameKey key) {
    if (key != GameKey::Pause && key != GameKey::Back) return false;
    if (state_ != RoundState::Playing && state_ != RoundState::Paused) return false;
    TogglePause();
    return true;
}

void GameManager::BackToMenu() {
    if (state_ != RoundState::Paused) return;
    // The panel stays over the board until the round is over; time runs again so that the
    // end of the round and the way back to the menu play.
    Hold(false);
    if (auto* clock = scoreAndTimer.Get()) clock->Stop();
    canWatch = false;
    CheckGameOver();
}

void GameManager::OnBackground(bool background) {
    if (background) Pause();
}

Popup* GameManager::OfferPopup() const {
    GameObject* object = popup.Get();
    return object ? object->GetComponent<Popup>() : nullptr;
}

void GameManager::VideoSuccess() {
    Popup* offer = OfferPopup();
    if (state_ != RoundState::OfferShown || !offer || !offer->OfferStands()) {
        GetServices().log->Info(
            std::string("A video completed with no continue offer standing (round: ") +
            ToString(state_) + "): no extra time");
        return;
    }
    if (auto* clock = scoreAndTimer.Get()) clock->VideoSuccess();
    offer->CloseWithoutGameOver();
}

} // namespace td
