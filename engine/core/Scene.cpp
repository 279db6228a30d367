#include "engine/core/Scene.h"

#include "engine/anim/Tween.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/ui/Focus.h"
#include "engine/ui/UI.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <functional>
#include <iterator>
#include <unordered_set>

namespace td {

const char* ToString(RuntimePlatform platform) {
    switch (platform) {
    case RuntimePlatform::Android:
        return "Android";
    case RuntimePlatform::IPhone:
        return "IPhonePlayer";
    case RuntimePlatform::Other:
        return "Other";
    }
    return "Other";
}

// ---- Component ---------------------------------------------------------------------------

std::uint32_t NextComponentTypeIndex() {
    // Classes are first used on the main thread (loading, frames); tests on other threads make
    // their own scenes, hence the atomic.
    static std::atomic<std::uint32_t> next{1};
    return next++;
}

Scene& Component::GetScene() const {
    return *owner_->scene_;
}
Services& Component::GetServices() const {
    return owner_->scene_->GetServices();
}
const FrameTime& Component::Time() const {
    return owner_->scene_->Time();
}

bool Component::IsActiveAndEnabled() const {
    return enabled_ && owner_ && owner_->ActiveInHierarchy() && !owner_->destroyed_;
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (owner_) owner_->PropagateActive();
}

void Component::StartRoutine(Routine routine) {
    assert(owner_ && owner_->scene_ && "a routine needs a component in a scene");
    GetScene().StartRoutineFor(*this, routine.Release());
}

void Component::StopAllRoutines() {
    if (owner_ && owner_->scene_) owner_->scene_->StopRoutinesOf(this);
}

// ---- GameObject --------------------------------------------------------------------------

GameObject::~GameObject() = default;

bool GameObject::ActiveInHierarchy() const {
    for (const GameObject* o = this; o; o = o->parent_)
        if (!o->activeSelf_ || o->isTemplate_) return false;
    return scene_ != nullptr;
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    PropagateActive();
}

void GameObject::PropagateActive() {
    if (!scene_ || !scene_->loaded_ || isTemplate_) return;
    bool objectActive = ActiveInHierarchy() && !destroyed_;
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component& c = *components_[i];
        bool want = objectActive && c.enabled_;
        if (want == c.enabledInScene_) continue;
        c.enabledInScene_ = want;
        if (want) {
            if (!c.awoken_) {
                c.awoken_ = true;
                c.Awake();
            }
            c.OnEnable();
        } else {
            c.OnDisable();
        }
    }
    for (std::size_t i = 0; i < children_.size(); ++i)
        children_[i]->PropagateActive();
}

void GameObject::SetParent(GameObject* parent) {
    assert(scene_ && (!parent || parent->scene_ == scene_));
    std::unique_ptr<GameObject> self;
    auto& from = parent_ ? parent_->children_ : scene_->roots_;
    for (auto& p : from)
        if (p.get() == this) self = std::move(p);
    std::erase(from, nullptr);
    parent_ = parent;
    (parent ? parent->children_ : scene_->roots_).push_back(std::move(self));
    PropagateActive();
}

GameObject& GameObject::AddChild(std::unique_ptr<GameObject> child) {
    if (scene_ && !isTemplate_) return scene_->Adopt(std::move(child), this);
    GameObject& ref = *child;
    ref.parent_ = this;
    children_.push_back(std::move(child));
    if (scene_) ref.SetSceneRecursive(scene_, false);
    return ref;
}

GameObject* GameObject::FindChild(std::string_view name) const {
    for (auto& c : children_)
        if (c->name_ == name && !c->destroyed_) return c.get();
    return nullptr;
}

