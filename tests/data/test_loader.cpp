/*
 * Tests the reading of designer data and scenes from JSON: what good data builds, how a built
 * scene is copied, and which message bad data gives, down to the place in the file. LoaderTest
 * writes a small valid folder and registers Probe, a component with a field of each kind. A test
 * then replaces one or more files, loads the game data first and the scene second, as scene fields
 * refer to assets, and compares the result or the errors. Table tests start each case from fresh
 * files or a fresh scene and data, so that no case sees what an earlier one left.
 */
#include "app/common/GameApp.h"
#include "board/GameSettings.h"
#include "events/GameEvent.h"
#include "support/Places.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace td::test {
namespace {

namespace fs = std::filesystem;

/// A component with one field of each kind the loader must handle.
struct Probe : ComponentOf<Probe> {
    // The name a scene file gives as \"type\" and a binding as \"component\".
    static constexpr const char* kTypeName = "Probe";
    std::int32_t count = 0;
    float speed = 0;
    std::string label;
    Color32 tint;
    // References to scene objects and their components are weak, while assets such as settings and
    // events below are plain pointers to what the GameData holds. So the data must outlive the
    // scene.
    Weak<GameObject> other;
    Weak<UIText> text;
    GameSettings* settings = nullptr;
    std::vector<GameEvent*> events;
    CellType type = CellType::BLUE;
    Binding<> onPoke;
    // Names a group and variation that SetUp writes to sounds.json, so the default is valid there.
    SoundCue sound{"Effects", "lose"};
    // Collects the calls in the order they arrive, so a test can check both which operations ran
    // and in what order.
    std::vector<std::string> heard;
    void Hear() { heard.push_back("hear"); }
    void HearInt(std::int32_t v) { heard.push_back("int " + std::to_string(v)); }
    void HearText(std::string s) { heard.push_back("text " + s); }
};

/// Writes a small data folder and loads it.
struct LoaderTest : ::testing::Test {
    // The test's name is part of the folder's, so tests run side by side in separate processes do
    // not remove each other's files. gtest has already set the current test when it constructs the
    // fixture.
    fs::path dir =
        fs::temp_directory_path() /
        ("tiledrift-loader-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TestWorld w;
    TypeRegistry registry;
    GameData data;

    // Table tests call this again between cases to put the valid files back, so it must bear being
    // run twice on the same folder and registry. It overwrites the files it knows and removes no
    // others.
    void SetUp() override {
        fs::create_directories(dir / "sprites");
        // Just one setting is given, so a test can also see that the others keep their defaults.
        Write("settings.json", R"({"GameSettings": {"MaxRoundTime": 40}})");
        Write("events.json", R"({"Poke": {"sentInt": 4}, "Other": {}})");
        Write("sprites.json", R"({"sprites": {"tile": "sprites/tile.png"}})");
        // Loading the data succeeds with this text, so at this stage a picture must exist but is
        // not decoded. The same file stands in for a sound further down.
        Write("sprites/tile.png", "not really a png");
        Write("kinds.json",
              R"({"Blue": {"sprite": "tile", "type": "BLUE", "color": [255,128,0,255]}})");
        Write("sounds.json", R"({"buses": ["Music"], "groups": {"Effects": {"bus": "Music",
              "variations": {"lose": "sprites/tile.png"}}}})");
        RegisterGameTypes(registry);
        // The strings are the names used in scene files. An operation's parameter types come from
        // the method, which lets the loader compare them with what a binding's slot gives.
        registry.Add<Probe>()
            .Field("count", &Probe::count)
            .Field("speed", &Probe::speed)
            .Field("label", &Probe::label)
            .Field("tint", &Probe::tint)
            .Field("other", &Probe::other)
            .Field("text", &Probe::text)
            .Field("settings", &Probe::settings)
            .Field("events", &Probe::events)
            .Field("type", &Probe::type)
            .Field("onPoke", &Probe::onPoke)
            .Field("sound", &Probe::sound)
            .Operation("Hear", &Probe::Hear)
            .Operation("HearInt", &Probe::HearInt)
            .Operation("HearText", &Probe::HearText);
    }
    void TearDown() override {
        // Members are destroyed in the reverse of their order, so data would go before the scene
        // in w. Dropping the scene here lets its components, with their plain pointers to assets,
        // go first.
        w.scene.reset();
        fs::remove_all(dir);
    }
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
    }
    // Returns the first error, or nothing on success. The scene is not read when the game data
    // fails, so an error in an asset file hides those of the scene.
    std::optional<std::string> Load(const std::string& scene) {
        Write("scene.json", scene);
        if (auto e = LoadGameData(registry, dir, data)) return e;
        return LoadScene(data, registry, *w.scene, dir / "scene.json");
    }
    // The path as the messages show it, with forward slashes.
    std::string Shown(const std::string& file) { return (dir / file).generic_string(); }
};

