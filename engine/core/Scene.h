#pragma once
// Scene objects, components and the frame loop.
//
// Index
//   Component   - the hooks the game uses (Awake, Start, Update, OnEnable, OnDisable, OnDestroy)
//   GameObject  - name, tree, active flag, local transform, components
//   Scene       - owns the objects and templates, runs one frame (see Scene::Advance)
//
// Ownership: the scene owns root objects and templates; an object owns its children and its
// components. Destruction is deferred to the end of the frame. Across frames keep Weak<>
// handles, never raw pointers.

#include "engine/anim/Tween.h"
#include "engine/core/Coroutine.h"
#include "engine/core/GameKey.h"
#include "engine/core/Math.h"
#include "engine/core/Services.h"
#include "engine/core/Weak.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace td {

class GameObject;
class Scene;
struct Routine;

/// The class of a component, one static record per class: GetComponent<T> walks a component's
/// chain of these instead of casting. Made by ComponentTypeOf.
struct ComponentType {
    std::uint32_t index;         // 0 for Component itself, then in order of first use
    const ComponentType* parent; // the class it extends; null for Component
};
std::uint32_t NextComponentTypeIndex();
template <class T> const ComponentType& ComponentTypeOf();

/// Base of every component. Hooks are called by the scene in the fixed frame order written
/// down in Scene::Advance. A component lives as long as its object.
class Component {
public:
    Component() = default;
    Component(const Component&) = default; // copies designer fields; owner is set by the copier
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    /// Copy of this component for a copy of a template; see ComponentOf.
    virtual std::unique_ptr<Component> Clone() const = 0;
    /// Registered type name, used by logs and the designer data.
    virtual std::string_view TypeName() const = 0;
    /// The class this component is made of (the most derived).
    const ComponentType& Type() const { return *type_; }

    GameObject& Owner() const { return *owner_; }
    Scene& GetScene() const;
    Services& GetServices() const;
    const FrameTime& Time() const;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    /// Enabled and its object active in the scene.
    bool IsActiveAndEnabled() const;

    /// Starts a routine owned by this component; its first step runs at once.
    /// The routine ends when this component is destroyed.
    void StartRoutine(Routine routine);
    /// Ends every routine this component started.
    void StopAllRoutines();

    Lifetime& GetLifetime() { return lifetime_; }

    /// This component as a T (its class or one it extends), or null.
    template <class T> T* As() {
        const ComponentType& wanted = ComponentTypeOf<T>();
        for (const ComponentType* t = type_; t; t = t->parent)
            if (t == &wanted) return static_cast<T*>(this);
        return nullptr;
    }
    template <class T> const T* As() const { return const_cast<Component*>(this)->As<T>(); }

protected:
    virtual void Awake() {}
    virtual void Start() {}
    virtual void Update() { ownUpdate_ = false; }
    /// Asked only of a component with an Update of its own, while it is active: whether that
    /// Update has work in the coming frames without any input. A component whose Update acts
    /// on time alone answers true while it does, so that a front end never sleeps through it.
    virtual bool UpdateNeedsFrames() const { return true; }
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    /// The game went to the background (true) or came back (false); told to active components.
    virtual void OnBackground(bool /*background*/) {}
    /// The player is leaving the game (the window closed, Ctrl+Q, the page going away): the
    /// last moment to keep what must outlive the run. No frame follows.
    virtual void OnApplicationQuit() {}

    /// Set by each ComponentOf / ComponentBase constructor, the most derived last.
    const ComponentType* type_ = &ComponentTypeOf<Component>();

private:
    friend class GameObject;
    friend class Scene;
    GameObject* owner_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool ownUpdate_ = true; // until the base Update runs, which says it has none
    bool started_ = false;
    bool enabledInScene_ = false;     // last state reported through OnEnable / OnDisable
    std::uint64_t order_ = 0;         // when the scene took it in: the order of starts and updates
    std::size_t listed_ = kNotListed; // its place in the scene's list of all components
    static constexpr std::size_t kNotListed = ~std::size_t(0);
    Lifetime lifetime_;
};

