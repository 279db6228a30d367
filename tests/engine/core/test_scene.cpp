/*
 * Plays small scenes frame by frame in a TestWorld and checks what ran and in which frame: hooks,
 * deferred destruction, activation, copies, cached transforms, routines and tweens, with the
 * random numbers at the end. The components write to lists, the routine ones with the frame number
 * after an @, and a test compares the whole list, so a missing, extra or late call shows. Code
 * that runs between two calls of Frames carries the number of the frame before it. The routine
 * tests run one frame before they start anything, so 1 is the earliest number in their logs.
 */
#include "support/TestWorld.h"

#include <gtest/gtest.h>

namespace td::test {
namespace {

/// Writes every hook it receives into a shared journal.
struct Recorder : ComponentOf<Recorder> {
    static constexpr const char* kTypeName = "Recorder";
    std::vector<std::string>* journal = nullptr;
    std::string tag;
    void Note(const std::string& hook) { journal->push_back(tag + "." + hook); }
    void Awake() override { Note("Awake"); }
    void Start() override { Note("Start"); }
    void Update() override { Note("Update"); }
    void OnEnable() override { Note("OnEnable"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
};

// The journal is set only once AddComponent has returned, so a hook that ran inside that call
// would go through a null pointer. The callers add a recorder before the scene loads, to an
// inactive object or to a template, where no hook runs yet.
Recorder& AddRecorder(GameObject& o, std::vector<std::string>& journal, std::string tag) {
    auto& r = o.AddComponent<Recorder>();
    r.journal = &journal;
    r.tag = std::move(tag);
    return r;
}

TEST(Scene, HooksRunInTheirFixedOrder) {
    std::vector<std::string> j; // outlives the scene, whose teardown still reports hooks
    TestWorld w;
    AddRecorder(w.scene->CreateObject("a"), j, "a");
    auto& b = w.scene->CreateObject("b");
    AddRecorder(b, j, "b");
    w.Load();
    // Awake and OnEnable come in pairs, object by object, and Start is left for the first frame.
    EXPECT_EQ(j, (std::vector<std::string>{"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable"}));
    j.clear();
    w.Frames(2);
    // All starts come before the first update, and the second frame brings updates only, as Start
    // runs once.
    EXPECT_EQ(j, (std::vector<std::string>{"a.Start", "b.Start", "a.Update", "b.Update", "a.Update",
                                           "b.Update"}));
    j.clear();
    b.SetActive(false);
    w.scene->Destroy(b);
    // SetActive(false) calls OnDisable at once, while Destroy on the object that is already off
    // reports nothing until a frame runs.
    EXPECT_EQ(j, (std::vector<std::string>{"b.OnDisable"}));
    w.Frames(1);
    // The frame updates a, passes over the inactive b and calls b's OnDestroy after the updates,
    // with no second OnDisable.
    EXPECT_EQ(j, (std::vector<std::string>{"b.OnDisable", "a.Update", "b.OnDestroy"}));
}

TEST(Scene, DestroyedObjectsReadAsGoneAfterTheFrame) {
    TestWorld w;
    auto& parent = w.scene->CreateObject("p");
    auto& child = w.scene->CreateObject("c", &parent);
    Weak<GameObject> weakParent(&parent), weakChild(&child);
    w.Frames(1);
    EXPECT_EQ(w.scene->ObjectCount(), 2u);
    w.scene->Destroy(parent);
    EXPECT_TRUE(weakChild); // deferred to the end of the frame
    w.Frames(1);
    EXPECT_FALSE(weakParent);
    // Only the parent was handed to Destroy. The child goes with it, which takes the count from 2
    // to 0.
    EXPECT_FALSE(weakChild);
    EXPECT_EQ(w.scene->ObjectCount(), 0u);
}

/// Notes its object's name in each hook a scene walks its lists for; every other tile updates.
struct Noted : ComponentOf<Noted> {
    static constexpr const char* kTypeName = "Noted";
    std::vector<std::string>* journal = nullptr;
    bool updates = false;
    void Start() override { journal->push_back("start " + Owner().Name()); }
    void Update() override {
        // A tile that doesn't update hands over to the base class and writes nothing, so it must
        // be missing from the expected update list.
        if (!updates) return ComponentOf<Noted>::Update();
        journal->push_back("update " + Owner().Name());
    }
    void OnBackground(bool) override { journal->push_back("background " + Owner().Name()); }
    void OnApplicationQuit() override { journal->push_back("quit " + Owner().Name()); }
};

TEST(Scene, DestroyingSomeOfManyKeepsWhatIsLeftInItsOrder) {
    std::vector<std::string> j;
    TestWorld w;
    GameObject& board = w.scene->CreateObject("board");
    std::vector<std::string> left; // the board's children as they should be, in order
    int made = 0;
    auto make = [&] {
        const std::string name = "t" + std::to_string(made);
        auto& noted = w.scene->CreateObject(name, &board).AddComponent<Noted>();
        noted.journal = &j;
        // The name was built before made goes up, so number and parity agree: t0 updates, t1
        // doesn't. The expected lists later read the parity back from the name.
        noted.updates = made++ % 2 == 0;
        left.push_back(name);
    };
    // Compares the board's children with left, then has the scene walk its lists for updates and
    // for background changes. It runs a frame of its own, so left must be up to date and new tiles
    // must have had their start before the call. It leaves j empty for whoever comes next.
    auto expectLeft = [&](const std::string& when) {
        std::vector<std::string> names;
        for (auto& child : board.Children())
            names.push_back(child->Name());
        EXPECT_EQ(names, left) << when;
        auto hooks = [&](const std::string& hook, bool updatersOnly) {
            std::vector<std::string> expected;
            for (const std::string& name : left)
                if (!updatersOnly || std::stoi(name.substr(1)) % 2 == 0)
                    expected.push_back(hook + " " + name);
            return expected;
        };
        j.clear();
        w.Frames(1);
        EXPECT_EQ(j, hooks("update", true)) << when;
        j.clear();
        w.scene->SetInBackground(true);
        w.scene->SetInBackground(false);
        // Going into the background and coming back each call the hook on every tile, updating or
        // not, so the expected list is the names in order, twice over.
        auto both = hooks("background", false);
        const auto once = both;
        both.insert(both.end(), once.begin(), once.end());
        EXPECT_EQ(j, both) << when;
        j.clear();
    };
    for (int i = 0; i < 64; ++i)
        make();
    w.Frames(2);
    expectLeft("at the start");
    // Every fourth tile in turn from a different one, until most are gone: the scene sweeps
    // its list of components once half of it has gone, somewhere in between.
    for (int round = 0; round < 3; ++round) {
        // The survivors are gathered apart, since erasing from left inside the loop would shift
        // the indexes that i % 4 goes by. Round 0 takes 16 of 64 tiles; with one new tile kept in
        // each round, the board goes from 64 to 49, 38 and 30.
        std::vector<std::string> kept;
        for (std::size_t i = 0; i < left.size(); ++i) {
            if (i % 4 == std::size_t(round)) {
                // Destroy takes effect at the end of a frame, so the board's children don't change
                // under this loop.
                w.scene->Destroy(*board.FindChild(left[i]));
            } else {
                kept.push_back(left[i]);
            }
        }
        left = kept;
        // Tiles made in this frame, one of them destroyed before its start.
        make();
        make();
        w.scene->Destroy(*board.FindChild(left.back()));
        left.pop_back();
        w.Frames(1);
        expectLeft("after round " + std::to_string(round));
    }
    // A tile and its parent both destroyed in one frame, the tile first.
    GameObject& box = w.scene->CreateObject("box");
    GameObject& inBox = w.scene->CreateObject("inBox", &box);
    w.Frames(1);
    // The box would take its child along anyway, so inBox is due to go for two reasons. It must
    // still leave only once, or the count below would be off.
    w.scene->Destroy(inBox);
    w.scene->Destroy(box);
    w.scene->Destroy(*board.FindChild(left.front()));
    left.erase(left.begin());
    w.Frames(1);
    EXPECT_EQ(w.scene->Find("box"), nullptr);
    // The 1 is the board itself: of 30 tiles the first has just gone, so 29 tiles and the board
    // make 30 objects.
    EXPECT_EQ(w.scene->ObjectCount(), 1 + left.size());
    expectLeft("after a parent and its child");
    w.scene->Quit();
    std::vector<std::string> quits;
    for (const std::string& name : left)
        quits.push_back("quit " + name);
    // The list was emptied at the end of expectLeft, so it holds the quit hooks alone, one for
    // each tile left and in the children's order.
    EXPECT_EQ(j, quits);
}

TEST(Scene, ActivationFollowsParents) {
    std::vector<std::string> j; // outlives the scene, whose teardown still reports hooks
    TestWorld w;
    auto& parent = w.scene->CreateObject("p");
    auto& child = w.scene->CreateObject("c", &parent);
    // Switched off before the recorder is added, so that the frame below finds nothing to awaken.
    child.SetActive(false);
    AddRecorder(child, j, "c");
    w.Frames(1);
    EXPECT_TRUE(j.empty()); // never active, never awoken
    parent.SetActive(false);
    child.SetActive(true);
    // The child's own switch is on now, but an object counts as active only if its parents are
    // too, so no hook runs yet.
    EXPECT_FALSE(child.ActiveInHierarchy());
    EXPECT_TRUE(j.empty());
    parent.SetActive(true);
    // The Awake held back so far comes inside the parent's SetActive, followed by OnEnable,
    // without a frame in between.
    EXPECT_EQ(j, (std::vector<std::string>{"c.Awake", "c.OnEnable"}));
}

TEST(Scene, InstantiateCopiesTheTemplateTree) {
    std::vector<std::string> j; // outlives the scene, whose teardown still reports hooks
    TestWorld w;
    auto tmpl = std::make_unique<GameObject>("cell");
    tmpl->localScale = {2, 2, 2};
    tmpl->AddChild(std::make_unique<GameObject>("Sprite"));
    auto& t = w.scene->AddTemplate(std::move(tmpl));
    AddRecorder(t, j, "tmpl");
    w.Frames(1);
    EXPECT_TRUE(j.empty()); // templates are out of the scene
    auto& copy = w.scene->Instantiate(t);
    EXPECT_EQ(copy.localScale, (Vec3{2, 2, 2}));
    ASSERT_NE(copy.FindChild("Sprite"), nullptr);
    // The copy took over the journal pointer and the tag, so it reports under the template's name.
    // Its hooks ran inside Instantiate, as no frame has passed since.
    EXPECT_EQ(j, (std::vector<std::string>{"tmpl.Awake", "tmpl.OnEnable"}));
    // The copy and its Sprite; the template's own two objects aren't counted.
    EXPECT_EQ(w.scene->ObjectCount(), 2u);
}

TEST(Scene, BackgroundStopsGameTimeAndLongFramesAreClamped) {
    TestWorld w;
    w.Frames(1, 5.0f);
    // A frame of 5 seconds counts as the longest allowed one.
    EXPECT_FLOAT_EQ(w.scene->Time().deltaTime, Scene::kMaxFrameTime);
    w.scene->SetInBackground(true);
    w.Frames(1, 0.1f);
    // In the background game time stands still while real time goes on, so code that must keep
    // running there has to go by realDeltaTime.
    EXPECT_EQ(w.scene->Time().deltaTime, 0.0f);
    EXPECT_FLOAT_EQ(w.scene->Time().realDeltaTime, 0.1f);
}

// A class others extend, one that extends it, and one that extends that.
struct Shape : ComponentBase<Shape> {};
struct Square : ComponentOf<Square, Shape> {
    static constexpr const char* kTypeName = "Square";
};
struct Tile : ComponentOf<Tile, Square> {
    static constexpr const char* kTypeName = "Tile";
};

TEST(Scene, GetComponentFindsTheFirstOfAClassOrOfOneThatExtendsIt) {
    TestWorld w;
    GameObject& o = w.scene->CreateObject("o");
    auto& rect = o.AddComponent<UIRect>();
    auto& tile = o.AddComponent<Tile>();
    auto& square = o.AddComponent<Square>();
    EXPECT_EQ(o.GetComponent<Shape>(), &tile);
    // The order in which components were added decides, not the closest class: the Tile came
    // before the Square, so it answers for Square and Shape as well.
    EXPECT_EQ(o.GetComponent<Square>(), &tile);
    EXPECT_EQ(o.GetComponent<Tile>(), &tile);
    EXPECT_EQ(o.GetComponent<UIRect>(), &rect);
    EXPECT_EQ(o.GetComponent<Component>(), &rect);
    EXPECT_EQ(o.GetComponent<Camera>(), nullptr);
    // As goes from a class to those it extends, not the other way: a Square is a Shape but no
    // Tile.
    EXPECT_EQ(square.As<Tile>(), nullptr);
    EXPECT_EQ(square.As<Shape>(), &square);
    // A copy is of the same class.
    GameObject& copy = w.scene->Instantiate(o);
    EXPECT_NE(copy.GetComponent<Tile>(), nullptr);
    // Components keep their order in a copy, so index 2 is the copied Square, after the UIRect and
    // the Tile. Had it been copied as some other class, this cast could tell.
    EXPECT_EQ(copy.Components()[2]->As<Tile>(), nullptr);
}

// The placement of a point worked out from scratch, parent by parent.
Vec3 PlacedFromScratch(const GameObject& o, Vec3 p) {
    // Scale first, then the turn, then the origin, and the result goes up as a point in the
    // parent's frame. Without a turn, an origin of (1, 2, 0) and a scale of (0.5, 1, 1) take the
    // point (4, 3, 0) to (3, 5, 0).
    Vec3 q = o.LocalOrigin() + o.localRotation.Rotate(Scale(o.localScale, p));
    return o.Parent() ? PlacedFromScratch(*o.Parent(), q) : q;
}

TEST(Scene, CachedWorldFramesFollowEveryChange) {
    TestWorld w;
    GameObject& root = w.scene->CreateObject("root");
    auto& rootRect = root.AddComponent<UIRect>();
    GameObject& middle = w.scene->CreateObject("middle", &root);
    GameObject& leaf = w.scene->CreateObject("leaf", &middle);
    auto& leafRect = leaf.AddComponent<UIRect>();
    GameObject& elsewhere = w.scene->CreateObject("elsewhere");
    elsewhere.localPosition = {100, 0, 0};
    // The changes add up: each one is applied to what the earlier ones left. Their order matters,
    // as the move of the new parent says something about the leaf only once middle hangs under it.
    struct Change {
        const char* name;
        std::function<void()> apply;
    } changes[] = {
        {"leaf moves",
         [&] {
             leafRect.anchoredPosition = {5, 7};
         }},
        {"leaf turns", [&] { leaf.localRotation = Quat::Euler(0, 0, 30); }},
        {"leaf grows",
         [&] {
             leaf.localScale = {2, 3, 1};
         }},
        {"middle moves",
         [&] {
             middle.localPosition = {1, 2, 0};
         }},
        {"middle shrinks to nothing",
         [&] {
             middle.localScale = {0, 1, 1};
         }},
        {"middle back",
         [&] {
             middle.localScale = {0.5f, 1, 1};
         }},
        {"root turns", [&] { root.localRotation = Quat::Euler(0, 180, 10); }},
        {"root's rectangle changes its anchor frame",
         [&] {
             rootRect.size = {300, 200};
         }},
        {"leaf's anchor",
         [&] {
             leafRect.anchor = {0, 1};
         }},
        {"middle gets a rectangle",
         [&] {
             middle.AddComponent<UIRect>().pivot = {0, 0};
         }},
        {"middle moves under another parent", [&] { middle.SetParent(&elsewhere); }},
        {"the new parent moves",
         [&] {
             elsewhere.localPosition = {-3, 4, 0};
         }},
    };
    const Vec3 point{1.5f, -2, 0};
    // The result is dropped; the call is there to fill the cache. Without it the first change
    // would meet an empty cache and could not show a stale one.
    leaf.TransformPoint(point); // cached from here on
    for (const Change& c : changes) {
        c.apply();
        Vec3 expected = PlacedFromScratch(leaf, point);
        Vec3 got = leaf.TransformPoint(point);
        EXPECT_NEAR(got.x, expected.x, 1e-3) << c.name;
        EXPECT_NEAR(got.y, expected.y, 1e-3) << c.name;
        EXPECT_NEAR(got.z, expected.z, 1e-3) << c.name;
        Vec3 back = leaf.InverseTransformPoint(got);
        // While middle has an x scale of 0, each x lands on the same place and can't be worked
        // back. That one row skips the comparison of the way back, but its way forward is checked
        // above.
        if (leaf.Parent()->localScale.x != 0) {
            EXPECT_NEAR(back.x, point.x, 1e-3) << c.name;
            EXPECT_NEAR(back.y, point.y, 1e-3) << c.name;
        }
    }
}

// ---- Routines ----------------------------------------------------------------------------

struct Stepper : ComponentOf<Stepper> {
    static constexpr const char* kTypeName = "Stepper";
    std::vector<std::string> steps;
    // Runs n steps and an ending, one frame apart. Count(2) started after frame 1 gives step0@1,
    // step1@2 and end@3.
    Routine Count(int n) {
        for (int i = 0; i < n; ++i) {
            steps.push_back("step" + std::to_string(i) + "@" + std::to_string(Time().frameCount));
            co_await NextFrame();
        }
        steps.push_back("end@" + std::to_string(Time().frameCount));
    }
    Routine WaitEnd() {
        steps.push_back("before@" + std::to_string(Time().frameCount));
        co_await EndOfFrame();
        steps.push_back("endOfFrame@" + std::to_string(Time().frameCount));
    }
};

TEST(Routines, FirstStepRunsAtOnceThenOncePerFrame) {
    TestWorld w;
    auto& s = w.scene->CreateObject("s").AddComponent<Stepper>();
    w.Frames(1);
    s.StartRoutine(s.Count(2));
    // StartRoutine itself runs the routine up to its first co_await, before any further frame.
    EXPECT_EQ(s.steps, (std::vector<std::string>{"step0@1"}));
    // One frame more than the routine needs, to show that nothing follows its end.
    w.Frames(3);
    EXPECT_EQ(s.steps, (std::vector<std::string>{"step0@1", "step1@2", "end@3"}));
}

TEST(Routines, EndOfFrameResumesInTheSameFrame) {
    TestWorld w;
    auto& s = w.scene->CreateObject("s").AddComponent<Stepper>();
    w.Frames(1);
    s.StartRoutine(s.WaitEnd());
    w.Frames(1);
    // Started between frames 1 and 2, so the next end of a frame to come is that of frame 2.
    EXPECT_EQ(s.steps, (std::vector<std::string>{"before@1", "endOfFrame@2"}));
}

struct Ticker : ComponentOf<Ticker> {
    static constexpr const char* kTypeName = "Ticker";
    std::vector<std::int64_t>* ticks = nullptr;
    // Has no way out of its loop, so it ends only when something else ends it, here the loss of
    // its owner.
    Routine Tick() {
        for (;;) {
            ticks->push_back(Time().frameCount);
            co_await NextFrame();
        }
    }
};

TEST(Routines, EndWhenTheirOwnerIsDestroyed) {
    std::vector<std::int64_t> ticks;
    TestWorld w;
    auto& o = w.scene->CreateObject("s");
    auto& t = o.AddComponent<Ticker>();
    t.ticks = &ticks;
    w.Frames(1);
    t.StartRoutine(t.Tick());
    w.Frames(1);
    w.scene->Destroy(o); // destroyed at the end of frame 3, after its routine ran in it
    w.Frames(3);
    // Three frames follow the Destroy. The routine still ticks in the first of them, and 4 and 5
    // are missing.
    EXPECT_EQ(ticks, (std::vector<std::int64_t>{1, 2, 3}));
}

// ---- Awaiting time, animations and tweens ----

/// Notes what its routines do, with the frame they do it in.
struct Waiter : ComponentOf<Waiter> {
    static constexpr const char* kTypeName = "Waiter";
    std::vector<std::string> log;
    std::vector<std::string>* journal = &log; // or one that outlives the waiter
    std::function<void(Waiter&)> onUpdate;
    void Note(const std::string& what) {
        journal->push_back(what + "@" + std::to_string(Time().frameCount));
    }
    void Update() override {
        // The function is moved out before it is called, so it runs in one update only, and it may
        // set a new one for the next frame without destroying itself while it runs.
        if (auto fn = std::exchange(onUpdate, nullptr)) fn(*this);
    }
    Routine WaitSeconds(double seconds, bool realTime) {
        Note("wait");
        co_await (realTime ? RealSeconds(seconds) : Seconds(seconds));
        Note("on");
    }
    // Scales the target by the fraction of the time that has gone by and logs that fraction. The
    // text is cut after four characters, not rounded: 0.41666 is logged as 0.41.
    Routine Grow(GameObject& target, float seconds) {
        co_await Animate(target, seconds, [this](GameObject& o, float t) {
            o.localScale = {t, t, t};
            Note(std::to_string(t).substr(0, 4));
        });
        Note("on");
    }
    Routine AwaitTween(TweenBase& tween) {
        Note("wait");
        // True if the tween reached its end, false if it was killed or lost its target.
        bool completed = co_await WaitFor(tween);
        Note(completed ? "completed" : "stopped");
    }
};

TEST(RoutineWaits, SecondsGoOnInTheFrameWhoseEndReachesThem) {
    // The wait starts after frame 1, so frame 2 is the first to count. At 0.125 s a frame, 0.25 s
    // is reached by the end of frame 3; 0.3 s is not, and takes frame 4.
    struct Case {
        float step;
        double seconds;
        bool realTime, background;
        std::vector<std::string> expected;
    } cases[] = {
        {0.125f, 0.25, false, false, {"wait@1", "on@3"}}, // exactly on a frame's end
        {0.125f, 0.3, false, false, {"wait@1", "on@4"}},
        {0.1f, 0.3, false, false, {"wait@1", "on@4"}}, // three steps that sum just past it
        {0.125f, 0, false, false, {"wait@1", "on@2"}}, // at least one frame
        {0.125f, -1, false, false, {"wait@1", "on@2"}},
        {0.125f, 0.25, false, true, {"wait@1"}}, // game time stands still in the background
        {0.125f, 0.25, true, true, {"wait@1", "on@3"}},
    };
    for (const Case& c : cases) {
        TestWorld w;
        auto& waiter = w.scene->CreateObject("w").AddComponent<Waiter>();
        w.Frames(1, c.step);
        w.scene->SetInBackground(c.background);
        waiter.StartRoutine(waiter.WaitSeconds(c.seconds, c.realTime));
        // More frames than any row needs, so that a routine still waiting at the end is one that
        // doesn't go on, as in the background row.
        w.Frames(8, c.step);
        EXPECT_EQ(waiter.log, c.expected) << c.step << " " << c.seconds << " " << c.realTime;
    }
}

TEST(RoutineWaits, AnimateStepsFromItsFirstFrameAndGoesOnInTheFrameAfterTheEnd) {
    // For 0.3 s the fractions are 0.125 / 0.3 = 0.41 and 0.25 / 0.3 = 0.83; the third would pass
    // the end and is held at 1. A length of zero still gets one step, at 1.
    struct Case {
        float seconds;
        std::vector<std::string> expected;
    } cases[] = {
        // Started in an update of frame 2: that frame's time counts; the end lands exactly.
        {0.375f, {"0.33@2", "0.66@3", "1.00@4", "on@5"}},
        {0.3f, {"0.41@2", "0.83@3", "1.00@4", "on@5"}},
        {0.0f, {"1.00@2", "on@3"}},
    };
    for (const Case& c : cases) {
        TestWorld w;
        GameObject& tile = w.scene->CreateObject("tile");
        auto& waiter = w.scene->CreateObject("w").AddComponent<Waiter>();
        w.Frames(1, 0.125f);
        // Started from an update, so the routine begins inside frame 2. Started between frames, it
        // would take its first step at once and log it under frame 1.
        waiter.onUpdate = [&](Waiter& self) { self.StartRoutine(self.Grow(tile, c.seconds)); };
        w.Frames(6, 0.125f);
        EXPECT_EQ(waiter.log, c.expected) << c.seconds;
        EXPECT_EQ(tile.localScale, (Vec3{1, 1, 1}));
    }
}

TEST(RoutineWaits, AnimateTakesTheSameFramesAtEveryFrameRate) {
    // Played rounds are proved by replaying them, so a tile that arrived a frame sooner or
    // later would change what a tap finds. Where the steps sum to the length only in exact
    // arithmetic (0.5 s at 120 Hz, 0.2 s at 50 Hz, 0.5 s at 24 Hz) an animation takes one
    // frame more than a tween of the same length counts.
    struct Case {
        float step, seconds;
        int steps;
    } cases[] = {
        {1.0f / 30, 0.5f, 15},  {1.0f / 30, 0.2f, 6},  {1.0f / 60, 0.5f, 30},
        {1.0f / 120, 0.5f, 61}, {1.0f / 50, 0.2f, 11}, {1.0f / 24, 0.5f, 13},
        {1.0f / 144, 0.2f, 29}, {0.125f, 0.375f, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << ", " << c.seconds << " s");
        TestWorld w;
        GameObject& tile = w.scene->CreateObject("tile");
        auto& waiter = w.scene->CreateObject("w").AddComponent<Waiter>();
        std::int64_t lastStep = -1, on = -1;
        int steps = 0;
        w.Frames(1, c.step);
        waiter.onUpdate = [&](Waiter& self) {
            // The lambda captures nothing and gets all it needs as parameters. A coroutine keeps
            // its parameters, but captures live in the lambda object, a temporary that is gone
            // after this statement, while the routine goes on for many frames.
            self.StartRoutine([](Waiter& me, GameObject& target, float seconds, int& count,
                                 std::int64_t& last, std::int64_t& after) -> Routine {
                co_await Animate(target, seconds, [&](GameObject&, float t) {
                    ++count;
                    // Comparing floats exactly works because the last step is given exactly 1, not
                    // a sum that comes close to it.
                    if (t == 1) last = me.Time().frameCount;
                });
                after = me.Time().frameCount;
            }(self, tile, c.seconds, steps, lastStep, on));
        };
        // The routine goes on in frame steps + 2 and the run lasts to frame steps + 4, so two
        // spare frames would show a step too many.
        w.Frames(c.steps + 3, c.step);
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(lastStep, 2 + c.steps - 1) << "a step a frame from the one it started in (2)";
        EXPECT_EQ(on, lastStep + 1);
    }
}

TEST(RoutineWaits, AnimateEndsTheRoutineWhenItsTargetOrOwnerGoes) {
    for (bool targetGoes : {true, false}) {
        TestWorld w;
        GameObject& tile = w.scene->CreateObject("tile");
        GameObject& owner = w.scene->CreateObject("w");
        auto& waiter = owner.AddComponent<Waiter>();
        std::vector<std::string> log;
        // The waiter's own log goes with its owner in one of the two runs, so the notes are kept
        // in a list outside it.
        waiter.journal = &log;
        w.Frames(1, 0.125f);
        waiter.StartRoutine(waiter.Grow(tile, 1));
        w.scene->Destroy(targetGoes ? tile : owner); // gone at the end of frame 2
        w.Frames(12, 0.125f); // neither the steps nor the rest of the routine run on
        // Left alone, the animation would reach 1 in frame 8 and log its end in frame 9, well
        // within the frames run here.
        EXPECT_EQ(log, (std::vector<std::string>{"0.12@1", "0.25@2"})) << targetGoes;
    }
}

struct Stopper : ComponentOf<Stopper> {
    static constexpr const char* kTypeName = "Stopper";
    int steps = 0;
    bool after = false;
    Routine Run(GameObject& target) {
        co_await Animate(target, 1.0f, [this](GameObject&, float) {
            // Stops the routine from within its own step, while Animate is still in the middle of
            // calling it. Neither a third step nor the line after the wait may run.
            if (++steps == 2) StopAllRoutines();
        });
        after = true;
    }
};

TEST(RoutineWaits, AStepThatStopsItsOwnRoutineEndsIt) {
    TestWorld w;
    GameObject& tile = w.scene->CreateObject("tile");
    auto& waiter = w.scene->CreateObject("w").AddComponent<Waiter>();
    auto& stopper = waiter.Owner().AddComponent<Stopper>();
    w.Frames(1);
    stopper.StartRoutine(stopper.Run(tile));
    w.Frames(5);
    EXPECT_EQ(stopper.steps, 2);
    EXPECT_FALSE(stopper.after);
}

TEST(RoutineWaits, WaitForATweenGoesOnAfterTheTweensOfTheFrameItStops) {
    // Killed after frame 2, the tween lets its waiter go on in frame 3. A destroyed target is
    // still there during frame 3, so that wait ends only in frame 4.
    struct Case {
        const char* name;
        std::function<void(TestWorld&, TweenHandle&)> between; // after frame 2
        std::vector<std::string> expected;
    } cases[] = {
        {"completes", [](TestWorld&, TweenHandle&) {}, {"wait@1", "completed@4"}},
        {"killed", [](TestWorld&, TweenHandle& h) { h.Kill(); }, {"wait@1", "stopped@3"}},
        {"target gone",
         // The target goes after the end-of-frame phase of frame 3.
         [](TestWorld& w, TweenHandle&) { w.scene->Destroy(*w.scene->Find("target")); },
         {"wait@1", "stopped@4"}},
    };
    for (const Case& c : cases) {
        TestWorld w;
        GameObject& target = w.scene->CreateObject("target");
        auto& waiter = w.scene->CreateObject("w").AddComponent<Waiter>();
        w.Frames(1, 0.125f);
        // Begins in frame 2, halfway in frame 3, at its end in frame 4.
        auto& move = w.scene->GetTweens().Move(target, Vec3{4, 0, 0}, 0.25f);
        // The kill goes through a handle, as the plain reference is good only while the tween
        // lives.
        TweenHandle handle(move);
        waiter.StartRoutine(waiter.AwaitTween(move));
        w.Frames(1, 0.125f);
        c.between(w, handle);
        w.Frames(1, 0.125f);
        // Only this row stops at frame 4 to look at the target, which by then is gone in the row
        // that destroys it.
        if (c.expected.back() == "completed@4") {
            w.Frames(1, 0.125f);
            EXPECT_EQ(target.localPosition.x, 4); // written in the tween phase, before it
        }
        w.Frames(3, 0.125f);
        EXPECT_EQ(waiter.log, c.expected) << c.name;
    }
}

TEST(RoutineWaits, WaitForATweenThatHasStoppedGoesOnAtOnce) {
    TestWorld w;
    GameObject& target = w.scene->CreateObject("target");
    auto& waiter = w.scene->CreateObject("w").AddComponent<Waiter>();
    w.Frames(1);
    // A tween lives while it plays; awaited while a reference to it is still good: at once.
    auto& killed = w.scene->GetTweens().Move(target, Vec3{4, 0, 0}, 1);
    TweenHandle(killed).Kill();
    waiter.StartRoutine(waiter.AwaitTween(killed));
    auto& move = w.scene->GetTweens().Move(target, Vec3{4, 0, 0}, 0);
    // The wait starts inside the tween's own completion callback, while the tween still exists. It
    // has reached its end by then, so wait and completed fall in the same frame 2.
    move.OnComplete([&] { waiter.StartRoutine(waiter.AwaitTween(move)); });
    w.Frames(1);
    EXPECT_EQ(waiter.log,
              (std::vector<std::string>{"wait@1", "stopped@1", "wait@2", "completed@2"}));
}

TEST(Random, SameSeedSameNumbersAndRangesStayInBounds) {
    // The two generators stay in step only while both are drawn from equally often, so each draw
    // from a is matched by one from b.
    Random a(42), b(42);
    for (int i = 0; i < 1000; ++i) {
        int x = a.Range(0, 5);
        EXPECT_EQ(x, b.Range(0, 5));
        EXPECT_GE(x, 0);
        EXPECT_LE(x, 5);
    }
    EXPECT_EQ(a.Range(3, 3), 3);
    // A range of one value at the very bottom of int, where careless arithmetic on the bounds
    // would overflow.
    EXPECT_EQ(a.Range(INT32_MIN, INT32_MIN), INT32_MIN);
    // Every value of a small range comes up about equally often.
    int counts[3] = {};
    // Both bounds belong to the range, so 0 to 2 has three values and each is due about 10000
    // times. The spread by chance is about 82, so 400 leaves ample room, and the fixed seed makes
    // every run the same.
    for (int i = 0; i < 30000; ++i)
        counts[a.Range(0, 2)]++;
    for (int c : counts)
        EXPECT_NEAR(c, 10000, 400);
}

} // namespace
} // namespace td::test
