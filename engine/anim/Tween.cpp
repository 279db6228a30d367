/*
 * Plays timed changes frame by frame. Tweens::Advance adds the frame time to an entry's clock and
 * hands the sum to Goto, which begins the tween, applies the eased value and completes it once its
 * duration is reached. A sequence passes its own local time on to its items, less their start, so
 * a nested item's clock goes unused. Killing, completing and nesting just set flags; the entry
 * leaves the playing list at the end of an Advance.
 */
#include "engine/anim/Tween.h"

#include "engine/core/Scene.h"
#include "engine/ui/UI.h"

#include <algorithm>

namespace td {

Ease WithoutOvershoot(Ease ease) {
    switch (ease) {
    case Ease::InBack:
        return Ease::InQuad;
    case Ease::OutBack:
        return Ease::OutQuad;
    default:
        return ease;
    }
}

Motion MotionFor(float duration, Ease ease, bool reduced) {
    if (!reduced) return {duration, ease};
    // The shorter time wins: 0.4 s becomes 0.15 s, while 0.1 s stays as it is.
    return {std::min(duration, kReducedMotionDuration), WithoutOvershoot(ease)};
}

float Evaluate(Ease ease, float t) {
    constexpr float s = 1.70158f;
    switch (ease) {
    case Ease::Linear:
        return t;
    case Ease::InQuad:
        return t * t;
    case Ease::OutQuad:
        return -t * (t - 2);
    case Ease::InBack:
        // Negative while t is under s / (s + 1), about 0.63: t = 0.5 gives about -0.088.
        return t * t * ((s + 1) * t - s);
    case Ease::OutBack: {
        // u runs from -1 to 0, which mirrors InBack: t = 0.5 gives about 1.088, past the end
        // value.
        float u = t - 1;
        return u * u * ((s + 1) * u + s) + 1;
    }
    }
    return t;
}

void TweenBase::Begin() {
    if (begun_) return;
    // Set before the callback, so a call from inside it cannot begin the tween twice.
    begun_ = true;
    BeginValue();
    if (onStart_) onStart_();
}

void TweenBase::Complete() {
    if (completed_) return;
    completed_ = true;
    if (onComplete_) onComplete_();
}

void TweenBase::Goto(double localTime) {
    Begin();
    double d = Duration();
    ApplyValue(Evaluate(ease_, TimelineClock::Fraction(localTime, d)));
    // Comes after ApplyValue, so the completion callback finds the end value already set.
    if (TimelineClock::Reached(localTime, d)) Complete();
}

Sequence& Sequence::Insert(double time, TweenBase& item) {
    item.nested_ = true;
    lastStart_ = time;
    // The duration is taken now: items added later to a nested sequence do not lengthen this one.
    length_ = std::max(length_, time + item.Duration());
    items_.push_back({time, item.shared_from_this(), {}});
    return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> fn) {
    lastStart_ = length_;
    items_.push_back({length_, nullptr, std::move(fn)});
    return *this;
}

void Sequence::Goto(double localTime) {
    Begin();
    // Index walk: a callback may not add items, but keep it robust against reallocation.
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (killed_) return;
        Item& item = items_[i];
        // Skips rather than stops, because Insert may store an early item behind a later one.
        if (!TimelineClock::Reached(localTime, item.start)) continue;
        if (item.tween) {
            if (!item.tween->IsRunning()) continue;
            // An item of 0.1 s placed at 0.5 gets min(0.2, 0.1) at time 0.7, and so completes.
            item.tween->Goto(std::min(localTime - item.start, item.tween->Duration()));
        } else if (!item.called) {
            item.called = true;
            if (item.call) item.call();
        }
    }
    if (!killed_ && TimelineClock::Reached(localTime, length_)) Complete();
}

bool TweenHandle::IsActive() const {
    auto t = tween_.lock();
    return t && t->IsRunning();
}

void TweenHandle::Kill() {
    if (auto t = tween_.lock()) t->killed_ = true;
}