/// CRTP base of a component class that others extend but that is not itself placed on
/// objects (no Clone): gives it its ComponentType. Base is Component or another such class.
template <class Derived, class Base = Component> class ComponentBase : public Base {
public:
    using ComponentSelf = Derived;
    using ComponentParent = Base;

protected:
    ComponentBase() { this->type_ = &ComponentTypeOf<Derived>(); }
    ComponentBase(const ComponentBase&) = default;
};

/// CRTP helper that gives a component its Clone, TypeName and ComponentType; Base is Component
/// or another component class the new one extends (itself made with ComponentOf or
/// ComponentBase).
template <class Derived, class Base = Component>
class ComponentOf : public ComponentBase<Derived, Base> {
public:
    std::unique_ptr<Component> Clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
    std::string_view TypeName() const override { return Derived::kTypeName; }
};

template <class T> const ComponentType& ComponentTypeOf() {
    if constexpr (std::is_same_v<T, Component>) {
        static const ComponentType root{0, nullptr};
        return root;
    } else {
        static_assert(std::is_same_v<typename T::ComponentSelf, T>,
                      "a component class derives through ComponentOf<Self, Base> or "
                      "ComponentBase<Self, Base>, so that GetComponent finds it");
        static const ComponentType type{NextComponentTypeIndex(),
                                        &ComponentTypeOf<typename T::ComponentParent>()};
        return type;
    }
}

class GameObject {
public:
    explicit GameObject(std::string name = {}) : name_(std::move(name)) {}
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    GameObject* Parent() const { return parent_; }
    const std::vector<std::unique_ptr<GameObject>>& Children() const { return children_; }
    /// Moves this object under a new parent (keeps local transform). Only within one scene.
    void SetParent(GameObject* parent);
    /// Adds a child built outside the scene (by the loader or a copy); adopted by the scene when
    /// this object is in one.
    GameObject& AddChild(std::unique_ptr<GameObject> child);
    GameObject* FindChild(std::string_view name) const;
    /// Path of names separated by '/', relative to this object.
    GameObject* FindPath(std::string_view path) const;

    bool ActiveSelf() const { return activeSelf_; }
    /// Active in the scene: it and all its parents are active, and it is not a template.
    bool ActiveInHierarchy() const;
    void SetActive(bool active);
    bool IsDestroyed() const { return destroyed_; }

    Vec3 localPosition{};
    Quat localRotation{};
    Vec3 localScale{1, 1, 1};

    Quat WorldRotation() const;
    void SetWorldRotation(Quat rotation);
    /// A point in this object's local frame, in world (or canvas) coordinates.
    Vec3 TransformPoint(Vec3 local) const { return WorldFrame().Apply(local); }
    Vec3 InverseTransformPoint(Vec3 world) const { return WorldInverse().Apply(world); }
    /// This object's frame in world (or canvas) coordinates, and its inverse. Cached: each is
    /// worked out again only when this object's placement, its rectangles or a parent's frame
    /// have changed since, so asking often costs a comparison per parent.
    const Affine& WorldFrame() const { return World().frame; }
    const Affine& WorldInverse() const { return World().inverse; }
    /// Where this object's own origin sits in its parent's frame (UI rectangles place it by
    /// anchors; other objects by localPosition).
    Vec3 LocalOrigin() const;

    template <class T, class... Args> T& AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        Attach(std::move(c));
        return ref;
    }
    Component& Attach(std::unique_ptr<Component> component);
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

    template <class T> T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = c->template As<T>()) return t;
        return nullptr;
    }
    template <class T> T* GetComponentInChildren() const {
        if (auto* t = GetComponent<T>()) return t;
        for (auto& child : children_)
            if (auto* t = child->GetComponentInChildren<T>()) return t;
        return nullptr;
    }

    Scene* GetScene() const { return scene_; }
    Lifetime& GetLifetime() { return lifetime_; }