TEST_F(LoaderTest, LoadsFieldsReferencesAndBindings) {
    // One scene with each kind of reference: an object by its id, a component by the id of its
    // object, an asset by its name, and operations of the probe itself. The listener ties the
    // event Poke to HearInt.
    auto error = Load(R"({"objects": [
      {"id": "label", "components": [{"type": "UIRect"}, {"type": "UIText", "fields": {"text": "hi"}}]},
      {"id": "probe", "position": [1, 2, 0], "components": [{"type": "Probe", "fields": {
        "count": 3, "speed": 1.5, "label": "x", "tint": [1, 2, 3, 4], "other": "label",
        "text": "label", "settings": "GameSettings", "events": ["Poke", "Other"], "type": "PINK",
        "onPoke": [{"object": "probe", "component": "Probe", "operation": "Hear"},
                   {"object": "probe", "component": "Probe", "operation": "HearText", "args": ["page"]}]
      }}]},
      {"id": "listener", "components": [{"type": "GameEventListener", "fields": {"eventAndResponses": [
        {"name": "poke", "event": "Poke", "responseForSentInt": [
          {"object": "probe", "component": "Probe", "operation": "HearInt"}]}]}}]}
    ]})");
    ASSERT_FALSE(error) << *error;
    w.Load();
    auto* probe = w.scene->Find("probe")->GetComponent<Probe>();
    EXPECT_EQ(probe->count, 3);
    EXPECT_FLOAT_EQ(probe->speed, 1.5f);
    EXPECT_EQ(probe->tint, (Color32{1, 2, 3, 4}));
    EXPECT_EQ(probe->other.Get(), w.scene->Find("label"));
    // The field holds a UIText, so the id \"label\" was resolved to that component of the object.
    EXPECT_EQ(probe->text->text, "hi");
    EXPECT_FLOAT_EQ(probe->settings->MaxRoundTime, 40);
    EXPECT_FLOAT_EQ(probe->settings->TimeBetweenMoves, 1.5f); // absent values keep their defaults
    ASSERT_EQ(probe->events.size(), 2u);
    EXPECT_EQ(probe->events[0]->sentInt, 4);
    EXPECT_EQ(probe->type, CellType::PINK);
    EXPECT_EQ(probe->Owner().localPosition, (Vec3{1, 2, 0}));
    // Both bindings run in the order of the file. Hear takes nothing, and HearText gets the fixed
    // \"page\" from its args.
    probe->onPoke.Invoke();
    // Raised without a payload, the event sends its own sentInt, 4 from events.json, which reaches
    // HearInt through the listener.
    data.Event("Poke")->Raise();
    EXPECT_EQ(probe->heard, (std::vector<std::string>{"hear", "text page", "int 4"}));
    EXPECT_EQ(data.Find<GameCell>("Blue")->color.ToColor().g, 128.0f / 255);
}

TEST_F(LoaderTest, ACopiedSceneRefersToItselfAndHasEventsOfItsOwn) {
    // A server copies one built scene for every replay: a reference left pointing at the
    // original would be shared by replays running side by side.
    Write("kinds.json", R"({"Bonus": {"sprite": "tile", "type": "POWERUP", "trigger": "Poke"}})");
    // The template refers to itself twice, through other and through onPoke, and the probe refers
    // to the template. Each of these must lead to the copy's template and not back to the
    // original's.
    auto error = Load(R"({"templates": [
      {"id": "tile", "components": [{"type": "Probe", "fields": {"other": "tile",
        "onPoke": [{"object": "tile", "component": "Probe", "operation": "Hear"}]}}]}
    ], "objects": [
      {"id": "label", "components": [{"type": "UIRect"}, {"type": "UIText", "fields": {"text": "hi"}}]},
      {"id": "probe", "components": [{"type": "Probe", "fields": {
        "other": "tile", "text": "label", "settings": "GameSettings", "events": ["Poke"],
        "onPoke": [{"object": "probe", "component": "Probe", "operation": "HearText", "args": ["page"]}]
      }}]},
      {"id": "listener", "components": [{"type": "GameEventListener", "fields": {"eventAndResponses": [
        {"name": "poke", "event": "Poke", "responseForSentInt": [
          {"object": "probe", "component": "Probe", "operation": "HearInt"}]}]}}]}
    ]})");
    ASSERT_FALSE(error) << *error;
    // The copy of the data comes first and gets events of its own, noted in map. CopyScene then
    // uses the same map to turn references to the old events into the new ones, so the order of
    // these steps matters.
    GameData copyData = data;
    SceneCopyMap map;
    copyData.assets.CopyPerGame(registry, map);
    TestWorld copy;
    CopyScene(registry, *w.scene, *copy.scene, map);
    copy.Load();

    auto* original = w.scene->Find("probe")->GetComponent<Probe>();
    auto* probe = copy.scene->Find("probe")->GetComponent<Probe>();
    ASSERT_NE(probe, original);
    EXPECT_EQ(copy.scene->ObjectCount(), w.scene->ObjectCount());
    EXPECT_EQ(probe->text.Get(), copy.scene->Find("label")->GetComponent<UIText>());
    GameObject* tile = probe->other.Get();
    ASSERT_TRUE(tile);
    EXPECT_NE(tile, original->other.Get());
    // The map also knows where each object went, so the copy's template can be checked against the
    // original's.
    EXPECT_EQ(tile, map.Object(original->other.Get()));
    // A reference from the template to itself points to the copied template.
    EXPECT_EQ(tile->GetComponent<Probe>()->other.Get(), tile);
    // Nothing a game changes is shared; what none changes is.
    EXPECT_EQ(probe->settings, original->settings);
    ASSERT_EQ(probe->events.size(), 1u);
    // Both halves are needed: the event is the one in the copy's data, and it is not the
    // original's. Its sentInt of 4 came along.
    EXPECT_EQ(probe->events[0], copyData.Event("Poke"));
    EXPECT_NE(probe->events[0], data.Event("Poke"));
    EXPECT_EQ(probe->events[0]->sentInt, 4);
    // A tile kind raises the copy's event, not the one every copy would share.
    GameCell* bonus = copyData.Find<GameCell>("Bonus");
    EXPECT_EQ(bonus->trigger, copyData.Event("Poke"));
    EXPECT_EQ(data.Find<GameCell>("Bonus")->trigger, data.Event("Poke"));
    // A sprite does not change in play, so both data sets point to the same one.
    EXPECT_EQ(bonus->sprite, data.Find<GameCell>("Bonus")->sprite);

    probe->onPoke.Invoke();
    // The first scene has not been started with Load() here, so its own listener does not hear
    // this either, and original->heard stays empty.
    data.Event("Poke")->Raise(); // the original's event: no listener of the copy hears it
    // Raised through the tile kind, the copy's event reaches the copy's listener and adds \"int
    // 4\", the payload copied from the original.
    bonus->trigger->Raise();
    // The instance keeps the template's binding as it is, so the call lands on the template:
    // \"hear\" appears in tile's list and not in that of the new object.
    GameObject& made = copy.scene->Instantiate(*tile);
    made.GetComponent<Probe>()->onPoke.Invoke(); // the copy's template's target: the template
    EXPECT_EQ(probe->heard, (std::vector<std::string>{"text page", "int 4"}));
    EXPECT_EQ(tile->GetComponent<Probe>()->heard, (std::vector<std::string>{"hear"}));
    EXPECT_TRUE(original->heard.empty());
}