GameObject* GameObject::FindPath(std::string_view path) const {
    const GameObject* current = this;
    while (!path.empty() && current) {
        auto slash = path.find('/');
        auto part = path.substr(0, slash);
        current = current->FindChild(part);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<GameObject*>(current);
}

Vec3 GameObject::LocalOrigin() const {
    const UIRect* rect = GetComponent<UIRect>();
    return LocalOriginOf(*this, rect, rect && parent_ ? parent_->GetComponent<UIRect>() : nullptr);
}

Quat GameObject::WorldRotation() const {
    return parent_ ? parent_->WorldRotation() * localRotation : localRotation;
}

void GameObject::SetWorldRotation(Quat rotation) {
    localRotation = parent_ ? parent_->WorldRotation().Inverse() * rotation : rotation;
}

const GameObject::WorldCache& GameObject::World() const {
    const WorldCache* parent = parent_ ? &parent_->World() : nullptr;
    const std::uint64_t parentStamp = parent ? parent->stamp : 0;
    const Vec3 origin = LocalOrigin();
    WorldCache& c = world_;
    if (c.stamp != 0 && c.parent == parent_ && c.parentStamp == parentStamp && c.origin == origin &&
        c.rotation == localRotation && c.scale == localScale)
        return c;
    // Unique in the process: scenes on other threads (the simulator) take their own numbers.
    static std::atomic<std::uint64_t> lastStamp{0};
    c.stamp = lastStamp.fetch_add(1, std::memory_order_relaxed) + 1;
    c.parent = parent_;
    c.parentStamp = parentStamp;
    c.origin = origin;
    c.rotation = localRotation;
    c.scale = localScale;
    c.frame = (parent ? parent->frame : Affine{}).Then(origin, localRotation, localScale);
    c.inverse =
        (parent ? parent->inverse : Affine{}).ThenInverse(origin, localRotation, localScale);
    return c;
}

Component& GameObject::Attach(std::unique_ptr<Component> component) {
    Component& c = *component;
    c.owner_ = this;
    c.awoken_ = c.started_ = c.enabledInScene_ = false;
    c.listed_ = Component::kNotListed; // a copy comes with its original's place
    components_.push_back(std::move(component));
    if (scene_ && !isTemplate_) {
        scene_->Register(c);
        PropagateActive();
    }
    return c;
}

void GameObject::SetSceneRecursive(Scene* scene, bool isTemplate) {
    scene_ = scene;
    isTemplate_ = isTemplate;
    if (scene && !isTemplate) {
        for (auto& c : components_)
            scene->Register(*c);
    }
    for (auto& child : children_) {
        child->parent_ = this;
        child->SetSceneRecursive(scene, false);
    }
}

// ---- Scene -------------------------------------------------------------------------------

struct Scene::RoutineEntry {
    Component* owner;
    std::weak_ptr<char> ownerToken;
    Routine::Handle handle;
    std::int64_t lastResumedFrame;
    bool done = false;
    bool running = false;
    bool stopRequested = false;

    /// Frees the coroutine's frame once; the entry stays, marked done, until the list is pruned.
    void Finish() {
        if (done) return;
        handle.destroy();
        done = true;
    }
    /// Runs the routine to its next wait, and finishes it if it ended or was stopped meanwhile.
    void Resume() {
        running = true;
        handle.resume();
        running = false;
        if (handle.done() || stopRequested) Finish();
    }
};

Scene::Scene(Services& services) : services_(services), tweens_(std::make_unique<Tweens>()) {
    uiPressHandler = [](Scene& scene, Vec2 position) { DispatchPress(scene, position); };
    uiKeyHandler = [](Scene& scene, GameKey key) { DispatchKey(scene, key); };
}

Scene::~Scene() {
    // Listeners deregister from events that outlive the scene: run the hooks first.
    for (auto& root : roots_) {
        root->destroyed_ = true;
        root->PropagateActive();
    }
    for (auto* c : components_)
        if (c) c->OnDestroy();
    for (auto& r : routines_)
        r->Finish();
    routines_.clear();
    components_.clear();
    unstarted_.clear();
    updating_.clear();
    roots_.clear();
    templates_.clear();
}

void Scene::Register(Component& c) {
    c.listed_ = components_.size();
    components_.push_back(&c);
    c.order_ = ++registered_;
    unstarted_.push_back(&c);
}

void Scene::CountObjects(const GameObject& o, int delta) {
    objectCount_ += delta;
    for (auto& c : o.children_)
        CountObjects(*c, delta);
}

GameObject& Scene::CreateObject(std::string name, GameObject* parent) {
    return Adopt(std::make_unique<GameObject>(std::move(name)), parent);
}

GameObject& Scene::Adopt(std::unique_ptr<GameObject> object, GameObject* parent) {
    GameObject& ref = *object;
    ref.parent_ = parent;
    (parent ? parent->children_ : roots_).push_back(std::move(object));
    ref.SetSceneRecursive(this, false);
    CountObjects(ref, +1);
    ref.PropagateActive();
    return ref;
}

GameObject& Scene::AddTemplate(std::unique_ptr<GameObject> tree) {
    GameObject& ref = *tree;
    templates_.push_back(std::move(tree));
    ref.SetSceneRecursive(this, true);
    // Only the root is flagged; children count as inside a template through their parent.
    return ref;
}

namespace {
/// A copy of the tree; each original and its copy go into the lists when they are given.
std::unique_ptr<GameObject>
CopyTree(const GameObject& from, std::vector<std::pair<const void*, void*>>* objects = nullptr,
         std::vector<std::pair<const void*, void*>>* components = nullptr) {
    auto copy = std::make_unique<GameObject>(from.Name());
    if (objects) objects->emplace_back(&from, copy.get());
    copy->localPosition = from.localPosition;
    copy->localRotation = from.localRotation;
    copy->localScale = from.localScale;
    copy->SetActive(from.ActiveSelf());
    for (auto& c : from.Components()) {
        Component& made = copy->Attach(c->Clone());
        if (components) components->emplace_back(c.get(), &made);
    }
    for (auto& child : from.Children())
        copy->AddChild(CopyTree(*child, objects, components));
    return copy;
}
} // namespace

GameObject& Scene::Instantiate(const GameObject& original, GameObject* parent) {
    return Adopt(CopyTree(original), parent);
}

void* SceneCopyMap::Find(const Pairs& pairs, const void* original) {
    auto it = std::lower_bound(pairs.begin(), pairs.end(), original,
                               [](const auto& pair, const void* p) { return pair.first < p; });
    return it != pairs.end() && it->first == original ? it->second : nullptr;
}

GameObject* SceneCopyMap::Object(const GameObject* original) const {
    return static_cast<GameObject*>(Find(objects_, original));
}

Component* SceneCopyMap::Copy(const Component* original) const {
    return static_cast<Component*>(Find(components_, original));
}

void SceneCopyMap::Add(const void* original, void* copy) {
    auto it = std::lower_bound(others_.begin(), others_.end(), original,
                               [](const auto& pair, const void* p) { return pair.first < p; });
    if (it != others_.end() && it->first == original)
        it->second = copy;
    else
        others_.emplace(it, original, copy);
}

void* SceneCopyMap::Other(const void* original) const {
    void* copy = Find(others_, original);
    return copy ? copy : const_cast<void*>(original);
}

void Scene::CopyInto(Scene& to, SceneCopyMap& map) const {
    assert(!loaded_ && !to.loaded_ && to.roots_.empty() && to.templates_.empty());
    // Templates first, then the objects, as the loader hands them over: components register
    // in the same order, and so start and update in it.
    for (auto& t : templates_)
        to.AddTemplate(CopyTree(*t, &map.objects_, &map.components_));
    for (auto& root : roots_)
        to.Adopt(CopyTree(*root, &map.objects_, &map.components_));
    auto byOriginal = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::sort(map.objects_.begin(), map.objects_.end(), byOriginal);
    std::sort(map.components_.begin(), map.components_.end(), byOriginal);
}

void Scene::Destroy(GameObject& object) {
    if (object.destroyed_) return;
    pendingDestroy_.push_back(&object);
    std::function<void(GameObject&)> mark = [&](GameObject& o) {
        o.destroyed_ = true;
        for (auto& c : o.children_)
            mark(*c);
    };
    mark(object);
}

void Scene::DestroyPending() {
    if (pendingDestroy_.empty()) return;
    auto pending = std::move(pendingDestroy_);
    pendingDestroy_.clear();
    // A child may be pending as well as its parent: handle the outermost only.
    const std::unordered_set<const GameObject*> pendingSet(pending.begin(), pending.end());
    std::erase_if(pending, [&](GameObject* o) {
        for (GameObject* p = o->parent_; p; p = p->parent_)
            if (pendingSet.count(p)) return true;
        return false;
    });
    std::vector<Component*> dying;
    std::function<void(GameObject&)> collect = [&](GameObject& o) {
        for (auto& c : o.components_)
            dying.push_back(c.get());
        for (auto& child : o.children_)
            collect(*child);
    };
    for (GameObject* o : pending) {
        o->PropagateActive(); // OnDisable of what was enabled
        collect(*o);
    }
    for (Component* c : dying) {
        c->OnDestroy();
        c->lifetime_.End();
    }
    // Routines are few, and walked every frame anyway.
    for (auto& r : routines_) {
        if (r->done || !r->ownerToken.expired()) continue;
        r->Finish();
    }
    ForgetComponents(dying);
    std::function<void(GameObject&)> end = [&](GameObject& g) {
        g.lifetime_.End();
        ++destroyedCount_;
        for (auto& child : g.children_)
            end(*child);
    };
    for (GameObject* o : pending) {
        end(*o);
        CountObjects(*o, -1);
    }
    RemoveObjects(pending);
}

void Scene::ForgetComponents(const std::vector<Component*>& dying) {
    bool unstarted = false, started = false;
    for (Component* c : dying) {
        (c->started_ ? started : unstarted) = true;
        if (c->listed_ == Component::kNotListed) continue; // in a template
        assert(components_[c->listed_] == c);
        components_[c->listed_] = nullptr;
        c->listed_ = Component::kNotListed;
        ++componentHoles_;
    }
    if (componentHoles_ * 2 > components_.size()) {
        std::erase(components_, nullptr);
        for (std::size_t i = 0; i < components_.size(); ++i)
            components_[i]->listed_ = i;
        componentHoles_ = 0;
    }
    // What still needs a start has not started, and only what has started may be updating:
    // each list is walked only when something in it may go. Both follow what is active.
    auto gone = [](const Component* c) { return !c->lifetime_.Alive(); };
    if (unstarted) std::erase_if(unstarted_, gone);
    if (started) std::erase_if(updating_, gone);
}

void Scene::RemoveObjects(const std::vector<GameObject*>& leaving) {
    using List = std::vector<std::unique_ptr<GameObject>>;
    std::vector<std::pair<List*, const GameObject*>> byList;
    byList.reserve(leaving.size());
    for (GameObject* o : leaving)
        byList.emplace_back(o->parent_ ? &o->parent_->children_ : &roots_, o);
    const std::less<> before;
    std::sort(byList.begin(), byList.end(), [&](const auto& a, const auto& b) {
        return a.first != b.first ? before(a.first, b.first) : before(a.second, b.second);
    });
    // Each list is passed once, reading only its own pointers, never the objects: a grid
    // change takes one tile a line out of the thousands under the board, whose objects lie
    // all over the heap. A bitmap of the leaving addresses rules out nearly every other.
    std::vector<const GameObject*> going;
    for (std::size_t first = 0; first < byList.size();) {
        List& list = *byList[first].first;
        going.clear();
        std::size_t next = first;
        for (; next < byList.size() && byList[next].first == &list; ++next)
            going.push_back(byList[next].second);
        first = next;
        std::array<std::uint64_t, 64> seen{};
        auto bit = [](const GameObject* o) {
            return std::size_t((std::uintptr_t(o) >> 4) * 0x9E3779B97F4A7C15u >> 52);
        };
        for (const GameObject* o : going)
            seen[bit(o) / 64] |= std::uint64_t(1) << (bit(o) % 64);
        std::erase_if(list, [&](const std::unique_ptr<GameObject>& p) {
            const std::size_t b = bit(p.get());
            return (seen[b / 64] >> (b % 64) & 1) != 0 &&
                   std::binary_search(going.begin(), going.end(), p.get(), before);
        });
    }
}

GameObject* Scene::Find(std::string_view path) const {
    auto slash = path.find('/');
    auto first = path.substr(0, slash);
    for (auto& r : roots_) {
        if (r->Name() != first || r->destroyed_) continue;
        if (slash == std::string_view::npos) return r.get();
        if (auto* found = r->FindPath(path.substr(slash + 1))) return found;
    }
    return nullptr;
}

GameObject* Scene::FindFirst(const std::function<bool(const GameObject&)>& matches) const {
    std::function<GameObject*(GameObject&)> walk = [&](GameObject& o) -> GameObject* {
        if (matches(o)) return &o;
        for (auto& c : o.Children())
            if (auto* found = walk(*c)) return found;
        return nullptr;
    };
    for (auto& r : roots_)
        if (auto* found = walk(*r)) return found;
    return nullptr;
}

void Scene::Load() {
    loaded_ = true;
    // Awake and OnEnable for everything active, in creation order.
    for (std::size_t i = 0; i < roots_.size(); ++i)
        roots_[i]->PropagateActive();
}

void Scene::Quit() {
    // Index walk: an answer may add components.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i];
        if (c && c->started_ && InScene(*c)) c->OnApplicationQuit();
    }
}

