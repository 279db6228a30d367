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

#include "engine/core/Math.h"
#include "engine/core/Weak.h"
#include "engine/data/DesignerTraits.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace td {

enum class Ease { Linear, InQuad, OutQuad, InBack, OutBack };
template <> struct EnumNames<Ease> {
    static constexpr std::array<const char*, 5> names{"Linear", "InQuad", "OutQuad", "InBack",
                                                      "OutBack"};
};

/// Eased fraction for t in 0..1. Back easing uses the standard overshoot 1.70158.
float Evaluate(Ease ease, float t);

/// A slide or zoom for a player who asked for less motion: short enough to be over at once,
/// long enough to show what moved, and without overshoot.
inline constexpr float kReducedMotionDuration = 0.15f;
Ease WithoutOvershoot(Ease ease);
struct Motion {
    float duration;
    Ease ease;
};
/// The motion as given, or its reduced form.
Motion MotionFor(float duration, Ease ease, bool reduced);

constexpr double kTimeEpsilon = 1e-5;

/// Time run on the timeline: the one sum of frame times behind tweens, sequences and delayed
/// calls (counted in the tween phase) and a routine's Seconds waits (in the routine phase, see
/// Scene.h), so that a wait and a delayed call of one length end together. A frame slept
/// through is counted by the same sum, as the frame it stands for (Scene::SkipIdleFrames). An
/// end reached within kTimeEpsilon counts as reached.
class TimelineClock {
public:
    /// Counts one frame: its real time, or its game time.
    void Add(float gameDelta, float realDelta, bool realTime) {
        elapsed_ += realTime ? realDelta : gameDelta;
    }
    double Elapsed() const { return elapsed_; }
    bool Reached(double end) const { return Reached(elapsed_, end); }
    /// The share of duration that has run: 1 once reached, and for no duration.
    float Fraction(double duration) const { return Fraction(elapsed_, duration); }

    static bool Reached(double time, double end) { return time >= end - kTimeEpsilon; }
    static float Fraction(double time, double duration) {
        return Reached(time, duration) ? 1.0f : float(time / duration);
    }

private:
    double elapsed_ = 0;
};

class Tweens;
class Sequence;

/// Anything that can stand on a timeline: a tween or a sequence. Made by Tweens; the chaining
/// setters of TweenOf return the tween's own type.
class TweenBase : public std::enable_shared_from_this<TweenBase> {
public:
    virtual ~TweenBase() = default;
    virtual double Duration() const = 0;