private:
    friend class Scene;
    friend class Component;
    void PropagateActive();
    void SetSceneRecursive(Scene* scene, bool isTemplate);

    struct WorldCache {
        std::uint64_t stamp = 0; // 0 until worked out; then unique to each working-out
        const GameObject* parent = nullptr;
        std::uint64_t parentStamp = 0;
        Vec3 origin{};
        Quat rotation{};
        Vec3 scale{};
        Affine frame, inverse;
    };
    const WorldCache& World() const;

    std::string name_;
    GameObject* parent_ = nullptr;
    mutable WorldCache world_;
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool destroyed_ = false;
    bool isTemplate_ = false;
    Scene* scene_ = nullptr;
    Lifetime lifetime_;
};

/// What stands for each original in a copy of a scene (Scene::CopyInto): its objects and
/// components, and anything else copied along with it (Add). Looked up by the original.
class SceneCopyMap {
public:
    /// The copy of an object of the copied scene; null for one outside it, so that a copy
    /// never reaches into the scene it came from.
    GameObject* Object(const GameObject* original) const;
    /// The same for a component.
    Component* Copy(const Component* original) const;
    /// Records a copy of something else that the scene's fields may point at (the data a
    /// game changes as it runs, copied with it).
    void Add(const void* original, void* copy);
    /// What Add recorded for original, or original itself: what was not copied is shared.
    void* Other(const void* original) const;

    using Pairs = std::vector<std::pair<const void*, void*>>; // sorted by the original
    /// Each component of the copied scene with its copy.
    const Pairs& Components() const { return components_; }

private:
    friend class Scene;
    static void* Find(const Pairs& pairs, const void* original);
    Pairs objects_, components_, others_;
};

/// Pointer input for one frame, in viewport pixels (origin top-left, y down).
struct PointerInput {
    bool pressedThisFrame = false;
    Vec2 position{};
};

/// Key input for one frame.
struct KeyInput {
    bool pressedThisFrame = false;
    GameKey key = GameKey::Press;
};

/// The whole game world. The core never owns the loop: a front end calls Advance once per
/// frame and PressPointer whenever a pointer (any finger, the mouse) goes down.
class Scene {
public:
    explicit Scene(Services& services);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    Services& GetServices() { return services_; }
    const FrameTime& Time() const { return time_; }
    Tweens& GetTweens() { return *tweens_; }

    /// Creates an empty root object (or child of parent).
    GameObject& CreateObject(std::string name, GameObject* parent = nullptr);
    /// Adds an object tree built elsewhere (the loader) as a root or under parent.
    GameObject& Adopt(std::unique_ptr<GameObject> object, GameObject* parent = nullptr);
    /// Keeps an object tree out of the scene, to be copied by Instantiate.
    GameObject& AddTemplate(std::unique_ptr<GameObject> tree);
    /// Copies an object tree (template or live) under parent. Components are copied field by
    /// field; references inside the copy still name the originals.
    GameObject& Instantiate(const GameObject& original, GameObject* parent = nullptr);
    /// Copies every template and root object of this scene, built and never loaded, into `to`
    /// (empty and not loaded) in the same order, as if the same data had been read into it, and
    /// records in map what stands for each original. Fields that point at other objects or
    /// components still point at the originals: the caller points them through the map (the
    /// designer data's registry knows them). Only reads this scene, so copies may be made of
    /// one scene on several threads at once.
    void CopyInto(Scene& to, SceneCopyMap& map) const;
    /// Marks an object (and its children) for destruction at the end of this frame.
    void Destroy(GameObject& object);

    GameObject* Find(std::string_view path) const;
    /// The first object, depth first through the roots in order, that matches; or null.
    GameObject* FindFirst(const std::function<bool(const GameObject&)>& matches) const;
    const std::vector<std::unique_ptr<GameObject>>& Roots() const { return roots_; }
    std::size_t ObjectCount() const { return objectCount_; }
    /// How many objects the scene has taken away so far, at the ends of frames. Weak<> handles
    /// expire only then: one who holds many need ask them only after this has moved.
    std::uint64_t DestroyedCount() const { return destroyedCount_; }

