#include "round/GameManager.h"

#include "engine/anim/Tween.h"
#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "round/GameScoreAndTimer.h"
#include "round/Popup.h"

namespace td {

const char* ToString(RoundState state) {
    switch (state) {
    case RoundState::NoRound:
        return "no round";
    case RoundState::Playing:
        return "playing";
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
    // Playing, the round is not over; with no round its score is on its way to the menu.
    if (state_ != RoundState::OfferShown && state_ != RoundState::Ending) return;
    auto* clock = scoreAndTimer.Get();
    if (!clock || !RoundLeft) return;
    RoundLeft->Raise(EventPayload::Int(clock->score));
}

void GameManager::Init() {
    state_ = RoundState::Playing;
    canWatch = true;
    if (auto* board = game.Get()) board->SetStarted(true);
    if (auto* clock = scoreAndTimer.Get(); clock && settings) clock->Init(*settings);
}

void GameManager::CheckGameOver() {
    if (canWatch) {
        state_ = RoundState::OfferShown;
        if (auto* panel = popup.Get()) panel->SetActive(true);
        canWatch = false;
        if (auto* board = game.Get()) board->SetPause(true);
        return;
    }
    state_ = RoundState::Ending;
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
    state_ = RoundState::NoRound;
    if (auto* clock = scoreAndTimer.Get()) clock->Finish();
    if (auto* board = game.Get()) board->Reset();
}

void GameManager::Resume() {
    if (state_ == RoundState::OfferShown) state_ = RoundState::Playing;
    if (auto* board = game.Get()) board->SetPause(false);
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
