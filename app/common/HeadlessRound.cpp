// The round and the menu in the headless runner.
//
//   dump "round": {"remainingTime", "score", "clockRunning", "scoreLabel" (the HUD's score);
//                  "canWatch" (the continue is still offered this round); "board":
//                  {"started", "paused"} or null; "popup": {"state": hidden | sliding in |
//                  shown | sliding out, "canClick"}; "cameraSize"; "menuInteractable" (the
//                  menu group takes presses), "menuAlpha"; "lastScoreLabel", "bestLabel",
//                  "star" (the new-best star shows)}

#include "app/common/Headless.h"
#include "menus/Menu.h"
#include "menus/TransitionHandler.h"
#include "round/GameManager.h"
#include "round/GameScoreAndTimer.h"
#include "round/Popup.h"

namespace td {

namespace {

using json = nlohmann::json;

/// The first component of that type anywhere in the scene, active or not.
template <class T> T* FindInScene(const Scene& scene) {
    for (auto& root : scene.Roots())
        if (auto* found = root->GetComponentInChildren<T>()) return found;
    return nullptr;
}

json TextOf(const Weak<UIText>& label) {
    return label ? json(label->text) : json(nullptr);
}

} // namespace

void AddRoundToHeadless(HeadlessGame::Extensions& to) {
    to.dumpers["round"] = [](Scene& scene, json& state) {
        json round = json::object();
        if (auto* clock = FindInScene<GameScoreAndTimer>(scene)) {
            round["remainingTime"] = clock->roundTimer;
            round["score"] = clock->score;
            round["clockRunning"] = clock->running;
            round["scoreLabel"] = TextOf(clock->scoreTxt);
        }
        if (auto* manager = FindInScene<GameManager>(scene)) {
            round["canWatch"] = manager->canWatch;
            if (auto* board = manager->game.Get())
                round["board"] = {{"started", board->IsStarted()}, {"paused", board->IsPaused()}};
            else
                round["board"] = nullptr;
        }
        if (auto* popup = FindInScene<Popup>(scene))
            round["popup"] = {{"state", ToString(popup->State())}, {"canClick", popup->canClick}};
        if (auto* camera = Camera::Main(scene)) round["cameraSize"] = camera->orthographicSize;
        if (auto* transitions = FindInScene<TransitionHandler>(scene))
            if (auto* group = transitions->menuCanvas.Get()) {
                round["menuInteractable"] = group->interactable && group->blocksRaycasts;
                round["menuAlpha"] = group->alpha;
            }
        if (auto* menu = FindInScene<Menu>(scene)) {
            round["lastScoreLabel"] = TextOf(menu->scoreText);
            round["bestLabel"] = TextOf(menu->bestText);
            round["star"] = menu->star && menu->star->Owner().ActiveSelf();
        }
        state["round"] = std::move(round);
    };
}

} // namespace td