void Scene::PressPointer(Vec2 viewportPosition) {
    if (pendingPresses_.size() < kMostPendingPresses) pendingPresses_.push_back(viewportPosition);
}

void Scene::PressKey(GameKey key) {
    if (pendingKeys_.size() < kMostPendingPresses) pendingKeys_.push_back(key);
}

void Scene::StartRoutineFor(Component& owner, coro::coroutine_handle<> handle) {
    auto typed = Routine::Handle::from_address(handle.address());
    typed.promise().scene = this;
    auto entry = std::make_unique<RoutineEntry>(
        RoutineEntry{&owner, owner.lifetime_.Token(), typed, time_.frameCount});
    RoutineEntry& e = *entry;
    routines_.push_back(std::move(entry));
    e.Resume();
}

void Scene::StopRoutinesOf(const Component* owner) {
    for (auto& r : routines_) {
        if (r->done || r->owner != owner) continue;
        if (r->running) {
            r->stopRequested = true;
            continue;
        }
        r->Finish();
    }
}

void Scene::RunRoutines(int waitKind) {
    std::size_t n = routines_.size();
    for (std::size_t i = 0; i < n && i < routines_.size(); ++i) {
        RoutineEntry& r = *routines_[i];
        if (r.done) continue;
        if (r.ownerToken.expired()) {
            r.Finish();
            continue;
        }
        Routine::promise_type& promise = r.handle.promise();
        if (int(promise.wait) != waitKind) continue;
        if (waitKind == int(RoutineWait::NextFrame) && r.lastResumedFrame >= time_.frameCount)
            continue;
        if (promise.watching && promise.watched.expired()) {
            r.Finish();
            continue;
        }
        if (promise.condition) {
            // The condition may run game code (an animation step) that stops this routine.
            r.running = true;
            bool ready = promise.condition->Ready(time_);
            r.running = false;
            if (r.stopRequested) {
                r.Finish();
                continue;
            }
            if (!ready) continue;
        }
        promise.condition = nullptr;
        promise.watching = false;
        promise.watched.reset();
        r.lastResumedFrame = time_.frameCount;
        r.Resume();
    }
}