TEST_F(LoaderTest, BrokenSceneDataIsAClearError) {
    // The first case breaks off after 13 characters, so its error is at column 14. The others are
    // valid JSON, and their errors name the place as a path through the document, with array
    // entries counted from 0.
    struct Case {
        const char* scene;
        // Compared as the start of the message, so a case may leave out the end of it.
        std::string expected; // after "<folder>/scene.json"
    } cases[] = {
        {R"({"objects": [)", ":1:14: not valid JSON"},
        {R"({"objects": [{"components": [{"type": "Nope"}]}]})",
         ": /objects/0/components/0/type: unknown component type \"Nope\""},
        {R"({"objects": [{"components": [{"type": "Probe", "fields": {"speedy": 1}}]}]})",
         ": /objects/0/components/0/fields/speedy: no field \"speedy\" on Probe"},
        {R"({"objects": [{"components": [{"type": "Probe", "fields": {"count": "three"}}]}]})",
         ": /objects/0/components/0/fields/count: expected a whole number, found a string"},
        {R"({"objects": [{"components": [{"type": "Probe", "fields": {"settings": "GameSettings2"}}]}]})",
         ": /objects/0/components/0/fields/settings: no asset \"GameSettings2\" of kind "
         "GameSettings"},
        {R"({"objects": [{"components": [{"type": "Probe", "fields": {"other": "ghost"}}]}]})",
         ": /objects/0/components/0/fields/other: no object with id \"ghost\""},
        {R"({"objects": [{"id": "p", "components": [{"type": "Probe", "fields": {"text": "p"}}]}]})",
         ": /objects/0/components/0/fields/text: object \"p\" has no component UIText"},
        {R"({"objects": [{"id": "p", "components": [{"type": "Probe", "fields": {"onPoke": [
            {"object": "p", "component": "Probe", "operation": "Jump"}]}}]}]})",
         ": /objects/0/components/0/fields/onPoke/0/operation: no operation \"Jump\" on Probe"},
        {R"({"objects": [{"id": "p", "components": [{"type": "Probe", "fields": {"onPoke": [
            {"object": "p", "component": "Probe", "operation": "HearInt"}]}}]}]})",
         ": /objects/0/components/0/fields/onPoke/0/operation: operation Probe.HearInt takes "
         "(int), "
         "the slot gives ()"},
        {R"({"objects": [{"id": "p", "components": [{"type": "Probe", "fields": {"onPoke": [
            {"object": "p", "component": "Probe", "operation": "HearInt", "args": ["x"]}]}}]}]})",
         ": /objects/0/components/0/fields/onPoke/0/args: the arguments do not fit "
         "Probe.HearInt(int)"},
        {R"({"objects": [{"components": [{"type": "GameEventListener", "fields": {"eventAndResponses": [
            {"name": "no event"}]}}]}]})",
         ": /objects/0/components/0/fields/eventAndResponses/0: missing member \"event\""},
        {R"({"objects": [{"id": "a"}, {"id": "a"}]})",
         ": /objects/1/id: the id \"a\" is used twice"},
        {R"({"objects": [{"components": [{"type": "Probe", "fields": {"type": "GREEN"}}]}]})",
         ": /objects/0/components/0/fields/type: unknown value \"GREEN\""},
        {R"({"objects": [{"components": [{"type": "Probe", "fields": {"sound":
            {"variation": "lose"}}}]}]})",
         ": /objects/0/components/0/fields/sound: missing member \"group\""},
        {R"({"objects": [{"components": [{"type": "Probe", "fields": {"sound":
            {"group": ""}}}]}]})",
         ": /objects/0/components/0/fields/sound/group: a sound needs its group"},
        {R"({"objects": [{"components": [{"type": "Probe", "fields": {"sound":
            {"group": "Effectz"}}}]}]})",
         ": /objects/0/components/0/fields/sound/group: no asset \"Effectz\" of kind "
         "SoundGroup"},
        {R"({"objects": [{"components": [{"type": "Probe", "fields": {"sound":
            {"group": "Effects", "variation": "lost"}}}]}]})",
         ": /objects/0/components/0/fields/sound/variation: no variation \"lost\" in the "
         "sound group \"Effects\""},
    };
    for (auto& c : cases) {
        // A scene or data set left over from the case before could hold ids and assets that change
        // this case's result.
        w.scene = std::make_unique<Scene>(w.services);
        data = GameData{};
        auto error = Load(c.scene);
        ASSERT_TRUE(error) << c.scene;
        // PathOnly leaves the plain path as the place, without the ids of the objects. rfind with
        // position 0 tests whether the message starts with the expected text.
        EXPECT_EQ(PathOnly(*error).rfind(Shown("scene.json") + c.expected, 0), 0u)
            << "got: " << *error << "\nwant: " << c.expected;
    }
}

