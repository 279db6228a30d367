#include "round/GameManager.h"

#include "platform/Audio.h"
#include "platform/Tween.h"
#include "round/GameScoreAndTimer.h"

namespace td {

void GameManager::Start() {
    if (auto* board = game.Get()) settings = board->settings;
}

void GameManager::Init() {
    canWatch = true;
    if (auto* board = game.Get()) board->SetStarted(true);
    if (auto* clock = scoreAndTimer.Get(); clock && settings) clock->Init(*settings);
}

void GameManager::CheckGameOver() {
    if (canWatch) {
        if (auto* panel = popup.Get()) panel->SetActive(true);
        canWatch = false;
        if (auto* board = game.Get()) board->SetPause(true);
        return;
    }
    GetServices().audio->Play("Effects", "lose", 1.0f, 1.0f);
    Weak<GameManager> self(this);
    GetScene().GetTweens().DelayedCall(
        0.25f,
        [self] {
            if (auto* manager = self.Get()) manager->GameLost();
        },
        true);
}

void GameManager::GameLost() {
    if (auto* clock = scoreAndTimer.Get()) clock->Finish();
    if (auto* board = game.Get()) board->Reset();
}

void GameManager::Resume() {
    if (auto* board = game.Get()) board->SetPause(false);
}

} // namespace td
