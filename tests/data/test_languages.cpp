// The player's texts in another language: the catalogue's plural rules, the choice of the
// language, and the data read in it.

#include "app/common/GameApp.h"
#include "app/common/Headless.h"
#include "app/common/Languages.h"
#include "data/Catalogue.h"
#include "engine/anim/Effects.h"
#include "engine/ui/UI.h"
#include "services/LeaderboardScreen.h"

#include <gtest/gtest.h>

namespace td::test {
namespace {

// Form 0 is for 1 and 21, form 1 for 2 to 4 and 24, form 2 for the rest. For 11 the first test
// fails because 11%100 is 11, the second because 11%10 is 1, which leaves form 2.
const char* kRussianRule =
    "(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2)";

// Uses EXPECT because ASSERT cannot return a value: a table that does not parse comes back null
// with the failure already recorded.
std::shared_ptr<const Catalogue> Table(const std::string& json) {
    std::string error;
    auto table = Catalogue::Parse(json, error);
    EXPECT_TRUE(table) << error;
    return table;
}

TEST(Catalogue, PluralRulesPickTheFormOfEachNumber) {
    // The value of a rule is the index of the form, so a comparison gives 0 or 1. Division is in
    // whole numbers: for n = 4, n/2*2 is 4 and equals n, which gives form 1.
    struct Case {
        const char* rule;
        std::int64_t n;
        int form;
    } cases[] = {
        {kRussianRule, 1, 0},  {kRussianRule, 21, 0}, {kRussianRule, 11, 2}, {kRussianRule, 2, 1},
        {kRussianRule, 24, 1}, {kRussianRule, 12, 2}, {kRussianRule, 5, 2},  {kRussianRule, 0, 2},
        {"n > 1", 0, 0},       {"n > 1", 1, 0},       {"n > 1", 2, 1},       {"(n != 1)", 1, 0},
        {"(n != 1)", 0, 1},    {"0", 7, 0},           {"!(n<=1)", 3, 1},     {"n/2*2==n", 4, 1},
    };
    for (const Case& c : cases) {
        // The rule goes into the JSON text unescaped, so a rule in the cases cannot hold a quote
        // or a backslash.
        auto table = Table(std::string(R"({"language": "xx", "plural": ")") + c.rule +
                           R"(", "messages": {}})");
        ASSERT_TRUE(table);
        EXPECT_EQ(table->PluralForm(c.n), c.form) << c.rule << " with n = " << c.n;
    }
}

TEST(Catalogue, ABadTableSaysWhatIsWrong) {
    struct Case {
        const char* table;
        const char* problem;
    } cases[] = {
        {"[1]", "the table is not a JSON object"},
        {R"({"messages": {}})", "/language: needs the language's code"},
        {R"({"language": "ru", "plural": "n %", "messages": {}})",
         "the ru table: /plural: the plural rule \"n %\": the rule ends too soon"},
        {R"({"language": "ru", "plural": "(n > 1", "messages": {}})", "a ( without its )"},
        {R"({"language": "ru", "plural": "n ? 1", "messages": {}})", "a ? without its :"},
        {R"({"language": "ru", "messages": {"Paused": 3}})",
         "the ru table: /messages/Paused: needs a text or a list of texts"},
        {R"({"language": "ru", "messages": {"Paused": ["a", 3]}})", "/messages/Paused"},
        {R"({"language": "ru", "decimal": ",,", "messages": {}})", "/decimal: needs one character"},
    };
    // The problem is looked for anywhere in the message, so a case may give just the part that
    // matters to it.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Catalogue::Parse(c.table, error)) << c.table;
        EXPECT_NE(error.find(c.problem), std::string::npos) << c.table << ": " << error;
    }
}

TEST(Catalogue, AMessageItLacksAndAFormItLacksFallBack) {
    // The rule knows three forms but the list holds two. For 1 the form is 0, \"one\"; for 5 it is
    // 2, past the end of the list, so the last text is used.
    auto table = Table(R"({"language": "ru", "plural": ")" + std::string(kRussianRule) +
                       R"(", "messages": {"{} s": ["one", "few"], "Paused": "Пауза"}})");
    EXPECT_EQ(table->Text("Paused"), "Пауза");
    EXPECT_EQ(table->Text("No thanks"), "No thanks");
    EXPECT_EQ(table->Text("{} s", 1), "one");
    EXPECT_EQ(table->Text("{} s", 5), "few"); // the table has two of the rule's three forms
}

