/*
 * Checks how a raised event reaches its listeners: last registered first, within a listener the
 * matching entries last first, and within an entry the slots in a fixed order. The tests log tags
 * into calls and compare the whole sequence. Listeners get their entries before the world loads,
 * which registers the active ones; enabling, disabling or destroying them later changes the
 * event's list, even in the middle of a raise, and the harder tests pin down what the walk does
 * then.
 */
#include "events/GameEvent.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>

namespace td::test {
namespace {

struct EventsTest : ::testing::Test {
    // Declared before the world: the scene's teardown deregisters from them.
    GameEvent event, other;
    std::vector<std::string> calls;
    TestWorld w;

    GameEventListener& Listener(const std::string& name, GameObject* parent = nullptr) {
        auto& l = w.scene->CreateObject(name, parent).AddComponent<GameEventListener>();
        return l;
    }
    // Adds an entry that logs tag through its plain response. It returns the entry inside the
    // listener, not a copy, so tests can add further targets, which run after the logging one.
    EventAndResponse& Entry(GameEventListener& l, GameEvent& e, const std::string& tag) {
        l.eventAndResponses.emplace_back();
        auto& entry = l.eventAndResponses.back();
        entry.gameEvent = &e;
        entry.response.AddTarget([this, tag] { calls.push_back(tag); });
        return entry;
    }
};

TEST_F(EventsTest, ListenersRunLastRegisteredFirst) {
    auto& a = Listener("a");
    Entry(a, event, "A");
    auto& b = Listener("b");
    Entry(b, event, "B");
    w.Load();
    event.Raise();
    EXPECT_EQ(calls, (std::vector<std::string>{"B", "A"}));
}

// The middle entry belongs to the other event, so it is passed over between the two that match.
TEST_F(EventsTest, MatchingEntriesRunLastFirstAndOthersAreLeftAlone) {
    auto& a = Listener("a");
    Entry(a, event, "entry0");
    Entry(a, other, "entry1");
    Entry(a, event, "entry2");
    w.Load();
    event.Raise();
    EXPECT_EQ(calls, (std::vector<std::string>{"entry2", "entry0"}));
    EXPECT_EQ(event.Listeners().size(), 1u); // registered once despite two entries
}

// The outer raise logs plain and int 7, and its int target then starts the inner raise, which logs
// plain, int 8 and boolint true 8 in full. Back in the outer one the boolint slot still sees 7,
// with false because an int payload sets no bool.
TEST_F(EventsTest, SlotsRunInOrderAndEachReadsThePayloadOfItsOwnRaise) {
    auto& a = Listener("a");
    auto& entry = Entry(a, event, "plain");
    bool nested = false;
    entry.responseForSentInt.AddTarget([&](std::int32_t v) {
        calls.push_back("int " + std::to_string(v));
        // Without the flag the inner raise would reach this target and raise again without end.
        if (!nested) {
            nested = true;
            event.Raise(EventPayload::BoolInt(true, 8)); // the outer raise's later slots keep 7
        }
    });
    entry.responseForSentBoolInt.AddTarget([&](bool b, std::int32_t v) {
        calls.push_back(std::string("boolint ") + (b ? "true " : "false ") + std::to_string(v));
    });
    w.Load();
    event.Raise(EventPayload::Int(7));
    EXPECT_EQ(calls, (std::vector<std::string>{"plain", "int 7", "plain", "int 8", "boolint true 8",
                                               "boolint false 7"}));
}

TEST_F(EventsTest, ARaiseWithoutAPayloadSendsTheStoredOne) {
    auto& a = Listener("a");
    a.eventAndResponses.emplace_back();
    a.eventAndResponses.back().gameEvent = &event;
    a.eventAndResponses.back().responseForSentStringDouble.AddTarget(
        [&](std::string s, double d) { calls.push_back(s + " " + std::to_string(d)); });
    w.Load();
    // These fields belong to the event itself. Raising twice shows that sending does not use them
    // up; to_string prints six decimals, hence 1.500000.
    event.sentString = "stored";
    event.sentDouble = 1.5;
    event.Raise();
    event.Raise();
    EXPECT_EQ(calls, (std::vector<std::string>{"stored 1.500000", "stored 1.500000"}));
}

TEST_F(EventsTest, AListenerActivatedDuringARaiseWaitsForTheNextOne) {
    auto& late = Listener("late");
    Entry(late, event, "late");
    // Inactive before Load, so it is not registered at first. A's response adds it at the end of
    // the list, which the walk has already passed, and in the next raise it therefore runs before
    // A.
    late.Owner().SetActive(false);
    auto& a = Listener("a");
    auto& entry = Entry(a, event, "A");
    entry.response.AddTarget([&] { late.Owner().SetActive(true); });
    w.Load();
    event.Raise();
    EXPECT_EQ(calls, (std::vector<std::string>{"A"}));
    calls.clear();
    event.Raise();
    EXPECT_EQ(calls, (std::vector<std::string>{"late", "A"}));
}

TEST_F(EventsTest, ListenersLeavingDuringARaiseDoNotDisturbTheWalk) {
    auto& a = Listener("a");
    Entry(a, event, "A");
    auto& b = Listener("b");
    Entry(b, event, "B");
    auto& c = Listener("c");
    auto& entry = Entry(c, event, "C");
    // C deregisters itself and B, which the walk has not reached yet.
    entry.response.AddTarget([&] {
        // Two listeners leave while the walk stands at C, so it must skip B and still find A in
        // the shortened list.
        c.SetEnabled(false);
        b.SetEnabled(false);
    });
    w.Load();
    event.Raise();
    EXPECT_EQ(calls, (std::vector<std::string>{"C", "A"}));
    EXPECT_EQ(event.Listeners().size(), 1u);
}

// Four tiny listeners a, b, c, d registered in that order (so a raise runs d, c, b, a); c
// changes the list while the raise is at it.
struct ChangingListenersTest : EventsTest {
    std::map<std::string, GameEventListener*> listeners;
    // What c does the next time it runs; used once, then empty again.
    std::function<void()> atC;