TEST_F(LoaderTest, BrokenAssetFilesAreClearErrors) {
    struct Case {
        // Both the file that is replaced and the one the error must name.
        const char* file;
        // A std::string and not a pointer, because one case holds a NUL byte in its text. Its
        // length of 30 is given outright: a constructor that takes the pointer alone would stop at
        // the NUL, and the bytes after it would not be tested.
        std::string text;
        std::string expected;
    } cases[] = {
        {"settings.json", R"({"GameSettings": {"ChanceOfPowerUp": 0}})",
         ": /GameSettings/ChanceOfPowerUp: must be at least 2"},
        {"settings.json", R"({"GameSettings": {"ChanceOfPowerUp": 1}})",
         ": /GameSettings/ChanceOfPowerUp: must be at least 2 (range 2 to 1000000), found 1"},
        {"settings.json", R"({"GameSettings": {"MoveDuration": 2}})",
         ": /GameSettings: MoveDuration must be shorter than TimeBetweenMoves"},
        {"settings.json", R"({"GameSettings": {"MaxRoundTme": 2}})",
         ": /GameSettings/MaxRoundTme: unknown member \"MaxRoundTme\""},
        {"sprites.json", R"({"sprites": {"evil": "../../etc/passwd"}})",
         ": /sprites/evil: the file name \"../../etc/passwd\" leaves the assets folder"},
        {"sprites.json", R"({"sprites": {"abs": "/etc/passwd"}})",
         ": /sprites/abs: the file name \"/etc/passwd\" leaves the assets folder"},
        {"kinds.json", R"({"Blue": {"color": [256, 0, 0, 255]}})",
         ": /Blue/color/0: colour channels are whole numbers from 0 to 255"},
        {"kinds.json", R"({"Blue": {"trigger": "Nope"}})",
         ": /Blue/trigger: no asset \"Nope\" of kind GameEvent"},
        {"events.json", R"({"Poke": {"sentInt": 1.5}})",
         ": /Poke/sentInt: expected a whole number, found a number"},
        // The game would otherwise play one of the two values unseen.
        {"settings.json", "{\"GameSettings\": {\"MaxRoundTime\": 30,\n  \"MaxRoundTime\": 5}}",
         ":2:3: the key \"MaxRoundTime\" is given twice (first at line 1, column 19)"},
        {"settings.json", std::string("{\"GameSettings\": {}}\n\0{garbage", 30),
         ":2:1: not valid JSON: bytes after the end of the JSON value"},
    };
    for (auto& c : cases) {
        // Puts the valid files back, so that the one written next is the sole broken one.
        SetUp();
        Write(c.file, c.text);
        data = GameData{};
        auto error = LoadGameData(registry, dir, data);
        ASSERT_TRUE(error) << c.text;
        // Errors of asset files already have the plain path as their place, so they are compared
        // without PathOnly.
        EXPECT_EQ(error->rfind(Shown(c.file) + c.expected, 0), 0u)
            << "got: " << *error << "\nwant: " << c.expected;
    }
}

