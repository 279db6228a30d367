/*
 * Plays the menu's way in and out as tween sequences built from lists of steps. Start parks the
 * panels and shows the menu after a delay. Leaving for the board runs toGame and then raises
 * StartGame; coming back runs show and then raises MainMenuShown with the score. From the start of
 * that return until its event, scoreOnItsWay_ holds the score, so quitting in between can still
 * hand it over through RoundLeft. Menu input is off from Start, and again from leaving, until an
 * EnableInput step turns it on.
 */
#include "menus/TransitionHandler.h"

#include "engine/audio/Audio.h"
#include "engine/data/Registry.h"

namespace td {

namespace {

void Place(const Weak<UIRect>& rect, Vec2 position) {
    if (auto* r = rect.Get()) r->anchoredPosition = position;
}

void SetObjectActive(const Weak<UIRect>& rect, bool active) {
    if (auto* r = rect.Get()) r->Owner().SetActive(active);
}

// Does not set the action, which stays at TransitionStep's own default.
TransitionStep MoveStep(TransitionElement element, Vec2 to, float duration, Ease ease,
                        bool withPrevious, std::string sound = {},
                        std::string soundAfterRound = {}) {
    TransitionStep step;
    step.element = element;
    step.to = to;
    step.duration = duration;
    step.ease = ease;
    step.withPrevious = withPrevious;
    step.sound = std::move(sound);
    step.soundAfterRound = std::move(soundAfterRound);
    return step;
}

TransitionStep ZoomStep(float size) {
    TransitionStep step;
    step.action = TransitionAction::Zoom;
    step.size = size;
    step.duration = 0.5f;
    step.ease = Ease::InQuad;
    return step;
}

// The element matters only to Activate; Build ignores it for EnableInput and MenuAlpha, so those
// can leave it out.
TransitionStep InstantStep(TransitionAction action,
                           TransitionElement element = TransitionElement::TopBlue) {
    TransitionStep step;
    step.action = action;
    step.element = element;
    return step;
}

constexpr const char* kInterface = "swoosh_interface & icons";

} // namespace

void ReadDesignerValue(FieldReader& r, TransitionStep& step) {
    r.AllowMembers({"action", "element", "withPrevious", "to", "size", "alpha", "duration", "ease",
                    "sound", "soundAfterRound"});
    r.Member(
        "action", [&] { ReadValue(r, step.action); }, true);
    // The element always holds some value, so only this flag can tell a left-out element from a
    // given one.
    bool hasElement = false;
    r.Member("element", [&] {
        ReadValue(r, step.element);
        hasElement = true;
    });
    r.Member("withPrevious", [&] { ReadValue(r, step.withPrevious); });
    r.Member("to", [&] { ReadValue(r, step.to); });
    r.Member("size", [&] { ReadValue(r, step.size, InRange(0, 1e6) | NotZero()); });
    r.Member("alpha", [&] { ReadValue(r, step.alpha, InRange(0, 1)); });
    r.Member("duration", [&] { ReadValue(r, step.duration, InRange(0, 60)); });
    r.Member("ease", [&] { ReadValue(r, step.ease); });
    r.Member("sound", [&] { ReadValue(r, step.sound); });
    r.Member("soundAfterRound", [&] { ReadValue(r, step.soundAfterRound); });
    // Tested after all members are read, because whether size or element is needed depends on the
    // action.
    if (step.action == TransitionAction::Zoom && step.size <= 0) r.Fail("a zoom needs a size");
    if (step.action == TransitionAction::Move && !hasElement) r.Fail("a move needs an element");
    if (step.action == TransitionAction::Activate && !hasElement)
        r.Fail("an activate needs an element");
}

// By the steps' own durations, the zoom takes 0.5 s with both bars moving beside it, the two
// panels take 0.4 s, and the last part 0.25 s. That part is activated just before its move, and
// input comes last, once everything is in place.
std::vector<TransitionStep> TransitionHandler::DefaultShow() {
    using E = TransitionElement;
    return {
        ZoomStep(3.2f),
        MoveStep(E::TopBlue, {0, 150}, 0.25f, Ease::OutQuad, true, "swoosh_blue bar_closed",
                 "swoosh_blue bar_open"),
        MoveStep(E::BottomBlue, {0, -150}, 0.25f, Ease::OutQuad, true),
        MoveStep(E::TopMenu, {0, 0}, 0.4f, Ease::OutBack, false, kInterface),
        MoveStep(E::BottomMenu, {0, 0}, 0.4f, Ease::OutBack, true),
        InstantStep(TransitionAction::Activate, E::TopMenuChild),
        MoveStep(E::TopMenuChild, {0, 0}, 0.25f, Ease::OutBack, false, kInterface),
        InstantStep(TransitionAction::EnableInput),
    };
}

// The menu's alpha changes only after the panels and bars have had their moves. No step enables
// input, so the menu stays locked until show runs again.
std::vector<TransitionStep> TransitionHandler::DefaultToGame() {
    using E = TransitionElement;
    return {
        MoveStep(E::TopMenu, {0, 660}, 0.25f, Ease::OutQuad, false, kInterface),
        MoveStep(E::BottomMenu, {0, -750}, 0.25f, Ease::OutQuad, true),
        MoveStep(E::TopBlue, {0, 400}, 0.25f, Ease::OutQuad, false, "swoosh_blue bar_open"),
        MoveStep(E::BottomBlue, {0, -400}, 0.25f, Ease::OutQuad, true),
        InstantStep(TransitionAction::MenuAlpha),
        ZoomStep(9.6f),
    };
}

// Everything is parked and locked before the delay begins, so the menu cannot be seen in place or
// pressed while waiting.
void TransitionHandler::Start() {
    SetMenuInput(false);
    Place(topMenu, topMenuParked);
    Place(topMenuChild, topMenuChildParked);
    Place(bottomMenu, bottomMenuParked);
    SetObjectActive(topMenuChild, false);
    Weak<TransitionHandler> self(this);
    GetScene().GetTweens().DelayedCall(
        firstShowDelay,
        [self] {
            if (auto* handler = self.Get()) handler->Show(false);
        },
        true);
}

// Undoes what earlier runs left behind: toGame may have changed the alpha, and the last show left
// the child active and in place. Returns the sequence so that a caller can append its own ending.
Sequence& TransitionHandler::Show(bool afterRound) {
    if (auto* group = menuCanvas.Get()) group->alpha = 1;
    Place(topMenuChild, topMenuChildParked);
    SetObjectActive(topMenuChild, false);
    return Build(show, afterRound);
}

Weak<UIRect> TransitionHandler::ElementRect(TransitionElement element) const {
    switch (element) {
    case TransitionElement::TopBlue:
        return topBlue;
    case TransitionElement::BottomBlue:
        return bottomBlue;
    case TransitionElement::TopMenu:
        return topMenu;
    case TransitionElement::TopMenuChild:
        return topMenuChild;
    case TransitionElement::BottomMenu:
        return bottomMenu;
    }
    // Reached only for a value outside the enum; the empty reference makes Build idle for that
    // step.
    return {};
}

Sequence& TransitionHandler::Build(const std::vector<TransitionStep>& steps, bool afterRound) {
    Tweens& tweens = GetScene().GetTweens();
    auto& sequence = tweens.NewSequence().SetTarget(*this);
    IAudio* audio = &*GetServices().audio;
    // Callbacks run long after this function returns, so they capture the weak reference and look
    // the group up when they fire.
    Weak<UIGroup> group = menuCanvas;
    const bool reduced = GetServices().reducedMotion;
    for (const TransitionStep& step : steps) {
        TweenBase* tween = nullptr;
        const Motion motion = MotionFor(step.duration, step.ease, reduced);
        switch (step.action) {
        case TransitionAction::Move:
            if (UIRect* rect = ElementRect(step.element).Get())
                tween = &tweens.Move(*rect, step.to, motion.duration).SetEase(motion.ease);
            break;
        case TransitionAction::Zoom:
            // The step's size is multiplied by the camera's scale: 3.2 at a scale of 1.5 zooms to
            // 4.8.
            if (Camera* camera = Camera::Main(GetScene()))
                tween = &tweens.Zoom(*camera, step.size * camera->sizeScale, motion.duration)
                             .SetEase(motion.ease);
            break;
        case TransitionAction::Activate: {
            Weak<UIRect> rect = ElementRect(step.element);
            sequence.AppendCallback([rect] { SetObjectActive(rect, true); });
            // Callback steps skip the code after the switch, so their duration, sound and
            // withPrevious have no effect.
            continue;
        }
        case TransitionAction::EnableInput:
            sequence.AppendCallback([group] {
                if (auto* g = group.Get()) g->interactable = g->blocksRaycasts = true;
            });
            continue;
        case TransitionAction::MenuAlpha:
            sequence.AppendCallback([group, alpha = step.alpha] {
                if (auto* g = group.Get()) g->alpha = alpha;
            });
            continue;
        }
        // With no element or camera to move, an idle tween of the same length keeps the later
        // steps on time and still carries the sound.
        if (!tween) tween = &tweens.Idle(motion.duration);
        // The default top bar step plays its "closed" sound on the first show and its "open" sound
        // after a round; a step without a second sound plays the same one both times.
        const std::string& sound =
            afterRound && !step.soundAfterRound.empty() ? step.soundAfterRound : step.sound;
        if (!sound.empty())
            tween->OnStart([audio, sound] { audio->Play("Effects", sound, 1.0f, 1.0f); });
        if (step.withPrevious)
            sequence.Join(*tween);
        else
            sequence.Append(*tween);
    }
    return sequence;
}

void TransitionHandler::TransitionFromMainMenuToGame() {
    // Locked before the sequence is built, so play cannot be pressed again while the menu leaves.
    SetMenuInput(false);
    GameEvent* startGame = StartGame;
    Build(toGame, false).AppendCallback([startGame] {
        if (startGame) startGame->Raise();
    });
}

void TransitionHandler::TransitionFromGameToMainMenu(std::int32_t score) {
    GameEvent* shown = MainMenuShown;
    // Set before the animation starts, so a quit during any part of it finds the score.
    scoreOnItsWay_ = score;
    Weak<TransitionHandler> self(this);
    Show(true).AppendCallback([self, shown, score] {
        // Cleared before the event is raised: from here the menu has the score, and a later quit
        // must not report it again.
        if (auto* handler = self.Get()) handler->scoreOnItsWay_.reset();
        if (shown) shown->Raise(EventPayload::BoolInt(true, score));
    });
}

void TransitionHandler::OnApplicationQuit() {
    // Tests whether a score is held, not its value, so a round that ended with 0 is still raised.
    if (!scoreOnItsWay_ || !RoundLeft) return;
    RoundLeft->Raise(EventPayload::Int(*scoreOnItsWay_));
}

// Changes both flags together, as the EnableInput step does; a missing group is ignored.
void TransitionHandler::SetMenuInput(bool enabled) {
    if (auto* group = menuCanvas.Get()) {
        group->interactable = enabled;
        group->blocksRaycasts = enabled;
    }
}

} // namespace td