    void SetUp() override {
        for (const char* name : {"a", "b", "c", "d"}) {
            auto& l = Listener(name);
            auto& entry = Entry(l, event, name);
            if (std::string(name) == "c")
                entry.response.AddTarget([this] {
                    // Empties atC before running the action, so a raise from inside does not
                    // repeat it. The running function lives in act, which also lets it assign a
                    // new atC without destroying itself.
                    if (auto act = std::exchange(atC, nullptr)) act();
                });
            listeners[name] = &l;
        }
        w.Load();
    }
    void Off(const char* name) { listeners[name]->SetEnabled(false); }
    void On(const char* name) { listeners[name]->SetEnabled(true); }
    // Drops earlier calls first, so the result holds this raise and those nested in it.
    std::vector<std::string> Raised() {
        calls.clear();
        event.Raise();
        return calls;
    }
    using Calls = std::vector<std::string>;
};

TEST_F(ChangingListenersTest, EveryListenerStillListedRunsOnceWhateverChangesDuringARaise) {
    struct Case {
        const char* what;
        std::function<void(ChangingListenersTest&)> atC;
        // The calls in the raise that makes the change, then in the one after it, when atC is
        // already spent.
        Calls during, next;
    } cases[] = {
        {"c removes b, not reached yet",
         [](auto& t) { t.Off("b"); },
         {"d", "c", "a"},
         {"d", "c", "a"}},
        {"c removes d, already run",
         [](auto& t) { t.Off("d"); },
         {"d", "c", "b", "a"},
         {"c", "b", "a"}},
        {"c removes itself", [](auto& t) { t.Off("c"); }, {"d", "c", "b", "a"}, {"d", "b", "a"}},
        {"c removes everyone",
         [](auto& t) {
             for (auto* n : {"a", "b", "c", "d"})
                 t.Off(n);
         },
         {"d", "c"},
         {}},
        {"c removes b and brings it back: it waits for the next raise",
         [](auto& t) {
             t.Off("b");
             // Coming back puts b at the end of the list, a, c, d, b, so the next raise starts
             // with b.
             t.On("b");
         },
         {"d", "c", "a"},
         {"b", "d", "c", "a"}},
        {"c removes b, a and d and brings d back",
         [](auto& t) {
             t.Off("b");
             t.Off("a");
             t.Off("d");
             // Only c is listed when d returns, which gives c, d. Having already run in this
             // raise, d must not run again.
             t.On("d");
         },
         {"d", "c"},
         {"d", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Turning all four off and then on in this order restores the list a, b, c, d, which the
        // previous case may have left reordered or empty.
        for (auto* name : {"a", "b", "c", "d"})
            Off(name);
        for (auto* name : {"a", "b", "c", "d"})
            On(name);
        atC = [this, &c] { c.atC(*this); };
        EXPECT_EQ(Raised(), c.during);
        EXPECT_EQ(Raised(), c.next);
        EXPECT_EQ(event.Listeners().size(), c.next.size());
    }
}

TEST_F(ChangingListenersTest, AnInnerRaiseLeavesTheOuterWalkItsPlace) {
    // c raises the event again; in the inner raise c removes b. The outer walk, back at c,
    // must go on to a, not run c again.
    atC = [this] {
        // The inner raise logs d, c and a, with b gone. The outer one then has just a left, so a
        // appears twice in a row.
        atC = [this] { Off("b"); };
        event.Raise();
    };
    EXPECT_EQ(Raised(), (Calls{"d", "c", "d", "c", "a", "a"}));
    EXPECT_EQ(Raised(), (Calls{"d", "c", "a"}));
}

TEST_F(EventsTest, ReentrantRaiseRunsToTheEndFirst) {
    auto& a = Listener("a");
    // Entry has already added the logging target, so outer is logged before the other event is
    // raised.
    Entry(a, event, "outer").response.AddTarget([&] { other.Raise(); });
    Entry(a, other, "inner");
    w.Load();
    event.Raise();
    EXPECT_EQ(calls, (std::vector<std::string>{"outer", "inner"}));
}

TEST_F(EventsTest, DestroyedListenersAreDeregistered) {
    auto& a = Listener("a");
    Entry(a, event, "A");
    // Lets the listener register first; otherwise the empty list checked below would prove
    // nothing.
    w.Frames(1);
    w.scene->Destroy(a.Owner());
    w.Frames(1);
    EXPECT_TRUE(event.Listeners().empty());
    event.Raise(); // nothing left to call
    EXPECT_TRUE(calls.empty());
}

} // namespace
} // namespace td::test