// Values a round cannot really be played with: each is refused with its place and range.
TEST_F(LoaderTest, DesignerValuesOutsideWhatTheGameCanPlayAreRefused) {
    // Numbers are checked at several levels: 1e39 is a valid double but more than a 32-bit float
    // can hold, 18446744073709551615 does not fit a 32-bit integer, and 1000000000 fits but is
    // outside the setting's range. The move of 1.49 s is refused for its relation to another
    // setting: it leaves 0.01 s of 1.5, where at least 0.67 is needed.
    struct Case {
        const char* file;
        std::string text;
        std::string expected; // after the file's shown name
    } cases[] = {
        {"settings.json", R"({"GameSettings": {"ScoreGainedPerCell": 1000000000}})",
         ": /GameSettings/ScoreGainedPerCell: must be at most 1000 (range 0 to 1000), found "
         "1000000000"},
        {"settings.json", R"({"GameSettings": {"ScoreGainedPerCell": -5}})",
         ": /GameSettings/ScoreGainedPerCell: must be at least 0 (range 0 to 1000), found -5"},
        {"settings.json", R"({"GameSettings": {"TimeLostWhenMissclicked": -1e30}})",
         ": /GameSettings/TimeLostWhenMissclicked: must be at least 0 (range 0 to 3600), found "
         "-1e+30"},
        {"settings.json", R"({"GameSettings": {"MaxRoundTime": 1e39}})",
         ": /GameSettings/MaxRoundTime: the number 1e+39 is too large for a 32-bit float"},
        {"settings.json", R"({"GameSettings": {"CellGrowDuration": 0}})",
         ": /GameSettings/CellGrowDuration: must be at least 0.01 (range 0.01 to 10), found 0"},
        // Skipped grid changes at 10 frames a second: no room for the last frame of a move.
        {"settings.json", R"({"GameSettings": {"MoveDuration": 1.49, "TimeBetweenMoves": 1.5}})",
         ": /GameSettings: MoveDuration must be shorter than TimeBetweenMoves by at least 0.67 s"},
        {"events.json", R"({"Poke": {"sentInt": 18446744073709551615}})",
         ": /Poke/sentInt: number out of range: must be at most 2147483647"},
        {"sounds.json", R"({"buses": ["Music"], "groups": {"g": {"bus": "Music", "volume": 2}}})",
         ": /groups/g/volume: must be at most 1 (range 0 to 1), found 2"},
        {"sounds.json", R"({"buses": ["Music"], "groups": {"g": {"bus": "Sfx"}}})",
         ": /groups/g/bus: no bus \"Sfx\""},
    };
    for (auto& c : cases) {
        // Some cases change settings.json, others the events or the sounds, so the file of the
        // case before must be made valid again.
        SetUp();
        Write(c.file, c.text);
        data = GameData{};
        auto error = LoadGameData(registry, dir, data);
        ASSERT_TRUE(error) << c.text;
        EXPECT_EQ(error->rfind(Shown(c.file) + c.expected, 0), 0u)
            << "got: " << *error << "\nwant: " << c.expected;
    }

    // The board's layout and kind lists, in the scene.
    SetUp();
    // Puts the two components on one object, the builder as number 0 and the mode as number 1. The
    // expected places below rely on this order.
    auto board = [](const std::string& builder, const std::string& mode) {
        return R"({"objects": [{"id": "b", "components": [{"type": "BoardBuilder", "fields": {)" +
               builder + R"(}}, {"type": "MatchModeRectRectangle", "fields": {)" + mode + "}}]}]}";
    };
    // The fields a valid mode needs, with the kind and the events that SetUp writes. Cases about
    // the builder use it so that nothing else in the scene is wrong.
    const std::string mode =
        R"("settings": "GameSettings", "defaultCells": ["Blue"], "powerupCells": ["Blue"], )"
        R"("Missclick": "Poke", "AddScore": "Other")";
    const std::string at = ": /objects/0/components/";
    // Gives the two events a transition needs, so the error can come from the timeline in fields
    // alone.
    auto transition = [](const std::string& fields) {
        return R"({"objects": [{"id": "t", "components": [{"type": "TransitionHandler", "fields": {)"
               R"("MainMenuShown": "Poke", "StartGame": "Other", )" +
               fields + "}}]}]}";
    };
    // The board's cases include a size just below its range, 0, and sizes far above it, and a
    // spacing of 0 on one axis. The timelines show that a step is checked both for its values and
    // for what its action requires: a zoom needs a size, a move an element.
    struct SceneCase {
        std::string scene;
        std::string expected;
    } sceneCases[] = {
        {board(R"("Width": 100000)", mode),
         at + "0/fields/Width: must be at most 64 (range 1 to 64), found 100000"},
        {board(R"("Height": 2000)", mode),
         at + "0/fields/Height: must be at most 64 (range 1 to 64), found 2000"},
        {board(R"("Width": 0)", mode), at + "0/fields/Width: must be at least 1"},
        {board(R"("Width": -3)", mode), at + "0/fields/Width: must be at least 1"},
        {board(R"("spacing": [1, 0])", mode),
         at + "0/fields/spacing/1: must not be 0 (range -100 to 100)"},
        {board(
             "",
             R"("settings": "GameSettings", "defaultCells": ["Blue", null], "powerupCells": ["Blue"], )"
             R"("Missclick": "Poke", "AddScore": "Other")"),
         at + "1/fields/defaultCells/1: must name an asset of kind GameCell, found null"},
        {board("", R"("settings": "GameSettings", "defaultCells": [], "powerupCells": ["Blue"], )"
                   R"("Missclick": "Poke", "AddScore": "Other")"),
         at + "1/fields/defaultCells: must list at least one entry"},
        {board("", R"("defaultCells": ["Blue"], "powerupCells": ["Blue"], "Missclick": "Poke", )"
                   R"("AddScore": "Other")"),
         at + "1: missing field \"settings\" of MatchModeRectRectangle"},
        {R"({"objects": [{"position": [0, 1e39, 0]}]})",
         ": /objects/0/position/1: the number 1e+39 is too large for a 32-bit float"},
        // A transition's timeline.
        {transition(R"("show": [{"action": "spin"}])"),
         at + "0/fields/show/0/action: unknown value \"spin\" (expected one of move, zoom, "
              "activate, enableInput, menuAlpha)"},
        {transition(R"("toGame": [{"action": "move", "duration": -1}])"),
         at + "0/fields/toGame/0/duration: must be at least 0 (range 0 to 60), found -1"},
        {transition(R"("show": [{"action": "zoom", "duration": 0.5}])"),
         at + "0/fields/show/0: a zoom needs a size"},
        {transition(R"("show": [{"action": "move", "element": "topBlue", "ease": "Bounce"}])"),
         at + "0/fields/show/0/ease: unknown value \"Bounce\" (expected one of Linear, "
              "InQuad, OutQuad, InBack, OutBack)"},
        {transition(R"("show": [{"action": "move", "element": "topBlue", "speed": 2}])"),
         at + "0/fields/show/0/speed: unknown member \"speed\""},
        {transition(R"("show": [{"action": "move", "to": [0, 1]}])"),
         at + "0/fields/show/0: a move needs an element"},
        {transition(R"("show": [{"element": "topBlue"}])"),
         at + "0/fields/show/0: missing member \"action\""},
    };
    for (auto& c : sceneCases) {
        w.scene = std::make_unique<Scene>(w.services);
        data = GameData{};
        // Loads the game data again for each scene, because the fields name assets that must exist
        // in the fresh data.
        auto error = Load(c.scene);
        ASSERT_TRUE(error) << c.scene;
        EXPECT_EQ(PathOnly(*error).rfind(Shown("scene.json") + c.expected, 0), 0u)
            << "got: " << *error << "\nwant: " << c.expected;
    }

    // A negative spacing is a mirrored board, not an error.
    w.scene = std::make_unique<Scene>(w.services);
    data = GameData{};
    // On both axes 1.1 lies within -100 to 100, and the minus sign just turns the direction of x.
    // Only 0 is excluded from the range.
    auto mirrored = Load(board(R"("spacing": [-1.1, 1.1])", mode));
    EXPECT_FALSE(mirrored) << *mirrored;
}