    /// Calls Awake and OnEnable of everything loaded so far (the loader calls it once).
    void Load();
    /// Tells every active, started component, in creation order, that the player is leaving
    /// (OnApplicationQuit). A front end calls it once, before the scene is torn down.
    void Quit();

    /// Records a press of a pointer. Presses are delivered one a frame, in the order they
    /// came, from the next Advance on; beyond kMostPendingPresses waiting, a press is dropped.
    void PressPointer(Vec2 viewportPosition);
    static constexpr std::size_t kMostPendingPresses = 32;
    const PointerInput& Pointer() const { return pointer_; }
    /// Records a press of a game key, delivered as presses are: one a frame, in order, after
    /// the frame's pointer press; beyond kMostPendingPresses waiting, a key is dropped.
    void PressKey(GameKey key);
    const KeyInput& Key() const { return key_; }
    Vec2 ViewportSize() const { return viewportSize_; }
    void SetViewportSize(Vec2 size) { viewportSize_ = size; }

    /// While in the background game time stands still (real time goes on). A change is told
    /// to every active component (OnBackground).
    void SetInBackground(bool background);
    bool InBackground() const { return inBackground_; }
    /// While the game is paused game time stands still too; real-time tweens and UI go on.
    void SetGamePaused(bool paused) { gamePaused_ = paused; }
    bool GamePaused() const { return gamePaused_; }

    /// Runs one frame. Elapsed time is clamped to kMaxFrameTime. The order is fixed:
    ///   0. the frame's times (StepTime), then work posted from other threads
    ///   1. Start of components that have not started yet
    ///   2. UI input (button clicks, then keys), then Update of every active, enabled component
    ///   3. routines waiting for the next frame
    ///   4. tweens, sequences and delayed calls
    ///   5. routines waiting for the end of the frame
    ///   6. deferred destruction
    /// Timed waits count on a TimelineClock: a routine's Seconds in 3, tweens and delayed
    /// calls in 4 (Animate keeps a sum of its own, see there). A frame slept through
    /// (SkipIdleFrames) runs only its times and phase 4, all the work IdleFrames found in it.
    void Advance(float realElapsed);

    static constexpr float kMaxFrameTime = 1.0f / 3.0f;

    /// How many of the next frames (at most `most`), each of `seconds`, would have no work: no
    /// press, start, routine, playing tween or work from another thread, no component whose
    /// Update needs frames, and no delayed call coming due. A front end may sleep through
    /// them until input or the first frame with work, then count them with SkipIdleFrames.
    std::int64_t IdleFrames(float seconds, std::int64_t most) const;
    /// Counts frames that IdleFrames allowed as if they had run: game time, real time, the
    /// frame count and the delayed calls' waiting time advance exactly as they would have,
    /// by the same steps as a run frame (StepTime and the tween phase).
    void SkipIdleFrames(std::int64_t frames, float seconds);

    /// Routes a press to the UI before the updates; DispatchPress unless a test replaces it.
    std::function<void(Scene&, Vec2)> uiPressHandler;
    /// Routes a key to the scene before the updates; DispatchKey unless a test replaces it.
    std::function<void(Scene&, GameKey)> uiKeyHandler;
    /// Told of each frame's elapsed time as Advance begins, before anything runs (a session
    /// recording keeps it).
    std::function<void(Scene&, float)> beforeAdvance;
    /// Told of each run of frames SkipIdleFrames counts, before it counts them: a slept run is
    /// as much a part of a session as the frames that ran.
    std::function<void(Scene&, std::int64_t frames, float seconds)> beforeSkip;

private:
    friend class GameObject;
    friend class Component;
    struct RoutineEntry;

