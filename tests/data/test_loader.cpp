#include "app/common/GameApp.h"
#include "events/GameEvent.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace td::test {
namespace {

namespace fs = std::filesystem;

/// A component with one field of each kind the loader must handle.
struct Probe : ComponentOf<Probe> {
    static constexpr const char* kTypeName = "Probe";
    std::int32_t count = 0;
    float speed = 0;
    std::string label;
    Color32 tint;
    Weak<GameObject> other;
    Weak<UIText> text;
    GameSettings* settings = nullptr;
    std::vector<GameEvent*> events;
    CellType type = CellType::BLUE;
    Binding<> onPoke;
    std::vector<std::string> heard;
    void Hear() { heard.push_back("hear"); }
    void HearInt(std::int32_t v) { heard.push_back("int " + std::to_string(v)); }
    void HearText(std::string s) { heard.push_back("text " + s); }
};

/// Writes a small data folder and loads it.
struct LoaderTest : ::testing::Test {
    fs::path dir =
        fs::temp_directory_path() /
        ("tiledrift-loader-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TestWorld w;
    TypeRegistry registry;
    GameData data;

    void SetUp() override {
        fs::create_directories(dir / "sprites");
        Write("settings.json", R"({"GameSettings": {"MaxRoundTime": 40}})");
        Write("events.json", R"({"Poke": {"sentInt": 4}, "Other": {}})");
        Write("sprites.json", R"({"sprites": {"tile": "sprites/tile.png"}})");
        Write("sprites/tile.png", "not really a png");
        Write("kinds.json",
              R"({"Blue": {"sprite": "tile", "type": "BLUE", "color": [255,128,0,255]}})");
        Write("sounds.json", R"({"buses": ["Music"], "groups": {}})");
        RegisterGameTypes(registry);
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
            .Operation("Hear", &Probe::Hear)
            .Operation("HearInt", &Probe::HearInt)
            .Operation("HearText", &Probe::HearText);
    }
    void TearDown() override {
        w.scene.reset();
        fs::remove_all(dir);
    }
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
    }
    std::optional<std::string> Load(const std::string& scene) {
        Write("scene.json", scene);
        if (auto e = LoadGameData(dir, data)) return e;
        return LoadScene(data, registry, *w.scene, dir / "scene.json");
    }
    std::string Shown(const std::string& file) { return (dir / file).generic_string(); }
};

TEST_F(LoaderTest, LoadsFieldsReferencesAndBindings) {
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
    EXPECT_EQ(probe->text->text, "hi");
    EXPECT_FLOAT_EQ(probe->settings->MaxRoundTime, 40);
    EXPECT_FLOAT_EQ(probe->settings->TimeBetweenMoves, 1.5f); // absent values keep their defaults
    ASSERT_EQ(probe->events.size(), 2u);
    EXPECT_EQ(probe->events[0]->sentInt, 4);
    EXPECT_EQ(probe->type, CellType::PINK);
    EXPECT_EQ(probe->Owner().localPosition, (Vec3{1, 2, 0}));
    probe->onPoke.Invoke();
    data.Event("Poke")->Raise();
    EXPECT_EQ(probe->heard, (std::vector<std::string>{"hear", "text page", "int 4"}));
    EXPECT_EQ(data.cells["Blue"]->color.ToColor().g, 128.0f / 255);
}

TEST_F(LoaderTest, BrokenSceneDataIsAClearError) {
    struct Case {
        const char* scene;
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
        {R"({"objects": [{"components": [{"type": "GameManager", "fields": {"loseSound":
            {"variation": "lose"}}}]}]})",
         ": /objects/0/components/0/fields/loseSound: missing member \"group\""},
        {R"({"objects": [{"components": [{"type": "GameManager", "fields": {"loseSound":
            {"group": ""}}}]}]})",
         ": /objects/0/components/0/fields/loseSound/group: a sound needs its group"},
    };
    for (auto& c : cases) {
        w.scene = std::make_unique<Scene>(w.services);
        data = GameData{};
        auto error = Load(c.scene);
        ASSERT_TRUE(error) << c.scene;
        EXPECT_EQ(error->rfind(Shown("scene.json") + c.expected, 0), 0u)
            << "got: " << *error << "\nwant: " << c.expected;
    }
}

TEST_F(LoaderTest, BrokenAssetFilesAreClearErrors) {
    struct Case {
        const char* file;
        const char* text;
        std::string expected;
    } cases[] = {
        {"settings.json", R"({"GameSettings": {"ChanceOfPowerUp": 0}})",
         ": /GameSettings/ChanceOfPowerUp: must be at least 1"},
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
        {"kinds.json", R"({"Blue": {"trigger": "Nope"}})", ": /Blue/trigger: no event \"Nope\""},
        {"events.json", R"({"Poke": {"sentInt": 1.5}})",
         ": /Poke/sentInt: expected a whole number, found a number"},
    };
    for (auto& c : cases) {
        SetUp();
        Write(c.file, c.text);
        data = GameData{};
        auto error = LoadGameData(dir, data);
        ASSERT_TRUE(error) << c.text;
        EXPECT_EQ(error->rfind(Shown(c.file) + c.expected, 0), 0u)
            << "got: " << *error << "\nwant: " << c.expected;
    }
}

} // namespace
} // namespace td::test