TEST(Languages, TheWantedLanguageFallsBackToItsLanguageThenEnglish) {
    // Wishes are tried in order, and each may match by its language alone before the next is
    // looked at: de-AT takes de although fr is there too. Encodings and modifiers after . and @
    // are ignored.
    const std::vector<std::string> have{"de", "en", "fr", "ja", "pt_BR", "zh_CN"};
    struct Case {
        std::vector<std::string> wanted;
        const char* shown;
    } cases[] = {
        {{"pt-BR"}, "pt_BR"},
        {{"pt_BR.UTF-8"}, "pt_BR"},
        {{"pt-PT"}, "pt_BR"}, // the only Portuguese there is
        {{"de-AT", "fr"}, "de"},
        {{"sv", "fr_CA"}, "fr"},
        {{"ja_JP.UTF-8@cjk"}, "ja"},
        {{"sv"}, "en"},
        {{}, "en"},
        {{"", "C"}, "en"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseLanguage(c.wanted, have), c.shown)
            << (c.wanted.empty() ? "nothing" : c.wanted.front());
}

TEST(Languages, TheDesktopReadsTheEnvironmentAsGettextDoes) {
    using V = std::vector<std::string>;
    // The arguments follow gettext's order: LANGUAGE, LC_ALL, LC_MESSAGES, LANG. LANGUAGE is a
    // list split at colons, and the locale's own language comes after it.
    EXPECT_EQ(SystemLanguages("fr:de", nullptr, nullptr, "de_DE.UTF-8"),
              (V{"fr", "de", "de_DE.UTF-8"}));
    // An empty variable counts as unset, so the next one decides. Of the three locale variables
    // the first that is set wins, and the others are not added.
    EXPECT_EQ(SystemLanguages(nullptr, "", "it_IT.UTF-8", "de_DE.UTF-8"), V{"it_IT.UTF-8"});
    EXPECT_EQ(SystemLanguages(nullptr, "es_ES", "it_IT", "de_DE"), V{"es_ES"});
    // Under the C locale gettext translates nothing, LANGUAGE or not.
    EXPECT_EQ(SystemLanguages("fr", "C", nullptr, nullptr), V{});
    // The encoding does not matter: C.UTF-8 is still the C locale.
    EXPECT_EQ(SystemLanguages(nullptr, nullptr, nullptr, "C.UTF-8"), V{});
}

TEST(Languages, TheStoredChoiceWinsWhileTheGameHasIt) {
    const std::vector<std::string> have{"de", "en", "pt_BR"};
    // The choice is stored as a number, so packing must be reversible for a plain code and for one
    // with a region. 0 is kept for no choice.
    EXPECT_EQ(UnpackLanguage(PackLanguage("pt_BR")), "pt_BR");
    EXPECT_EQ(UnpackLanguage(PackLanguage("de")), "de");
    EXPECT_EQ(PackLanguage(""), 0);
    EXPECT_EQ(UnpackLanguage(0), "");
    EXPECT_EQ(UnpackLanguage(-1), ""); // not letters: a damaged preference is no choice
    EXPECT_EQ(PickLanguage(PackLanguage("pt_BR"), {"de"}, have), "pt_BR");
    // The stored code is well formed but the game has no such language, so the system's wish
    // decides.
    EXPECT_EQ(PickLanguage(PackLanguage("ko"), {"de"}, have), "de");
    EXPECT_EQ(PickLanguage(0, {"de"}, have), "de");
    // A number that gives none of the game's languages is passed over, and with nothing wished for
    // either, English is left.
    EXPECT_EQ(PickLanguage(12345, {}, have), "en");
}

/// The shipped game read in table, with the miss costing `missCost` seconds.
struct Translated {
    std::map<std::string, std::string> shown; // object name -> its text
    std::string error;
};
// The default of 3 is the cost that the untranslated check at the end of the next test expects to
// see as \"-3 s\".
Translated ShownIn(std::shared_ptr<const Catalogue> table, float missCost = 3) {
    HeadlessGame::Options options;
    options.dataFolder = TILEDRIFT_ASSETS;
    options.adjustData = [missCost](GameData& data) -> std::optional<std::string> {
        // The change is made while the game loads, before the texts take their numbers from the
        // settings, so it shows in them. Find's result is used unchecked: the data must have a
        // GameSettings asset.
        data.Find<GameSettings>("GameSettings")->TimeLostWhenMissclicked = missCost;
        return std::nullopt;
    };
    HeadlessGame game(options);
    // Must be set before Load, because the texts are translated as the data is read.
    game.App().language = std::move(table);
    Translated out;
    if (auto error = game.Load()) {
        out.error = *error;
        return out;
    }
    // FindFirst serves as a walk over the scene here: the answer is false for each object, so the
    // search does not stop early. Of two objects with the same name, the later one's text stays in
    // the map.
    game.GetScene().FindFirst([&](const GameObject& o) {
        if (auto* floating = o.GetComponent<FloatingText>())
            out.shown[o.Name()] = floating->text;
        else if (auto* label = o.GetComponent<UIText>())
            out.shown[o.Name()] = label->text;
        return false;
    });
    if (auto* crash = game.App().Data().Find<PlayerText>("crash")) out.shown["crash"] = crash->text;
    return out;
}

TEST(Languages, TheDataIsReadInTheLanguageWithTheSettingsNumberPickingItsForm) {
    std::string json = R"({"language": "ru", "decimal": ",", "plural": ")" +
                       std::string(kRussianRule) + R"(", "messages": {
        "-{TimeLostWhenMissclicked} s": ["-{TimeLostWhenMissclicked} секунда",
            "-{TimeLostWhenMissclicked} секунды", "-{TimeLostWhenMissclicked} секунд"],
        "No thanks": "Нет, спасибо",
        "Tiledrift stopped because of an error.": "Tiledrift остановился из-за ошибки."}})";
    auto table = Table(json);
    // The costs pick the three forms: 1 gives form 0, 3 gives form 1 and 5 gives form 2.
    Translated three = ShownIn(table, 3), five = ShownIn(table, 5), one = ShownIn(table, 1),
               half = ShownIn(table, 1.5f);
    ASSERT_EQ(three.error, "");
    EXPECT_EQ(three.shown["MissPop"], "-3 секунды");
    EXPECT_EQ(five.shown["MissPop"], "-5 секунд");
    EXPECT_EQ(one.shown["MissPop"], "-1 секунда");
    EXPECT_EQ(half.shown["MissPop"], "-1,5 секунды"); // a fraction counts as 2, and has a comma
    EXPECT_EQ(three.shown["DeclineLabel"], "Нет, спасибо");
    EXPECT_EQ(three.shown["crash"], "Tiledrift остановился из-за ошибки.");
    EXPECT_EQ(three.shown["PopupTitle"], "Time's up!"); // not in the table: the English text
    // With no table the text stays English, but the setting's number is still filled in.
    EXPECT_EQ(ShownIn(nullptr).shown["MissPop"], "-3 s");
}