bool Scene::InScene(const Component& c) const {
    // enabledInScene_ follows every change of activity once the scene is loaded (see
    // PropagateActive): no walk up the tree per component and frame. Before the load nothing
    // has had its OnEnable yet, and each is asked the long way.
    if (c.enabledInScene_) return !c.owner_->destroyed_;
    return !loaded_ && c.IsActiveAndEnabled();
}

void Scene::Advance(float realElapsed) {
    if (beforeAdvance) beforeAdvance(*this, realElapsed);
    StepTime(realElapsed);

    services_.mainThread->RunPending();

    // 1. Starts, of what was there when the frame began (a Start may make more)
    std::vector<Component*> started;
    for (std::size_t i = 0, n = unstarted_.size(); i < n; ++i) {
        Component* c = unstarted_[i];
        if (!c->started_ && InScene(*c)) {
            c->started_ = true;
            started.push_back(c);
            c->Start();
        }
    }
    if (!started.empty()) {
        std::erase_if(unstarted_, [](const Component* c) { return c->started_; });
        // Into the updates in creation order: they run as if every component were walked.
        auto byOrder = [](const Component* a, const Component* b) { return a->order_ < b->order_; };
        std::sort(started.begin(), started.end(), byOrder);
        std::vector<Component*> merged;
        merged.reserve(updating_.size() + started.size());
        std::merge(updating_.begin(), updating_.end(), started.begin(), started.end(),
                   std::back_inserter(merged), byOrder);
        updating_ = std::move(merged);
    }
    // 2. Input, then updates
    // One press a frame: the board and the controls each read this frame's single press.
    pointer_.pressedThisFrame = !pendingPresses_.empty();
    if (pointer_.pressedThisFrame) {
        pointer_.position = pendingPresses_.front();
        pendingPresses_.pop_front();
    }
    if (pointer_.pressedThisFrame && uiPressHandler) uiPressHandler(*this, pointer_.position);
    key_.pressedThisFrame = !pendingKeys_.empty();
    if (key_.pressedThisFrame) {
        key_.key = pendingKeys_.front();
        pendingKeys_.pop_front();
    }
    if (key_.pressedThisFrame && uiKeyHandler) uiKeyHandler(*this, key_.key);
    bool without = false; // an Update that turned out to be the base one
    for (std::size_t i = 0, n = updating_.size(); i < n; ++i) {
        Component* c = updating_[i];
        if (!InScene(*c)) continue;
        c->Update();
        without = without || !c->ownUpdate_;
    }
    if (without) std::erase_if(updating_, [](const Component* c) { return !c->ownUpdate_; });
    // 3. Routines waiting for this frame
    RunRoutines(int(RoutineWait::NextFrame));
    // 4. Tweens, sequences, delayed calls
    tweens_->Advance(time_.deltaTime, time_.realDeltaTime);
    // 5. Routines waiting for the end of the frame
    RunRoutines(int(RoutineWait::EndOfFrame));
    // 6. Deferred destruction
    DestroyPending();
    std::erase_if(routines_, [](const std::unique_ptr<RoutineEntry>& r) { return r->done; });

    pointer_.pressedThisFrame = false;
    key_.pressedThisFrame = false;
}

