/*
 * Pins down in which frame and order the scene applies hooks, destruction, activation, templates,
 * game time and routines. Recorder components append each hook to a journal that is compared as a
 * whole list, so an extra or misplaced hook fails just like a missing one. Stepper and Ticker do
 * the same for routines by noting the frame count whenever they resume. The last test checks
 * seeded random numbers and needs no scene.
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
    // Dereferences journal unchecked, so the pointer has to be set before the first hook runs.
    void Note(const std::string& hook) { journal->push_back(tag + "." + hook); }
    void Awake() override { Note("Awake"); }
    void Start() override { Note("Start"); }
    void Update() override { Note("Update"); }
    void OnEnable() override { Note("OnEnable"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
};

// The journal is set only after AddComponent returns. The callers therefore add it where hooks
// have not begun: before loading, on an inactive object or on a template.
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
    // Runs Awake and OnEnable for one object before turning to the next, and leaves Start to the
    // first frame.
    w.Load();
    EXPECT_EQ(j, (std::vector<std::string>{"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable"}));
    j.clear();
    // Both Starts come before the first Update, and the second frame brings no further Start.
    w.Frames(2);
    EXPECT_EQ(j, (std::vector<std::string>{"a.Start", "b.Start", "a.Update", "b.Update", "a.Update",
                                           "b.Update"}));
    j.clear();
    // Disabling is reported at once, while Destroy waits for the end of the next frame. Being
    // disabled already, b gets neither an Update nor a second OnDisable before its OnDestroy.
    b.SetActive(false);
    w.scene->Destroy(b);
    EXPECT_EQ(j, (std::vector<std::string>{"b.OnDisable"}));
    w.Frames(1);
    EXPECT_EQ(j, (std::vector<std::string>{"b.OnDisable", "a.Update", "b.OnDestroy"}));
}

TEST(Scene, DestroyedObjectsReadAsGoneAfterTheFrame) {
    TestWorld w;
    auto& parent = w.scene->CreateObject("p");
    auto& child = w.scene->CreateObject("c", &parent);
    Weak<GameObject> weakParent(&parent), weakChild(&child);
    w.Frames(1);
    EXPECT_EQ(w.scene->ObjectCount(), 2u);
    // Only the parent is named; its child has to go with it.
    w.scene->Destroy(parent);
    EXPECT_TRUE(weakChild); // deferred to the end of the frame
    w.Frames(1);
    EXPECT_FALSE(weakParent);
    EXPECT_FALSE(weakChild);
    EXPECT_EQ(w.scene->ObjectCount(), 0u);
}

TEST(Scene, ActivationFollowsParents) {
    std::vector<std::string> j; // outlives the scene, whose teardown still reports hooks
    TestWorld w;
    auto& parent = w.scene->CreateObject("p");
    auto& child = w.scene->CreateObject("c", &parent);
    child.SetActive(false);
    AddRecorder(child, j, "c");
    w.Frames(1);
    EXPECT_TRUE(j.empty()); // never active, never awoken
    // Now the child's own flag is on but its parent is off, and being active takes both.
    parent.SetActive(false);
    child.SetActive(true);
    EXPECT_FALSE(child.ActiveInHierarchy());
    EXPECT_TRUE(j.empty());
    // Awake and OnEnable run inside this call, with no frame in between.
    parent.SetActive(true);
    EXPECT_EQ(j, (std::vector<std::string>{"c.Awake", "c.OnEnable"}));
}

TEST(Scene, InstantiateCopiesTheTemplateTree) {
    std::vector<std::string> j; // outlives the scene, whose teardown still reports hooks
    TestWorld w;
    auto tmpl = std::make_unique<GameObject>("cell");
    tmpl->localScale = {2, 2, 2};
    tmpl->AddChild(std::make_unique<GameObject>("Sprite"));
    auto& t = w.scene->AddTemplate(std::move(tmpl));
    // The copy takes over the tag and the journal pointer, which is why its hooks appear under
    // "tmpl" below.
    AddRecorder(t, j, "tmpl");
    w.Frames(1);
    EXPECT_TRUE(j.empty()); // templates are out of the scene
    auto& copy = w.scene->Instantiate(t);
    EXPECT_EQ(copy.localScale, (Vec3{2, 2, 2}));
    ASSERT_NE(copy.FindChild("Sprite"), nullptr);
    EXPECT_EQ(j, (std::vector<std::string>{"tmpl.Awake", "tmpl.OnEnable"}));
    // The copy and its Sprite child; the template is not counted.
    EXPECT_EQ(w.scene->ObjectCount(), 2u);
}

TEST(Scene, BackgroundStopsGameTimeAndLongFramesAreClamped) {
    TestWorld w;
    w.Frames(1, 5.0f);
    EXPECT_FLOAT_EQ(w.scene->Time().deltaTime, Scene::kMaxFrameTime);
    w.scene->SetInBackground(true);
    w.Frames(1, 0.1f);
    // Compared exactly, since game time must not creep forward in the background while real time
    // still counts the 0.1 s.
    EXPECT_EQ(w.scene->Time().deltaTime, 0.0f);
    EXPECT_FLOAT_EQ(w.scene->Time().realDeltaTime, 0.1f);
}

// ---- Routines ----------------------------------------------------------------------------

struct Stepper : ComponentOf<Stepper> {
    static constexpr const char* kTypeName = "Stepper";
    std::vector<std::string> steps;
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
    // Runs up to the first co_await before returning, hence a step in frame 1. The second step
    // falls in frame 2 and the line after the loop in frame 3; frame 4 adds nothing.
    s.StartRoutine(s.Count(2));
    EXPECT_EQ(s.steps, (std::vector<std::string>{"step0@1"}));
    w.Frames(3);
    EXPECT_EQ(s.steps, (std::vector<std::string>{"step0@1", "step1@2", "end@3"}));
}

TEST(Routines, EndOfFrameResumesInTheSameFrame) {
    TestWorld w;
    auto& s = w.scene->CreateObject("s").AddComponent<Stepper>();
    w.Frames(1);
    // Frame 1 is already over at this call, so the next end of a frame is that of frame 2.
    s.StartRoutine(s.WaitEnd());
    w.Frames(1);
    EXPECT_EQ(s.steps, (std::vector<std::string>{"before@1", "endOfFrame@2"}));
}

struct Ticker : ComponentOf<Ticker> {
    static constexpr const char* kTypeName = "Ticker";
    // Points to a vector outside the component, so the ticks can still be read once the owner is
    // gone.
    std::vector<std::int64_t>* ticks = nullptr;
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
    EXPECT_EQ(ticks, (std::vector<std::int64_t>{1, 2, 3}));
}

TEST(Random, SameSeedSameNumbersAndRangesStayInBounds) {
    Random a(42), b(42);
    for (int i = 0; i < 1000; ++i) {
        int x = a.Range(0, 5);
        EXPECT_EQ(x, b.Range(0, 5));
        EXPECT_GE(x, 0);
        EXPECT_LE(x, 5);
    }
    // Both ends belong to the range, so equal ends leave a single value, even at the lowest int.
    EXPECT_EQ(a.Range(3, 3), 3);
    EXPECT_EQ(a.Range(INT32_MIN, INT32_MIN), INT32_MIN);
    // Every value of a small range comes up about equally often.
    int counts[3] = {};
    // Each value is expected 10000 times with a standard deviation of about 82, so 400 leaves
    // nearly five of them. The fixed seed makes the counts repeatable.
    for (int i = 0; i < 30000; ++i)
        counts[a.Range(0, 2)]++;
    for (int c : counts)
        EXPECT_NEAR(c, 10000, 400);
}

} // namespace
} // namespace td::test