    void Register(Component& c);
    /// Moves the frame's times on by one frame of that real length, clamped.
    void StepTime(float realElapsed);
    /// Active and enabled, as Component::IsActiveAndEnabled, without walking up the tree.
    bool InScene(const Component& c) const;
    bool GameTimeStands() const { return inBackground_ || gamePaused_; }
    void StartRoutineFor(Component& owner, coro::coroutine_handle<> handle);
    void StopRoutinesOf(const Component* owner);
    void RunRoutines(int waitKind);
    void DestroyPending();
    void ForgetComponents(const std::vector<Component*>& dying);
    /// Takes leaving objects (no two in one tree) out of their parents' lists or the roots.
    void RemoveObjects(const std::vector<GameObject*>& leaving);
    void CountObjects(const GameObject& o, int delta);

    Services& services_;
    FrameTime time_;
    std::unique_ptr<Tweens> tweens_;
    std::vector<std::unique_ptr<GameObject>> roots_;
    std::vector<std::unique_ptr<GameObject>> templates_;
    // Every component in creation order. One that goes leaves a null in its place, so that
    // destroying costs what is destroyed; the nulls are swept once they are half the list.
    std::vector<Component*> components_;
    std::size_t componentHoles_ = 0;
    // What a frame walks, so that its cost follows what is active rather than how many
    // components there are: those not started yet, and those started whose Update may be
    // their own (until the base Update has run once). Both in creation order.
    std::vector<Component*> unstarted_;
    std::vector<Component*> updating_;
    std::uint64_t registered_ = 0;
    std::vector<GameObject*> pendingDestroy_;
    std::vector<std::unique_ptr<RoutineEntry>> routines_;
    PointerInput pointer_;
    std::deque<Vec2> pendingPresses_;
    KeyInput key_;
    std::deque<GameKey> pendingKeys_;
    Vec2 viewportSize_{1080, 1920};
    bool inBackground_ = false;
    bool gamePaused_ = false;
    bool loaded_ = false;
    std::size_t objectCount_ = 0;
    std::uint64_t destroyedCount_ = 0;
};

// ---- Routines ----------------------------------------------------------------------------
//
// A routine is a C++20 coroutine returning Routine, owned by the component that starts it
// (Component::StartRoutine runs its first step at once, in the caller's phase) and ended with
// it. What it can await, and where in the frame it goes on:
//   co_await NextFrame();          the routine phase (3) of the next frame
//   co_await EndOfFrame();         the end-of-frame phase (5) of this frame
//   co_await Seconds(s);           the routine phase of the first later frame by whose end s
//                                  seconds of game time have passed (RealSeconds: real time);
//                                  at least one frame, also for s = 0
//   co_await Animate(target, s, step);
//                                  step(target, fraction) now and in each later routine phase,
//                                  fraction counting this frame's game time, until it reaches
//                                  1; goes on in the frame after that. The routine ends if
//                                  target dies first.
//   bool done = co_await WaitFor(tween);
//                                  the end-of-frame phase of the frame in which the tween stops
//                                  (completed: true; killed or its target gone: false); at once
//                                  if it has already stopped

enum class RoutineWait { NextFrame = 0, EndOfFrame = 1 };

/// What a suspended routine waits for besides its phase: the scene asks it once a frame, in
/// that phase, whether the routine may go on. An awaiter in the routine's frame, so it lives
/// exactly as long as the wait.
class RoutineCondition {
public:
    virtual bool Ready(const FrameTime& time) = 0;

protected:
    ~RoutineCondition() = default;
};

