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

#include "platform/Coroutine.h"
#include "platform/Math.h"
#include "platform/Services.h"
#include "platform/Weak.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace td {

class GameObject;
class Scene;
class Tweens;
struct Routine;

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

private:
    friend class GameObject;
    friend class Scene;
    GameObject* owner_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool ownUpdate_ = true; // until the base Update runs, which says it has none
    bool started_ = false;
    bool enabledInScene_ = false; // last state reported through OnEnable / OnDisable
    Lifetime lifetime_;
};

/// CRTP helper that gives a component its Clone and TypeName; Base is Component or another
/// component class the new one extends.
template <class Derived, class Base = Component> class ComponentOf : public Base {
public:
    std::unique_ptr<Component> Clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
    std::string_view TypeName() const override { return Derived::kTypeName; }
};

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
    Vec3 TransformPoint(Vec3 local) const;
    Vec3 InverseTransformPoint(Vec3 world) const;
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
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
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

    std::string name_;
    GameObject* parent_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool destroyed_ = false;
    bool isTemplate_ = false;
    Scene* scene_ = nullptr;
    Lifetime lifetime_;
};

/// Pointer input for one frame, in viewport pixels (origin top-left, y down).
struct PointerInput {
    bool pressedThisFrame = false;
    Vec2 position{};
};

/// The whole game world. The core never owns the loop: a front end calls Advance once per
/// frame and PressPointer when the primary pointer goes down.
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
    /// Marks an object (and its children) for destruction at the end of this frame.
    void Destroy(GameObject& object);

    GameObject* Find(std::string_view path) const;
    const std::vector<std::unique_ptr<GameObject>>& Roots() const { return roots_; }
    std::size_t ObjectCount() const { return objectCount_; }

    /// Calls Awake and OnEnable of everything loaded so far (the loader calls it once).
    void Load();

    /// Records a press of the primary pointer, delivered in the next Advance.
    void PressPointer(Vec2 viewportPosition);
    const PointerInput& Pointer() const { return pointer_; }
    Vec2 ViewportSize() const { return viewportSize_; }
    void SetViewportSize(Vec2 size) { viewportSize_ = size; }

    /// While in the background game time stands still (real time goes on).
    void SetInBackground(bool background) { inBackground_ = background; }
    bool InBackground() const { return inBackground_; }

    /// Runs one frame. Elapsed time is clamped to kMaxFrameTime. The order is fixed:
    ///   1. Start of components that have not started yet
    ///   2. UI input (button clicks), then Update of every active, enabled component
    ///   3. routines waiting for the next frame
    ///   4. tweens, sequences and delayed calls
    ///   5. routines waiting for the end of the frame
    ///   6. deferred destruction
    void Advance(float realElapsed);

    static constexpr float kMaxFrameTime = 1.0f / 3.0f;

    /// How many of the next frames (at most `most`), each of `seconds`, would have no work: no
    /// press, start, routine, playing tween or work from another thread, no component whose
    /// Update needs frames, and no delayed call coming due. A front end may sleep through
    /// them until input or the first frame with work, then count them with SkipIdleFrames.
    std::int64_t IdleFrames(float seconds, std::int64_t most) const;
    /// Counts frames that IdleFrames allowed as if they had run: game time, real time, the
    /// frame count and the delayed calls' waiting time advance exactly as they would have.
    void SkipIdleFrames(std::int64_t frames, float seconds);

    /// Routes a press to the UI before the updates; DispatchPress unless a test replaces it.
    std::function<void(Scene&, Vec2)> uiPressHandler;
    /// Told of each frame's elapsed time as Advance begins, before anything runs (a session
    /// recording keeps it).
    std::function<void(Scene&, float)> beforeAdvance;

private:
    friend class GameObject;
    friend class Component;
    struct RoutineEntry;

    void Register(Component& c);
    void StartRoutineFor(Component& owner, coro::coroutine_handle<> handle);
    void StopRoutinesOf(const Component* owner);
    void RunRoutines(int waitKind);
    void DestroyPending();
    void CountObjects(const GameObject& o, int delta);

    Services& services_;
    FrameTime time_;
    std::unique_ptr<Tweens> tweens_;
    std::vector<std::unique_ptr<GameObject>> roots_;
    std::vector<std::unique_ptr<GameObject>> templates_;
    std::vector<Component*> components_; // in creation order; pruned at end of frame
    std::vector<GameObject*> pendingDestroy_;
    std::vector<std::unique_ptr<RoutineEntry>> routines_;
    PointerInput pointer_;
    bool pendingPress_ = false;
    Vec2 pendingPressPosition_{};
    Vec2 viewportSize_{1080, 1920};
    bool inBackground_ = false;
    bool loaded_ = false;
    std::size_t objectCount_ = 0;
};

// ---- Routines ----------------------------------------------------------------------------

enum class RoutineWait { NextFrame = 0, EndOfFrame = 1 };

/// A routine: a C++20 coroutine returning Routine. Move-only; started with
/// Component::StartRoutine, which runs its first step at once. `co_await NextFrame();` resumes
/// it in the next frame, `co_await EndOfFrame();` at the end of the current frame.
struct [[nodiscard]] Routine {
    struct promise_type {
        RoutineWait wait = RoutineWait::NextFrame;
        Routine get_return_object() {
            return Routine{coro::coroutine_handle<promise_type>::from_promise(*this)};
        }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        coro::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); } // frame code throws nothing
    };

    explicit Routine(coro::coroutine_handle<promise_type> h) : handle(h) {}
    Routine(Routine&& other) noexcept : handle(other.handle) { other.handle = {}; }
    Routine& operator=(Routine&&) = delete;
    ~Routine() {
        if (handle) handle.destroy();
    }
    coro::coroutine_handle<promise_type> Release() {
        auto h = handle;
        handle = {};
        return h;
    }
    coro::coroutine_handle<promise_type> handle;
};

struct WaitAwaiter {
    RoutineWait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(coro::coroutine_handle<Routine::promise_type> h) const noexcept {
        h.promise().wait = wait;
    }
    void await_resume() const noexcept {}
};
inline WaitAwaiter NextFrame() {
    return {RoutineWait::NextFrame};
}
inline WaitAwaiter EndOfFrame() {
    return {RoutineWait::EndOfFrame};
}

} // namespace td