Tween<Vec3>& Tweens::Move(GameObject& object, Vec3 end, float duration) {
    return To(object, &GameObject::localPosition, end, duration);
}

Tween<Quat>& Tweens::Rotate(GameObject& object, Quat end, float duration) {
    return To(object, &GameObject::localRotation, end, duration);
}

Tween<Vec3>& Tweens::Scale(GameObject& object, Vec3 end, float duration) {
    return To(object, &GameObject::localScale, end, duration);
}

Tween<Vec2>& Tweens::Move(UIRect& rect, Vec2 end, float duration) {
    return To(rect, &UIRect::anchoredPosition, end, duration);
}

Tween<float>& Tweens::Fade(UIGroup& group, float end, float duration) {
    return To(group, &UIGroup::alpha, end, duration);
}

Tween<float>& Tweens::Zoom(Camera& camera, float end, float duration) {
    return To(camera, &Camera::orthographicSize, end, duration);
}

Sequence& Tweens::NewSequence() {
    auto s = std::make_shared<Sequence>();
    Play(s);
    return *s;
}

Interval& Tweens::Idle(double seconds) {
    auto t = std::make_shared<Interval>(seconds);
    Play(t);
    return *t;
}

TweenHandle Tweens::DelayedCall(float seconds, std::function<void()> fn, bool realTime) {
    auto t = std::make_shared<Interval>(seconds);
    // The call is the interval's completion, so killing the returned handle first prevents it.
    t->OnComplete(std::move(fn));
    t->SetRealTime(realTime);
    return Play(t);
}

TweenHandle Tweens::Play(const TweenPtr& tween) {
    playing_.push_back({tween, {}});
    return TweenHandle(tween);
}

int Tweens::KillTarget(const std::weak_ptr<char>& token) {
    int count = 0;
    for (auto& p : playing_) {
        if (p.tween->HasTarget(token) && p.tween->PlaysAlone()) {
            p.tween->killed_ = true;
            ++count;
        }
    }
    return count;
}

int Tweens::PlayingCount() const {
    int n = 0;
    for (auto& p : playing_)
        if (p.tween->PlaysAlone()) ++n;
    return n;
}

void Tweens::Advance(float gameDelta, float realDelta) {
    // Index walk: callbacks may start new tweens, which begin in this same call.
    for (std::size_t i = 0; i < playing_.size(); ++i) {
        // Points to the tween, not to its entry, so it stays valid when a callback's Play
        // reallocates the list.
        TweenBase* t = playing_[i].tween.get();
        if (!t->PlaysAlone()) continue;
        TimelineClock& clock = playing_[i].clock;
        // The first frame adds no time: the tween begins at 0 and advances from the next call.
        if (t->begun_) clock.Add(gameDelta, realDelta, t->realTime_);
        t->Goto(std::min(clock.Elapsed(), t->Duration()));
    }
    std::erase_if(playing_, [](const Playing& p) { return !p.tween->PlaysAlone(); });
}

std::int64_t Tweens::IdleFrames(float gameDelta, float realDelta, std::int64_t most) const {
    std::int64_t idle = most;
    for (auto& p : playing_) {
        const TweenBase* t = p.tween.get();
        if (!t->PlaysAlone()) continue;
        if (!t->begun_ || !t->OnlyWaits()) return 0;
        if ((t->realTime_ ? realDelta : gameDelta) <= 0) continue; // time stands: never due
        // Counted ahead on a copy of its clock, so it comes due in the frame Advance finds.
        TimelineClock clock = p.clock;
        // Counts the frames before the due one: with 0.2 of 0.5 s run and steps of 0.1, the third
        // frame is due, so 2 are idle.
        std::int64_t frames = 0;
        for (; frames < idle; ++frames) {
            clock.Add(gameDelta, realDelta, t->realTime_);
            if (clock.Reached(t->Duration())) break;
        }
        idle = frames;
    }
    return idle;
}

} // namespace td
