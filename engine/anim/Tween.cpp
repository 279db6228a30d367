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
        return t * t * ((s + 1) * t - s);
    case Ease::OutBack: {
        float u = t - 1;
        return u * u * ((s + 1) * u + s) + 1;
    }
    }
    return t;
}

void TweenBase::Begin() {
    if (begun_) return;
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
    bool done = localTime >= d - kTimeEpsilon;
    float fraction = done || d <= 0 ? 1.0f : float(localTime / d);
    ApplyValue(Evaluate(ease_, fraction));
    if (done) Complete();
}

Sequence& Sequence::Insert(double time, TweenBase& item) {
    item.nested_ = true;
    lastStart_ = time;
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
        if (localTime < item.start - kTimeEpsilon) continue;
        if (item.tween) {
            if (!item.tween->IsRunning()) continue;
            item.tween->Goto(std::min(localTime - item.start, item.tween->Duration()));
        } else if (!item.called) {
            item.called = true;
            if (item.call) item.call();
        }
    }
    if (!killed_ && localTime >= length_ - kTimeEpsilon) Complete();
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
    t->OnComplete(std::move(fn));
    t->SetRealTime(realTime);
    return Play(t);
}

TweenHandle Tweens::Play(const TweenPtr& tween) {
    playing_.push_back({tween, 0});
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
        TweenBase* t = playing_[i].tween.get();
        if (!t->PlaysAlone()) continue;
        if (t->begun_) playing_[i].elapsed += t->realTime_ ? realDelta : gameDelta;
        double elapsed = playing_[i].elapsed;
        t->Goto(std::min(elapsed, t->Duration()));
    }
    std::erase_if(playing_, [](const Playing& p) { return !p.tween->PlaysAlone(); });
}

std::int64_t Tweens::IdleFrames(float gameDelta, float realDelta, std::int64_t most) const {
    std::int64_t idle = most;
    for (auto& p : playing_) {
        const TweenBase* t = p.tween.get();
        if (!t->PlaysAlone()) continue;
        if (!t->begun_ || !t->OnlyWaits()) return 0;
        float delta = t->realTime_ ? realDelta : gameDelta;
        if (delta <= 0) continue; // game time stands still: never due
        // The same sums as Advance makes, so the frame it comes due in is the same.
        double elapsed = p.elapsed;
        std::int64_t frames = 0;
        while (frames < idle && elapsed + delta < t->Duration() - kTimeEpsilon) {
            elapsed += delta;
            ++frames;
        }
        idle = frames;
    }
    return idle;
}

void Tweens::SkipIdleFrames(std::int64_t frames, float gameDelta, float realDelta) {
    for (auto& p : playing_) {
        const TweenBase* t = p.tween.get();
        if (!t->PlaysAlone() || !t->begun_) continue;
        float delta = t->realTime_ ? realDelta : gameDelta;
        for (std::int64_t i = 0; i < frames; ++i)
            p.elapsed += delta;
    }
}

} // namespace td
