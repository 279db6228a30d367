#include "menus/TransitionHandler.h"

#include "platform/Audio.h"

namespace td {

namespace {

constexpr Vec2 kTopBlueShown{0, 150};
constexpr Vec2 kTopBlueHidden{0, 400};
constexpr Vec2 kBottomBlueShown{0, -150};
constexpr Vec2 kBottomBlueHidden{0, -400};
constexpr Vec2 kTopMenuParked{-1300, 0};
constexpr Vec2 kTopMenuHidden{0, 660};
constexpr Vec2 kTopMenuChildParked{750, 0};
constexpr Vec2 kBottomMenuParked{1500, 0};
constexpr Vec2 kBottomMenuHidden{0, -750};
constexpr Vec2 kHome{0, 0};

constexpr const char* kBarClosed = "swoosh_blue bar_closed";
constexpr const char* kBarOpen = "swoosh_blue bar_open";
constexpr const char* kInterface = "swoosh_interface & icons";

void Place(const Weak<UIRect>& rect, Vec2 position) {
    if (auto* r = rect.Get()) r->anchoredPosition = position;
}

void SetObjectActive(const Weak<UIRect>& rect, bool active) {
    if (auto* r = rect.Get()) r->Owner().SetActive(active);
}

} // namespace

void TransitionHandler::Start() {
    SetMenuInput(false);
    Place(topMenu, kTopMenuParked);
    Place(topMenuChild, kTopMenuChildParked);
    Place(bottomMenu, kBottomMenuParked);
    SetObjectActive(topMenuChild, false);
    Weak<TransitionHandler> self(this);
    GetScene().GetTweens().DelayedCall(
        0.5f,
        [self] {
            if (auto* handler = self.Get()) handler->Init();
        },
        true);
}

void TransitionHandler::Init() {
    TransitionMainMenuShow(false);
}

Sequence& TransitionHandler::TransitionMainMenuShow(bool fromGame) {
    if (auto* group = menuCanvas.Get()) group->alpha = 1;
    Place(topMenuChild, kTopMenuChildParked);
    SetObjectActive(topMenuChild, false);

    auto& sequence = GetScene().GetTweens().NewSequence().SetTarget(*this);
    sequence.Append(ZoomTo(kMenuCameraSize));
    auto& bar = MoveTo(topBlue, kTopBlueShown, 0.25f, Ease::OutQuad);
    PlayOnStart(bar, fromGame ? kBarOpen : kBarClosed);
    sequence.Join(bar);
    sequence.Join(MoveTo(bottomBlue, kBottomBlueShown, 0.25f, Ease::OutQuad));
    auto& panels = MoveTo(topMenu, kHome, 0.4f, Ease::OutBack);
    PlayOnStart(panels, kInterface);
    sequence.Append(panels);
    sequence.Join(MoveTo(bottomMenu, kHome, 0.4f, Ease::OutBack));
    Weak<UIRect> child = topMenuChild;
    sequence.AppendCallback([child] { SetObjectActive(child, true); });
    auto& last = MoveTo(topMenuChild, kHome, 0.25f, Ease::OutBack);
    PlayOnStart(last, kInterface);
    sequence.Append(last);
    Weak<UIGroup> group = menuCanvas;
    sequence.AppendCallback([group] {
        if (auto* g = group.Get()) g->interactable = true;
    });
    sequence.AppendCallback([group] {
        if (auto* g = group.Get()) g->blocksRaycasts = true;
    });
    return sequence;
}

Sequence& TransitionHandler::TransitionMainMenuHide() {
    SetMenuInput(false);
    auto& sequence = GetScene().GetTweens().NewSequence().SetTarget(*this);
    auto& panels = MoveTo(topMenu, kTopMenuHidden, 0.25f, Ease::OutQuad);
    PlayOnStart(panels, kInterface);
    sequence.Append(panels);
    sequence.Join(MoveTo(bottomMenu, kBottomMenuHidden, 0.25f, Ease::OutQuad));
    auto& bar = MoveTo(topBlue, kTopBlueHidden, 0.25f, Ease::OutQuad);
    PlayOnStart(bar, kBarOpen);
    sequence.Append(bar);
    sequence.Join(MoveTo(bottomBlue, kBottomBlueHidden, 0.25f, Ease::OutQuad));
    Weak<UIGroup> group = menuCanvas;
    sequence.AppendCallback([group] {
        if (auto* g = group.Get()) g->alpha = 0;
    });
    return sequence;
}

void TransitionHandler::TransitionFromMainMenuToGame() {
    auto& sequence = GetScene().GetTweens().NewSequence().SetTarget(*this);
    sequence.Append(TransitionMainMenuHide());
    sequence.Append(ZoomTo(kGameCameraSize));
    GameEvent* startGame = StartGame;
    sequence.AppendCallback([startGame] {
        if (startGame) startGame->Raise();
    });
}

void TransitionHandler::TransitionFromGameToMainMenu(std::int32_t score) {
    GameEvent* shown = MainMenuShown;
    if (shown) {
        shown->sentBool = true;
        shown->sentInt = score;
    }
    auto& sequence = GetScene().GetTweens().NewSequence().SetTarget(*this);
    sequence.Append(TransitionMainMenuShow(true));
    sequence.AppendCallback([shown] {
        if (shown) shown->Raise();
    });
}

TweenBase& TransitionHandler::MoveTo(const Weak<UIRect>& rect, Vec2 end, float duration,
                                     Ease ease) {
    Tweens& tweens = GetScene().GetTweens();
    if (UIRect* r = rect.Get()) return tweens.Move(*r, end, duration).SetEase(ease);
    return tweens.Idle(duration);
}

TweenBase& TransitionHandler::ZoomTo(float size) {
    Tweens& tweens = GetScene().GetTweens();
    if (Camera* camera = Camera::Main(GetScene()))
        return tweens.Zoom(*camera, size, 0.5f).SetEase(Ease::InQuad);
    return tweens.Idle(0.5f);
}

void TransitionHandler::PlayOnStart(TweenBase& tween, const char* variation) {
    IAudio* audio = &*GetServices().audio;
    tween.OnStart([audio, variation] { audio->Play("Effects", variation, 1.0f, 1.0f); });
}

void TransitionHandler::SetMenuInput(bool enabled) {
    if (auto* group = menuCanvas.Get()) {
        group->interactable = enabled;
        group->blocksRaycasts = enabled;
    }
}

} // namespace td
