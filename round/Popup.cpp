#include "round/Popup.h"

#include "engine/anim/Tween.h"
#include "round/GameManager.h"
#include "round/GameScoreAndTimer.h"

namespace td {

const char* ToString(PopupState state) {
    switch (state) {
    case PopupState::Hidden:
        return "hidden";
    case PopupState::SlidingIn:
        return "sliding in";
    case PopupState::Shown:
        return "shown";
    case PopupState::WaitingForVideo:
        return "waiting for the video";
    case PopupState::SlidingOut:
        return "sliding out";
    }
    return "hidden";
}

namespace {

Tween<Vec2>& SlidePanel(Tweens& tweens, UIRect& panel, Vec2 end, Ease ease) {
    // One slide at a time: a slide-in still running must not re-enable the decline control
    // while the panel is already going out.
    tweens.Kill(panel);
    const Motion motion = MotionFor(0.5f, ease, panel.GetServices().reducedMotion);
    return tweens.Move(panel, end, motion.duration).SetEase(motion.ease);
}

} // namespace

void Popup::TakeChoices(bool take) {
    if (auto* group = Owner().GetComponent<UIGroup>()) group->interactable = take;
}

void Popup::OnEnable() {
    canClick = false;
    state_ = PopupState::SlidingIn;
    TakeChoices(false);
    UIRect* panel = child.Get();
    if (!panel) return;
    panel->anchoredPosition = kParked;
    Weak<Popup> self(this);
    SlidePanel(GetScene().GetTweens(), *panel, kHome, Ease::OutBack).OnComplete([self] {
        if (auto* popup = self.Get()) popup->EnableClose();
    });
}

void Popup::EnableClose() {
    canClick = true;
    state_ = PopupState::Shown;
    TakeChoices(true);
}

void Popup::WaitForVideo() {
    // A second advert, or a decline, while a reward may be on its way would lose it.
    if (state_ != PopupState::Shown) return;
    canClick = false;
    state_ = PopupState::WaitingForVideo;
    TakeChoices(false);
}

void Popup::VideoNotWatched() {
    if (state_ == PopupState::WaitingForVideo) EnableClose();
}

void Popup::Close() {
    if (!canClick) return;
    SlideOut(true);
}

void Popup::CloseWithoutGameOver() {
    SlideOut(false);
}

void Popup::SlideOut(bool gameover) {
    canClick = false;
    state_ = PopupState::SlidingOut;
    TakeChoices(false); // the watch control too: one choice per showing
    Weak<Popup> self(this);
    auto done = [self, gameover] {
        if (auto* popup = self.Get()) popup->Close(gameover);
    };
    UIRect* panel = child.Get();
    if (!gameover) {
        // The board takes taps again when the clock restarts, not when the panel is out: a
        // shorter slide (reduced motion) or one held in the background must not open a gap.
        // Same delay and real-time sums as the clock's, started after it: one frame for both.
        if (panel) SlidePanel(GetScene().GetTweens(), *panel, kParked, Ease::InBack);
        GetScene().GetTweens().DelayedCall(kContinueRestartDelay, done, true);
        return;
    }
    if (!panel) {
        done();
        return;
    }
    SlidePanel(GetScene().GetTweens(), *panel, kParked, Ease::InBack).OnComplete(done);
}

void Popup::Close(bool gameover) {
    canClick = true;
    state_ = PopupState::Hidden;
    Owner().SetActive(false);
    if (auto* manager = game.Get()) {
        if (gameover)
            manager->CheckGameOver();
        else
            manager->Resume();
    }
}

} // namespace td