// Data that used to crash or hang the loader gets its ordinary error instead.
TEST_F(LoaderTest, FilesThatCrashedOrHungTheLoaderAreClearErrors) {
    // File systems commonly allow 255 bytes for one part of a path, so 300 makes the system itself
    // refuse the name.
    const std::string longPart(300, 'a');
    // Lies beside the data folder, so a link to it leads out. Removing dir does not reach it,
    // hence the separate removal at the end.
    const fs::path outside = dir.parent_path() / (dir.filename().string() + "-outside.json");
    std::string deep = R"({"objects": [)";
    // The loop opens 8000 objects, each the child of the one before, and the next loop closes
    // them, so the text is valid JSON and the depth is its sole fault.
    for (int i = 0; i < 8000; ++i)
        deep += R"({"children": [)";
    for (int i = 0; i < 8000; ++i)
        deep += "]}";
    deep += "]}";
    // The object at the top counts as level 0, so the first one more than 100 levels deep has 101
    // steps through children. Reading stops there and does not go down to 8000.
    std::string deepPlace = ": /objects/0";
    for (int i = 0; i < 101; ++i)
        deepPlace += "/children/0";
    // Two of the numbers are chosen for what a conversion would do. 4294967296 is 2^32 and would
    // become 0, a valid colour channel, if cut to 32 bits before the check. 1e400 is beyond the
    // largest double, about 1.8e308, so it is refused where the text is parsed, with line and
    // column.
    struct Case {
        const char* name;
        // A function, because the files can be made only inside the loop, after the folder has
        // been emptied and set up again.
        std::function<void()> make;
        const char* file; // where the error is reported
        std::string expected;
        bool needsPermissions = false;
    } cases[] = {
        {"a name part over 255 bytes",
         [&] { Write("sprites.json", R"({"sprites": {"long": "sprites/)" + longPart + R"("}})"); },
         "sprites.json",
         ": /sprites/long: the file \"sprites/" + longPart +
             "\" cannot be read (File name too long)"},
        {"a symlink loop",
         [&] {
             // The link names itself, so following it never ends and the system gives up with an
             // error.
             fs::create_symlink("loop.png", dir / "sprites/loop.png");
             Write("sprites.json", R"({"sprites": {"loop": "sprites/loop.png"}})");
         },
         "sprites.json",
         ": /sprites/loop: the file \"sprites/loop.png\" cannot be read (Too many levels of "
         "symbolic links)"},
        {"a folder that cannot be entered",
         [&] {
             fs::create_directories(dir / "sounds/closed");
             Write("sounds/closed/a.ogg", "x");
             // With no rights on the folder, even asking about the file inside it fails. The
             // rights must be given back before the folder can be emptied.
             fs::permissions(dir / "sounds/closed", fs::perms::none);
             Write("sounds.json",
                   R"({"groups": {"g": {"variations": {"a": "sounds/closed/a.ogg"}}}})");
         },
         "sounds.json",
         ": /groups/g/variations/a: the file \"sounds/closed/a.ogg\" cannot be read (Permission "
         "denied)",
         true},
        {"objects nested 8000 deep", [&] { Write("scene.json", deep); }, "scene.json",
         deepPlace + ": objects nest more than 100 levels deep through \"children\""},
        {"a FIFO as a data file",
         [&] {
             // mkfifo fails on a name that exists, so the valid file from SetUp goes first.
             fs::remove(dir / "kinds.json");
             // Opening a FIFO for reading normally waits for a writer, and none comes here. The
             // test ends only if the loader looks at the kind of file before it opens it.
             ASSERT_EQ(::mkfifo((dir / "kinds.json").c_str(), 0600), 0);
         },
         "kinds.json", ": cannot be read: not a regular file"},
        {"a colour channel of 2^32",
         [&] { Write("kinds.json", R"({"Blue": {"color": [4294967296, 0, 0, 255]}})"); },
         "kinds.json", ": /Blue/color/0: colour channels are whole numbers from 0 to 255"},
        {"an include that links out of the data folder",
         [&] {
             // The target is itself a valid scene file, so the error can come only from where the
             // link leads.
             std::ofstream(outside) << R"({"objects": [{"id": "smuggled"}]})";
             fs::create_symlink(outside, dir / "linked.json");
             Write("scene.json", R"({"include": ["linked.json"]})");
         },
         "scene.json",
         ": /include/0: the file \"linked.json\" is a link that leaves the assets folder"},
        {"a number beyond a double",
         [&] { Write("settings.json", "{\"GameSettings\": {\n  \"MaxRoundTime\": 1e400}}"); },
         "settings.json", ":2:19: the number 1e400 is too large"},
    };
    for (auto& c : cases) {
        if (c.needsPermissions && ::geteuid() == 0) continue; // root enters every folder
        std::error_code ec;
        // The closed folder may be left from an earlier case, and remove_all could not enter it.
        // With the error code, the call does nothing harmful when the folder does not exist.
        fs::permissions(dir / "sounds/closed", fs::perms::owner_all, ec);
        fs::remove_all(dir);
        SetUp();
        // A valid scene for the cases that break another file. The scene cases replace it in make,
        // which must therefore run after this line.
        Write("scene.json", R"({"objects": []})");
        c.make();
        w.scene = std::make_unique<Scene>(w.services);
        data = GameData{};
        auto errors = ReadGameData(registry, dir, data);
        // The scene is read only when the data had no errors, so the first entry belongs to the
        // broken file in either kind of case.
        if (errors.empty()) errors = ReadScene(data, registry, *w.scene, dir / "scene.json");
        ASSERT_FALSE(errors.empty()) << c.name;
        EXPECT_EQ(PathOnly(errors[0]).rfind(Shown(c.file) + c.expected, 0), 0u)
            << c.name << "\ngot: " << errors[0] << "\nwant: " << c.expected;
    }
    std::error_code ec;
    fs::permissions(dir / "sounds/closed", fs::perms::owner_all, ec);
    fs::remove(outside, ec);
}

