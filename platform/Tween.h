#pragma once
// Tweens, sequences and delayed calls.
//
// A tween animates one value through a getter and a setter. It starts from the value its
// property has when the tween begins (not when it was built), eases towards its end value and
// then calls its completion. Tweens and sequences made with Tweens::To / Tweens::NewSequence
// play by themselves: they begin in the tween phase of the frame in which they were made and
// advance from the next frame on. Appending a tween to a sequence takes it out of autoplay.
// Sequences, like tweens, are discarded when complete.
//
// Timing: all comparisons of elapsed time against ends allow kTimeEpsilon, so a frame that
// lands exactly on an end (in exact arithmetic) ends the tween in that frame.

#include "platform/Math.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace td {

enum class Ease { Linear, InQuad, OutQuad, InBack, OutBack };

/// Eased fraction for t in 0..1. Back easing uses the standard overshoot 1.70158.
float Evaluate(Ease ease, float t);

constexpr double kTimeEpsilon = 1e-5;

class Tweens;
class Sequence;

/// Anything that can stand on a timeline: a tween or a sequence.
class TweenBase : public std::enable_shared_from_this<TweenBase> {
public:
    virtual ~TweenBase() = default;
    virtual double Duration() const = 0;

    /// Links the tween to a target: Tweens::Kill(target) stops it, and it stops by itself when
    /// the target's lifetime ends.
    template <class T> TweenBase& SetTarget(T& target) {
        targetId_ = &target;
        targetToken_ = target.GetLifetime().Token();
        hasTarget_ = true;
        return *this;
    }
    TweenBase& SetEase(Ease ease) {
        ease_ = ease;
        return *this;
    }
    TweenBase& OnStart(std::function<void()> fn) {
        onStart_ = std::move(fn);
        return *this;
    }
    TweenBase& OnComplete(std::function<void()> fn) {
        onComplete_ = std::move(fn);
        return *this;
    }
    /// Counts real time instead of game time (only meaningful for a tween that plays by itself).
    TweenBase& SetRealTime(bool realTime = true) {
        realTime_ = realTime;
        return *this;
    }

    bool IsComplete() const { return completed_; }
    bool IsKilled() const { return killed_; }
    const void* Target() const { return targetId_; }

protected:
    friend class Tweens;
    friend class Sequence;
    friend class TweenHandle;
    virtual void BeginValue() {}
    virtual void ApplyValue(float easedFraction) { (void)easedFraction; }
    /// Moves to a local time; runs start and completion callbacks as they are reached.
    virtual void Goto(double localTime);
    void Begin();
    void Complete();
    bool TargetGone() const { return hasTarget_ && targetToken_.expired(); }

    Ease ease_ = Ease::OutQuad;
    std::function<void()> onStart_, onComplete_;
    const void* targetId_ = nullptr;
    std::weak_ptr<char> targetToken_;
    bool hasTarget_ = false;
    bool realTime_ = false;
    bool begun_ = false;
    bool completed_ = false;
    bool killed_ = false;
    bool nested_ = false;
};

using TweenPtr = std::shared_ptr<TweenBase>;

template <class T> T Interpolate(const T& a, const T& b, float t) {
    return a + (b - a) * t;
}
template <> inline int Interpolate(const int& a, const int& b, float t) {
    return int(std::lround(double(a) + (double(b) - double(a)) * double(t)));
}
template <> inline Quat Interpolate(const Quat& a, const Quat& b, float t) {
    return Slerp(a, b, t);
}

/// A tween of a value of type T (int, float, Vec2, Vec3, Quat).
template <class T> class Tween : public TweenBase {
public:
    Tween(std::function<T()> getter, std::function<void(T)> setter, T end, float duration)
        : getter_(std::move(getter)), setter_(std::move(setter)), end_(end), duration_(duration) {}
    double Duration() const override { return duration_; }
    const T& StartValue() const { return start_; }

protected:
    void BeginValue() override { start_ = getter_(); }
    void ApplyValue(float f) override { setter_(Interpolate(start_, end_, f)); }

private:
    std::function<T()> getter_;
    std::function<void(T)> setter_;
    T start_{};
    T end_;
    float duration_;
};

/// A timeline of tweens, callbacks and nested sequences.
class Sequence : public TweenBase {
public:
    /// Places the item at the current end of the timeline.
    Sequence& Append(TweenPtr item);
    /// Places the item at the start time of the item placed just before it.
    Sequence& Join(TweenPtr item);
    Sequence& AppendCallback(std::function<void()> fn);
    /// Places the item at an absolute time of the timeline.
    Sequence& Insert(double time, TweenPtr item);
    double Duration() const override { return length_; }

protected:
    void Goto(double localTime) override;

private:
    struct Item {
        double start;
        TweenPtr tween;             // or
        std::function<void()> call; // a callback
        bool called = false;
    };
    std::vector<Item> items_;
    double length_ = 0;
    double lastStart_ = 0;
};

/// Handle that tells whether a tween still runs; safe to keep after the tween is gone.
class TweenHandle {
public:
    TweenHandle() = default;
    explicit TweenHandle(const TweenPtr& tween) : tween_(tween) {}
    bool IsActive() const;
    /// Stops the tween where it is, without completing it.
    void Kill();

private:
    std::weak_ptr<TweenBase> tween_;
};

/// Plays tweens, sequences and delayed calls; one per scene, advanced in the tween phase.
class Tweens {
public:
    template <class T>
    std::shared_ptr<Tween<T>> To(std::function<T()> getter, std::function<void(T)> setter, T end,
                                 float duration) {
        auto t = std::make_shared<Tween<T>>(std::move(getter), std::move(setter), end, duration);
        Play(t);
        return t;
    }
    std::shared_ptr<Sequence> NewSequence();
    /// Calls fn after the delay, in game time or (realTime) in real time.
    TweenHandle DelayedCall(float seconds, std::function<void()> fn, bool realTime = false);

    /// Starts playing a tween made elsewhere.
    TweenHandle Play(const TweenPtr& tween);
    /// Stops every playing tween whose target is target, without completing it.
    /// Returns how many were stopped.
    int Kill(const void* target);
    int PlayingCount() const;

    /// Advances every playing tween; tweens started during this call begin in it too.
    void Advance(float gameDelta, float realDelta);

private:
    struct Playing {
        TweenPtr tween;
        double elapsed = 0;
    };
    std::vector<Playing> playing_;
};

/// A timeline item that does nothing for a while; the tween behind DelayedCall.
class Interval : public TweenBase {
public:
    explicit Interval(double duration) : duration_(duration) {}
    double Duration() const override { return duration_; }

private:
    double duration_;
};

} // namespace td