TEST(Languages, ATranslationThatNamesAnotherSettingIsRefusedWhereTheTextIs) {
    // The placeholder is spelt with one s where the setting has two, so it matches nothing.
    // Loading stops with an error that names object, component and field.
    auto table = Table(R"({"language": "de", "messages": {
        "No thanks": "Nein {TimeLostWhenMisclicked}"}})");
    std::string error = ShownIn(table).error;
    EXPECT_NE(error.find("DeclineLabel/UIText/text"), std::string::npos) << error;
    EXPECT_NE(error.find("{TimeLostWhenMisclicked}, which is no setting"), std::string::npos)
        << error;
}

TEST(Languages, ValuesFilledAsTheTextIsShownTakeTheTranslationsPlaceAndForm) {
    auto table = Table(R"({"language": "ru", "plural": ")" + std::string(kRussianRule) +
                       R"(", "messages": {
        "Rounds waiting to be sent: ${waiting}": ["${waiting} раунд ждёт",
            "${waiting} раунда ждут", "${waiting} раундов ждут"],
        "${name}: #${rank}, best ${best}": "Рекорд ${best} (№${rank}) у ${name}"}})");
    // The same values are filled with the table and without it, to show that the English texts
    // work through the same calls.
    for (bool translated : {true, false}) {
        HeadlessGame::Options options;
        options.dataFolder = TILEDRIFT_ASSETS;
        HeadlessGame game(options);
        if (translated) game.App().language = table;
        // No error becomes an empty string, so a failure prints the loader's message.
        ASSERT_EQ(game.Load().value_or(""), "");
        GameObject* panel = game.GetScene().FindFirst(
            [](const GameObject& o) { return o.Name() == "LeaderboardPanel"; });
        ASSERT_TRUE(panel);
        const auto* screen = panel->GetComponent<LeaderboardScreen>();
        ASSERT_TRUE(screen);
        // n is passed twice: as the text put in place of ${waiting}, and as the number that picks
        // the plural form.
        auto waiting = [&](std::int64_t n) {
            return screen->waitingText.Fill({{"waiting", std::to_string(n)}}, n);
        };
        // No number is given, since this text has one form. The translation puts best and rank
        // before the name, so values must be placed by name and not by position.
        std::string place =
            screen->ownRankedText.Fill({{"name", "Ada"}, {"rank", "4"}, {"best", "120"}});
        if (translated) {
            // 1, 3 and 11 cover the forms 0, 1 and 2 of the rule.
            EXPECT_EQ(waiting(1), "1 раунд ждёт");
            EXPECT_EQ(waiting(3), "3 раунда ждут");
            EXPECT_EQ(waiting(11), "11 раундов ждут");
            EXPECT_EQ(place, "Рекорд 120 (№4) у Ada");
        } else {
            EXPECT_EQ(waiting(1), "Rounds waiting to be sent: 1");
            EXPECT_EQ(place, "Ada: #4, best 120");
        }
    }
}

TEST(Languages, ATranslationThatNamesAValueTheTextLacksIsRefused) {
    // ${nom} is not a value this text is filled with. The mistake is found while loading, long
    // before the text would be shown.
    auto table = Table(R"({"language": "de", "messages": {
        "${name}: no ranked round yet": "${nom}: noch keine Runde"}})");
    std::string error = ShownIn(table).error;
    EXPECT_NE(error.find("LeaderboardScreen/ownUnrankedText"), std::string::npos) << error;
    EXPECT_NE(error.find("names ${nom}, which this text does not fill: it has ${name}"),
              std::string::npos)
        << error;
}

} // namespace
} // namespace td::test