TEST_F(LoaderTest, ACheckReportsEveryErrorNotOnlyTheFirst) {
    // Two errors in each of two files, to show that reading goes on after an error within a file
    // and from one file to the next.
    Write("settings.json", R"({"GameSettings": {"ChanceOfPowerUp": 0, "MaxRoundTime": -1}})");
    Write("kinds.json", R"({"Blue": {"color": [0, 0, 0, 300], "trigger": "Nope"}})");
    auto errors = ReadGameData(registry, dir, data);
    std::vector<std::string> expected{
        Shown("settings.json") + ": /GameSettings/ChanceOfPowerUp: must be at least 2",
        Shown("settings.json") + ": /GameSettings/MaxRoundTime: must be at least 1",
        Shown("kinds.json") + ": /Blue/color/3: colour channels are whole numbers from 0 to 255",
        Shown("kinds.json") + ": /Blue/trigger: no asset \"Nope\" of kind GameEvent",
    };
    // The sizes must match before the loop indexes both lists, and an extra error must not go
    // unnoticed.
    ASSERT_EQ(errors.size(), expected.size()) << ::testing::PrintToString(errors);
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(errors[i].rfind(expected[i], 0), 0u) << errors[i];

    // Read a piece at a time, the same errors.
    data = GameData{};
    // The same files into fresh data, but through the reader that can pause.
    GameDataReading reading(registry, dir, data, DiskFiles());
    // The callback says whether to go on, and its constant false makes Continue return after a
    // small piece. Continue returns true once nothing is left, and Finish is called only then.
    while (!reading.Continue([] { return false; })) {
    }
    EXPECT_EQ(reading.Finish(), errors);

    // A file that does not parse is one error; what names its assets is not blamed for it.
    Write("settings.json", "{");
    Write("kinds.json", R"({"Blue": {"color": [1, 2, 3, 4]}})");
    data = GameData{};
    errors = ReadGameData(registry, dir, data);
    // Just the parse error of settings.json is left, as kinds.json was made valid above.
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    // The settings field names an asset from the file that did not parse. That is no error of the
    // scene, so two are expected here and not three.
    Write("scene.json", R"({"objects": [
      {"components": [{"type": "Probe", "fields": {"settings": "GameSettings", "count": "x"}}]},
      {"components": [{"type": "Nope"}]}]})");
    errors = ReadScene(data, registry, *w.scene, dir / "scene.json");
    ASSERT_EQ(errors.size(), 2u) << ::testing::PrintToString(errors);
    // The unknown type in object 1 comes before the bad field in object 0: components are created
    // for the whole scene before their fields are filled, since a field may refer to an object
    // that comes later.
    EXPECT_NE(PathOnly(errors[0]).find("/objects/1/components/0/type: unknown component type"),
              std::string::npos);
    EXPECT_NE(
        PathOnly(errors[1]).find("/objects/0/components/0/fields/count: expected a whole number"),
        std::string::npos);
}

// Eight levels of files that each name the next level eight times: 8^8 reads if each name
// were read, one read of each file when every file is read once.
TEST_F(LoaderTest, AnIncludedFileIsReadOnceHoweverOftenItIsNamed) {
    // Writes level0.json to level7.json. Each lists its successor eight times, so level0 names
    // level1 eight times and level7 names level8.
    for (int level = 0; level < 8; ++level) {
        std::string next = "\"level" + std::to_string(level + 1) + ".json\"";
        std::string names = next;
        for (int i = 1; i < 8; ++i)
            names += ", " + next;
        Write("level" + std::to_string(level) + ".json", R"({"include": [)" + names + "]}");
    }
    // The last level has an error, a file that names itself and one that names the first.
    Write("level8.json", R"({"include": ["level8.json", "level0.json"], "objects": [{"id": 7}]})");
    // The same file under two spellings, which must count as one.
    Write("scene.json",
          R"({"include": ["level0.json", "./level0.json"], "objects": [{"id": "a"}]})");
    ASSERT_FALSE(LoadGameData(registry, dir, data));
    auto errors = ReadScene(data, registry, *w.scene, dir / "scene.json");
    // The wrong id is reported once, although level8.json is named eight times. Its naming itself
    // and level0 gives no error: a file already read is passed over, even at this depth, where a
    // new file is refused as the chain below shows.
    EXPECT_EQ(errors,
              std::vector<std::string>{Shown("level8.json") +
                                       ": #0/id (/objects/0/id): expected a string, found a "
                                       "number (7)"});

    // Files that each name a new one still end.
    for (int i = 0; i < 12; ++i)
        Write("chain" + std::to_string(i) + ".json",
              R"({"include": ["chain)" + std::to_string(i + 1) + R"(.json"]})");
    // The scene names chain0, and each chain file names the next.
    Write("scene.json", R"({"include": ["chain0.json"]})");
    w.scene = std::make_unique<Scene>(w.services);
    errors = ReadScene(data, registry, *w.scene, dir / "scene.json");
    // chain0 to chain8 are read, nine files deep, and the name of a tenth is refused at the place
    // where it is written. So the reading ends before chain11, which names a file that does not
    // exist.
    EXPECT_EQ(errors, std::vector<std::string>{Shown("chain8.json") +
                                               ": /include/0: includes nest too deeply"});
}