/// A routine: a C++20 coroutine returning Routine. Move-only; see the list above.
struct [[nodiscard]] Routine {
    struct promise_type {
        RoutineWait wait = RoutineWait::NextFrame;
        RoutineCondition* condition = nullptr;
        /// While watching, the routine ends instead of going on once this lifetime has ended.
        std::weak_ptr<char> watched;
        bool watching = false;
        Scene* scene = nullptr; // set when started
        Routine get_return_object() {
            return Routine{coro::coroutine_handle<promise_type>::from_promise(*this)};
        }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        coro::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); } // frame code throws nothing
    };
    using Handle = coro::coroutine_handle<promise_type>;

    explicit Routine(Handle h) : handle(h) {}
    Routine(Routine&& other) noexcept : handle(other.handle) { other.handle = {}; }
    Routine& operator=(Routine&&) = delete;
    ~Routine() {
        if (handle) handle.destroy();
    }
    Handle Release() {
        auto h = handle;
        handle = {};
        return h;
    }
    Handle handle;
};

struct WaitAwaiter {
    RoutineWait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept { h.promise().wait = wait; }
    void await_resume() const noexcept {}
};
inline WaitAwaiter NextFrame() {
    return {RoutineWait::NextFrame};
}
inline WaitAwaiter EndOfFrame() {
    return {RoutineWait::EndOfFrame};
}

class SecondsAwaiter : RoutineCondition {
public:
    SecondsAwaiter(double seconds, bool realTime) : seconds_(seconds), realTime_(realTime) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept {
        h.promise().wait = RoutineWait::NextFrame;
        h.promise().condition = this;
    }
    void await_resume() const noexcept {}
    bool Ready(const FrameTime& time) override {
        clock_.Add(time.deltaTime, time.realDeltaTime, realTime_);
        return clock_.Reached(seconds_);
    }

private:
    double seconds_;
    TimelineClock clock_;
    bool realTime_;
};
inline SecondsAwaiter Seconds(double seconds) {
    return {seconds, false};
}
inline SecondsAwaiter RealSeconds(double seconds) {
    return {seconds, true};
}

template <class Target, class Step> class AnimateAwaiter : RoutineCondition {
public:
    AnimateAwaiter(Target& target, float duration, Step step)
        : target_(&target), duration_(duration), step_(std::move(step)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) {
        auto& promise = h.promise();
        promise.wait = RoutineWait::NextFrame;
        promise.condition = this;
        promise.watched = target_.Get() ? target_->GetLifetime().Token() : std::weak_ptr<char>{};
        promise.watching = true;
        StepBy(promise.scene->Time().deltaTime);
    }
    void await_resume() const noexcept {}
    bool Ready(const FrameTime& time) override {
        if (fraction_ >= 1) return true;
        StepBy(time.deltaTime);
        return false;
    }

private:
    void StepBy(float deltaTime) {
        // Its own float sum and a strict end, not the timeline's clock: at some frame rates
        // (0.5 s at 120 Hz) they end a frame apart, and played rounds are proved by replay.
        elapsed_ += deltaTime;
        // A zero duration is the end at once (and no 0 / 0 in a frame of no game time).
        fraction_ = duration_ > 0 ? elapsed_ / duration_ : 1;
        if (Target* target = target_.Get()) step_(*target, Clamp01(fraction_));
    }

    Weak<Target> target_;
    float duration_;
    Step step_;
    float elapsed_ = 0;
    float fraction_ = 0;
};
template <class Target, class Step>
AnimateAwaiter<Target, Step> Animate(Target& target, float seconds, Step step) {
    return {target, seconds, std::move(step)};
}

class TweenAwaiter : RoutineCondition {
public:
    explicit TweenAwaiter(TweenBase& tween) : tween_(tween.shared_from_this()) {}
    bool await_ready() const noexcept { return !tween_->IsRunning(); }
    void await_suspend(Routine::Handle h) noexcept {
        h.promise().wait = RoutineWait::EndOfFrame;
        h.promise().condition = this;
    }
    bool await_resume() const noexcept { return tween_->IsComplete(); }
    bool Ready(const FrameTime&) override { return !tween_->IsRunning(); }

private:
    TweenPtr tween_;
};
inline TweenAwaiter WaitFor(TweenBase& tween) {
    return TweenAwaiter(tween);
}

} // namespace td