    /// The setters on a tween of unknown type; TweenOf's versions keep the tween's own type.
    template <class T> TweenBase& SetTarget(T& target) {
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
    /// Neither complete, killed, nor stopped by the end of its target's lifetime.
    bool IsRunning() const { return !completed_ && !killed_ && !TargetGone(); }
    /// Running, and played by Tweens itself rather than by the sequence it is nested in.
    bool PlaysAlone() const { return !nested_ && IsRunning(); }

protected:
    friend class Tweens;
    friend class Sequence;
    friend class TweenHandle;
    virtual void BeginValue() {}
    virtual void ApplyValue(float easedFraction) { (void)easedFraction; }
    /// Moves to a local time; runs start and completion callbacks as they are reached.
    virtual void Goto(double localTime);
    /// Changes nothing until its end, so the frames before it can be slept through.
    virtual bool OnlyWaits() const { return false; }
    void Begin();
    void Complete();
    bool TargetGone() const { return hasTarget_ && targetToken_.expired(); }
    bool HasTarget(const std::weak_ptr<char>& token) const {
        return hasTarget_ && !targetToken_.owner_before(token) && !token.owner_before(targetToken_);
    }

    Ease ease_ = Ease::OutQuad;
    std::function<void()> onStart_, onComplete_;
    std::weak_ptr<char> targetToken_;
    bool hasTarget_ = false;
    bool realTime_ = false;
    bool begun_ = false;
    bool completed_ = false;
    bool killed_ = false;
    bool nested_ = false;
};

using TweenPtr = std::shared_ptr<TweenBase>;

/// The chaining setters, returning Derived so a chain keeps the tween's own type.
template <class Derived> class TweenOf : public TweenBase {
public:
    /// Links the tween to anything with a lifetime (a scene object, a component): it stops by
    /// itself when that lifetime ends, and Tweens::Kill(target) stops it.
    template <class T> Derived& SetTarget(T& target) { return Self(TweenBase::SetTarget(target)); }
    Derived& SetEase(Ease ease) { return Self(TweenBase::SetEase(ease)); }
    Derived& OnStart(std::function<void()> fn) { return Self(TweenBase::OnStart(std::move(fn))); }
    Derived& OnComplete(std::function<void()> fn) {
        return Self(TweenBase::OnComplete(std::move(fn)));
    }
    Derived& SetRealTime(bool realTime = true) { return Self(TweenBase::SetRealTime(realTime)); }

private:
    Derived& Self(TweenBase&) { return static_cast<Derived&>(*this); }
};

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
template <class T> class Tween : public TweenOf<Tween<T>> {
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

/// A timeline of tweens, callbacks and nested sequences. An item placed on it no longer plays
/// by itself; the sequence holds it.
class Sequence : public TweenOf<Sequence> {
public:
    /// Places the item at the current end of the timeline.
    Sequence& Append(TweenBase& item) { return Insert(length_, item); }
    /// Places the item at the start time of the item placed just before it.
    Sequence& Join(TweenBase& item) { return Insert(lastStart_, item); }
    Sequence& AppendCallback(std::function<void()> fn);
    /// Places the item at an absolute time of the timeline.
    Sequence& Insert(double time, TweenBase& item);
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

/// A timeline item that does nothing for a while; the tween behind DelayedCall.
class Interval : public TweenOf<Interval> {
public:
    explicit Interval(double duration) : duration_(duration) {}
    double Duration() const override { return duration_; }

protected:
    bool OnlyWaits() const override { return true; }

private:
    double duration_;
};

/// Handle that tells whether a tween still runs; safe to keep after the tween is gone.
class TweenHandle {
public:
    TweenHandle() = default;
    explicit TweenHandle(const TweenPtr& tween) : tween_(tween) {}
    explicit TweenHandle(TweenBase& tween) : tween_(tween.shared_from_this()) {}
    bool IsActive() const;
    /// Stops the tween where it is, without completing it.
    void Kill();

private:
    std::weak_ptr<TweenBase> tween_;
};

class GameObject;
class UIRect;
class UIGroup;
class Camera;

/// Plays tweens, sequences and delayed calls; one per scene, advanced in the tween phase.
///
/// A tween lives while it plays: the reference the makers return is for setting it up (and
/// placing it on a sequence, or awaiting it) now. Across frames keep a TweenHandle.
///
/// Prefer the forms bound to a target (a scene object or a component): the tween reaches its
/// value through the target, so nothing dangles, and it stops when the target's lifetime ends.
///   tweens.Rotate(object, Quat::Euler(0, 180, 0), 0.2f).SetEase(Ease::Linear);
///   tweens.To(rect, &UIRect::anchoredPosition, Vec2{0, 150}, 0.25f);
///   tweens.To<int>(label, [](UIText& l) { ... }, [](UIText& l, int v) { ... }, 10, 0.5f);
class Tweens {
public:
    /// A tween of a field of target.
    template <class Target, class Owner, class V>
    Tween<V>& To(Target& target, V Owner::*field, std::type_identity_t<V> end, float duration) {
        Weak<Target> weak(&target);
        auto& t = To<V>([weak, field] { return weak ? (*weak).*field : V{}; },
                        [weak, field](V v) {
                            if (Target* p = weak.Get()) p->*field = v;
                        },
                        end, duration);
        return t.SetTarget(target);
    }
    /// A tween of a value that get reads from target and set writes to it.
    template <class V, class Target, class Get, class Set>
    Tween<V>& To(Target& target, Get get, Set set, std::type_identity_t<V> end, float duration) {
        Weak<Target> weak(&target);
        auto& t = To<V>([weak, get] { return weak ? get(*weak) : V{}; },
                        [weak, set](V v) {
                            if (Target* p = weak.Get()) set(*p, v);
                        },
                        end, duration);
        return t.SetTarget(target);
    }
    /// A tween through a getter and a setter bound to nothing: whatever they capture must
    /// outlive the tween. Call SetTarget to tie it to a lifetime.
    template <class T>
    Tween<T>& To(std::function<T()> getter, std::function<void(T)> setter,
                 std::type_identity_t<T> end, float duration) {
        auto t = std::make_shared<Tween<T>>(std::move(getter), std::move(setter), end, duration);
        Play(t);
        return *t;
    }

    // Bound to the object or element they change.
    Tween<Vec3>& Move(GameObject& object, Vec3 end, float duration);   // localPosition
    Tween<Quat>& Rotate(GameObject& object, Quat end, float duration); // localRotation
    Tween<Vec3>& Scale(GameObject& object, Vec3 end, float duration);  // localScale
    Tween<Vec2>& Move(UIRect& rect, Vec2 end, float duration);         // anchoredPosition
    Tween<float>& Fade(UIGroup& group, float end, float duration);     // alpha
    Tween<float>& Zoom(Camera& camera, float end, float duration);     // orthographicSize

    Sequence& NewSequence();
    /// A tween that changes nothing for a while: stands in on a timeline for one whose target
    /// is missing, keeping the timeline's times.
    Interval& Idle(double seconds);
    /// Calls fn after the delay, in game time or (realTime) in real time.
    TweenHandle DelayedCall(float seconds, std::function<void()> fn, bool realTime = false);

    /// Starts playing a tween made elsewhere.
    TweenHandle Play(const TweenPtr& tween);
    /// Stops every playing tween whose target is target, without completing it. Returns how
    /// many were stopped.
    template <class T> int Kill(T& target) { return KillTarget(target.GetLifetime().Token()); }
    int PlayingCount() const;

    /// Advances every playing tween; tweens started during this call begin in it too.
    void Advance(float gameDelta, float realDelta);
    /// How many of the next frames (at most `most`), each advancing by these deltas, would
    /// change nothing: only delayed calls wait, and none comes due in them. 0 while any other
    /// tween plays or one has not begun. Advance runs such frames with no effect but their time.
    std::int64_t IdleFrames(float gameDelta, float realDelta, std::int64_t most) const;

private:
    int KillTarget(const std::weak_ptr<char>& token);
    struct Playing {
        TweenPtr tween;
        TimelineClock clock;
    };
    std::vector<Playing> playing_;
};

} // namespace td