// A front end may read a scene a piece at a time: it finds the same errors, in the same order,
// across files, includes, templates and children.
TEST_F(LoaderTest, ASceneReadAPieceAtATimeHasTheErrorsOfOneReadAtOnce) {
    // The scene's fields are checked against the data, so it must load without error first.
    ASSERT_FALSE(LoadGameData(registry, dir, data));
    // Has an include that is a string and not a list, a template whose components are a number,
    // and two bad children, so that errors come from each part of an included file.
    Write("part.json", R"({"include": "part2.json", "templates": [{"id": "t", "components": 3}],
      "objects": [{"id": "p", "children": [{"id": 1}, {"components": [{"type": "Nope"}]}]}]})");
    // Valid, and named by the scene's own include as well, so it adds no error to the list.
    Write("part2.json", R"({"objects": [{"id": "q"}]})");
    // The second file does not exist, the id \"c\" is used again two levels down, and one field
    // refers to nobody. The reference to \"d\" is good although d is a nested child.
    Write("scene.json", R"({"include": ["part.json", "missing.json", "part2.json"],
      "templates": [{"id": "a", "children": {"id": "b"}}],
      "objects": [{"id": "c", "components": [{"type": "Probe", "fields": {"other": "nobody"}}],
        "children": [{"id": "d", "children": [{"id": "c"}, {"id": "e", "rotation": [1]}]}]},
        {"id": "f", "components": [{"type": "Probe", "fields": {"count": "x", "other": "d"}}]}]})");
    const std::string scene = Shown("scene.json") + ": ", part = Shown("part.json") + ": ";
    // The order shows the path of the reading: the scene's own templates and objects, then those
    // of part.json, then the errors of the includes, and last the fields of the components. Names
    // before the bracket are ids where there are some, and #0 or #1, the position, where an entry
    // has no usable id.
    const std::vector<std::string> expected{
        scene + "a/children (/templates/0/children): expected an array, found an object",
        scene + "c/d/c/id (/objects/0/children/0/children/0/id): the id \"c\" is used twice",
        scene + "c/d/e/rotation (/objects/0/children/0/children/1/rotation): expected 3 numbers, "
                "found 1",
        part + "t/components (/templates/0/components): expected an array, found a number (3)",
        part + "p/#0/id (/objects/0/children/0/id): expected a string, found a number (1)",
        part + "p/#1/Nope/type (/objects/0/children/1/components/0/type): unknown component "
               "type \"Nope\"",
        part + "/include: expected an array of file names, found a string (\"part2.json\")",
        scene + "/include/1: no file \"missing.json\"",
        scene + "c/Probe/other (/objects/0/components/0/fields/other): no object with id "
                "\"nobody\"",
        scene + "f/Probe/count (/objects/1/components/0/fields/count): expected a whole number, "
                "found a string (\"x\")",
    };
    EXPECT_EQ(ReadScene(data, registry, *w.scene, dir / "scene.json"), expected);

    // Takes no scene yet: the pieces are gathered on their own, and the scene is given to Finish.
    SceneReading reading(data, registry, dir / "scene.json", DiskFiles());
    // Starts at 1 because the call that returns true ends the loop without being counted in its
    // body.
    int calls = 1;
    while (!reading.Continue([] { return false; }))
        ++calls;
    // If Continue did everything in one call, the comparison below would pass without testing the
    // reading in pieces.
    EXPECT_GT(calls, 10);
    EXPECT_EQ(reading.Finish(*w.scene), expected);
    // A scene with errors is not built in part: neither the reading at once nor the one in pieces
    // has put an object into it.
    EXPECT_TRUE(w.scene->Roots().empty());
}

TEST(CheckGameData, TheShippedDataHasNoErrorAndABrokenCopyHasAll) {
    EXPECT_EQ(CheckGameData(TILEDRIFT_ASSETS), std::vector<std::string>{});
    // The process id keeps apart the copies of test runs that go on at the same time.
    fs::path copy = fs::temp_directory_path() / ("tiledrift-check-" + std::to_string(::getpid()));
    fs::remove_all(copy);
    fs::copy(TILEDRIFT_ASSETS, copy, fs::copy_options::recursive);
    // Opening the file for writing drops its old content, so the shipped settings are replaced as
    // a whole.
    std::ofstream(copy / "settings.json") << R"({"GameSettings": {"MoveDuration": 0}})";
    std::ofstream(copy / "config.json") << "{}";
    auto errors = CheckGameData(copy);
    // Removed before the checks, so a failing one leaves nothing behind. The last check also
    // relies on the folder being gone.
    fs::remove_all(copy);
    // At least two, as the broken files may give more errors than the two that are looked at. The
    // order does count: the settings come before config.json.
    ASSERT_GE(errors.size(), 2u) << ::testing::PrintToString(errors);
    EXPECT_NE(errors[0].find("settings.json: /GameSettings/MoveDuration: must be at least"),
              std::string::npos)
        << errors[0];
    EXPECT_NE(errors[1].find("config.json"), std::string::npos) << errors[1];
    // A folder that does not exist gives one plain message, and not an error for each file that
    // would be in it.
    EXPECT_EQ(CheckGameData(copy),
              std::vector<std::string>{copy.generic_string() + ": not a data folder"});
}

} // namespace
} // namespace td::test