std::int64_t Scene::IdleFrames(float seconds, std::int64_t most) const {
    if (!loaded_ || most <= 0 || !pendingPresses_.empty() || !pendingKeys_.empty() ||
        !pendingDestroy_.empty() || !routines_.empty())
        return 0;
    if (!services_.mainThread->Empty()) return 0;
    for (const Component* c : unstarted_)
        if (c->IsActiveAndEnabled()) return 0;
    for (const Component* c : updating_)
        if (c->IsActiveAndEnabled() && c->ownUpdate_ && c->UpdateNeedsFrames()) return 0;
    float dt = std::clamp(seconds, 0.0f, kMaxFrameTime);
    return tweens_->IdleFrames(GameTimeStands() ? 0.0f : dt, dt, most);
}

void Scene::SkipIdleFrames(std::int64_t frames, float seconds) {
    if (frames <= 0) return;
    if (beforeSkip) beforeSkip(*this, frames, seconds);
    // Each slept frame runs as the frame it stands for: IdleFrames found nothing in it but its
    // time and the delayed calls' waiting, which the tween phase counts as in any frame.
    for (std::int64_t i = 0; i < frames; ++i) {
        StepTime(seconds);
        tweens_->Advance(time_.deltaTime, time_.realDeltaTime);
    }
}

void Scene::SetInBackground(bool background) {
    if (background == inBackground_) return;
    inBackground_ = background;
    // By index: a component told may add others.
    for (std::size_t i = 0; i < components_.size(); ++i)
        if (Component* c = components_[i]; c && InScene(*c)) c->OnBackground(background);
}

void Scene::StepTime(float realElapsed) {
    // The same sums for a frame run and a frame slept through, so both land on the same times.
    float dt = std::clamp(realElapsed, 0.0f, kMaxFrameTime);
    time_.realDeltaTime = dt;
    time_.deltaTime = GameTimeStands() ? 0.0f : dt;
    time_.time += time_.deltaTime;
    time_.realTime += dt;
    time_.frameCount += 1;
}

} // namespace td
