// Every text of every screen fits its box and the screen in every language the game ships,
// and in a pseudo-language (accented and 40 % longer, as long translations run), in the
// game's own fonts. A text may shrink to its label's minFontSize; what does not fit even
// there is reported with its language, object and sizes.

#include "app/common/GameApp.h"
#include "app/common/Headless.h"
#include "app/common/Languages.h"
#include "backends/sdl/TtfFonts.h"
#include "data/Catalogue.h"
#include "desktop/SdlSupport.h"
#include "engine/anim/Effects.h"
#include "engine/ui/DrawList.h"
#include "engine/ui/UI.h"
#include "menus/Settings.h"
#include "services/LeaderboardScreen.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace td::test {
namespace {

namespace fs = std::filesystem;

std::string PathOf(const GameObject& o) {
    return o.Parent() ? PathOf(*o.Parent()) + "/" + o.Name() : o.Name();
}

/// Accented letters, and 40 % more of them, keeping the settings' names as they are.
std::string Pseudo(const std::string& english) {
    static const std::map<char, std::string> accents = {
        {'a', "á"}, {'e', "é"}, {'i', "î"}, {'o', "ö"}, {'u', "ü"}, {'c', "ç"}, {'n', "ñ"},
        {'s', "š"}, {'y', "ý"}, {'A', "Å"}, {'E', "É"}, {'I', "Î"}, {'O', "Ö"}, {'U', "Ü"},
        {'T', "Ŧ"}, {'B', "Ɓ"}, {'S', "Š"}, {'N', "Ñ"}, {'R', "Ř"}, {'P', "Þ"}, {'W', "Ŵ"}};
    std::string out;
    std::size_t letters = 0;
    bool inName = false;
    for (char c : english) {
        if (c == '{') inName = true;
        auto it = accents.find(c);
        out += !inName && it != accents.end() ? it->second : std::string(1, c);
        if (!inName && c != ' ') ++letters;
        if (c == '}') inName = false;
    }
    return out + " " + std::string((letters * 4 + 9) / 10, 'x');
}

struct Language {
    std::string code;
    std::shared_ptr<const Catalogue> table;
};

std::vector<Language> ShippedAndPseudo() {
    std::vector<Language> out;
    std::vector<fs::path> folders{fs::path(TILEDRIFT_LANGUAGES).parent_path()};
    for (const std::string& code : AvailableLanguages(folders)) {
        std::string error;
        auto table = LoadLanguage(folders, code, error);
        EXPECT_TRUE(table) << error;
        if (table) out.push_back({code, *table});
    }
    // The pseudo-language's table has every text the data has.
    TypeRegistry registry;
    RegisterGameTypes(registry);
    GameData data;
    std::vector<SourceText> texts;
    data.sourceTexts = &texts;
    EXPECT_TRUE(ReadGameData(registry, TILEDRIFT_ASSETS, data).empty());
    Services services;
    Scene scene(services);
    EXPECT_TRUE(
        ReadScene(data, registry, scene, fs::path(TILEDRIFT_ASSETS) / "scene.json").empty());
    nlohmann::json messages = nlohmann::json::object();
    for (const SourceText& t : texts)
        messages[t.msgid] = Pseudo(t.msgid);
    std::string error;
    nlohmann::json table{{"language", "pseudo"}, {"messages", messages}};
    out.push_back({"pseudo", Catalogue::Parse(table.dump(), error)});
    return out;
}

std::unique_ptr<sdl::TtfFonts> FontsFor(const std::string& code) {
    EnsureSdl();
    std::string error, folder = std::string(TILEDRIFT_ASSETS) + "/fonts/";
    auto fonts =
        sdl::TtfFonts::Open(folder + "DejaVuSans.ttf", folder + "DejaVuSans-Bold.ttf", error);
    EXPECT_TRUE(fonts) << error;
    if (auto faces = LanguageFaces({fs::path(TILEDRIFT_CUT_FONTS).parent_path()}, code)) {
        EXPECT_TRUE(fonts->AddFallback(faces->first, faces->second, error)) << error;
    }
    return fonts;
}

/// Each label with each text it shows: its own, and those its floating text or mirror writes.
std::vector<std::pair<UIText*, std::string>> LabelsAndTexts(const Scene& scene) {
    std::vector<std::pair<UIText*, std::string>> out;
    scene.FindFirst([&](const GameObject& o) {
        auto* label = o.GetComponent<UIText>();
        if (label && !label->text.empty()) out.push_back({label, label->text});
        std::string written;
        if (auto* floating = o.GetComponent<FloatingText>()) {
            written = floating->text;
            if (auto at = written.find("{}"); at != std::string::npos)
                written.replace(at, 2, "888");
        }
        if (auto* mirror = o.GetComponent<TextMirror>()) written = mirror->emptyText;
        if (!written.empty()) {
            if (label) out.push_back({label, written});
            for (auto& child : o.Children())
                if (auto* face = child->GetComponent<UIText>()) out.push_back({face, written});
        }
        // The settings' states are written only as they change.
        if (auto* settings = o.GetComponent<Settings>()) {
            auto add = [&](const Weak<UIText>& to, const std::string& text) {
                if (auto* l = to.Get()) out.push_back({l, text});
            };
            for (auto* state : {&settings->musicState, &settings->effectsState,
                                &settings->vibrationState, &settings->motionState}) {
                add(*state, settings->onText);
                add(*state, settings->offText);
            }
            add(settings->vibrationState, settings->unavailableText);
            add(settings->languageState, settings->systemText);
            for (auto [code, name] : kLanguageNames)
                add(settings->languageState, std::string(name));
            add(settings->languageNote, settings->restartText);
        }
        // The leaderboard's texts, filled with the longest names the server gives.
        if (auto* board = o.GetComponent<LeaderboardScreen>()) {
            auto add = [&](const Weak<UIText>& to, const std::string& text) {
                if (auto* l = to.Get()) out.push_back({l, text});
            };
            const std::string name = "Clever Dolphin 88", rank = "10", best = "88888";
            for (std::int64_t waiting : {1, 2, 5, 88}) {
                std::string n = std::to_string(waiting);
                add(board->status, board->waitingText.Fill({{"waiting", n}}, waiting));
                add(board->status, board->offlineWaitingText.Fill({{"waiting", n}}, waiting));
            }
            add(board->status, board->loadingText);
            add(board->status, board->offlineText);
            for (auto& row : board->allTimeRows)
                add(row, board->rowText.Fill({{"rank", rank}, {"name", name}, {"score", best}}));
            add(board->ownPlace,
                board->ownRankedText.Fill({{"name", name}, {"rank", rank}, {"best", best}}));
            add(board->ownPlace, board->ownUnrankedText.Fill({{"name", name}}));
            add(board->dailyPlace,
                board->dailyRankedText.Fill({{"name", name}, {"rank", rank}, {"best", best}}));
            add(board->dailyPlace, board->dailyUnrankedText);
            for (const std::string* text : {&board->dailyWaitText, &board->dailyFailedText})
                add(board->dailyStatus, *text);
        }
        return false;
    });
    return out;
}

/// What does not fit in one language: boxes, missing letters, and text off the screen in the
/// menu, the round and the popup.
std::vector<std::string> Problems(const Language& language) {
    std::vector<std::string> problems;
    auto fonts = FontsFor(language.code);
    HeadlessGame::Options options;
    options.dataFolder = TILEDRIFT_ASSETS;
    options.testAds = true; // the popup offers a video: its longest texts
    HeadlessGame game(options);
    game.App().services.fonts.Use(*fonts);
    game.App().language = language.table;
    if (auto error = game.Load()) return {language.code + ": " + *error};

    for (auto& [label, text] : LabelsAndTexts(game.GetScene())) {
        std::string shown = label->text;
        label->text = text;
        const UIRect* rect = label->Owner().GetComponent<UIRect>();
        float size = label->FittedFontSize(), width = label->WidthAt(size);
        std::string where = language.code + ": " + PathOf(label->Owner()) + ": \"" + text + "\"";
        if (rect && width > rect->size.x + 0.5f)
            problems.push_back(
                where + " is " + std::to_string(int(width)) + " wide at size " +
                std::to_string(int(size)) + " in a box " + std::to_string(int(rect->size.x)) +
                " wide" +
                (label->minFontSize > 0
                     ? " (its floor, minFontSize " + std::to_string(int(label->minFontSize)) + ")"
                     : " (it has no minFontSize to shrink to)"));
        for (char32_t c : DecodeUtf8(text))
            if (!fonts->Has(c, label->bold)) {
                problems.push_back(where + " has U+" + std::to_string(std::uint32_t(c)) +
                                   ", which no face of the game draws");
                break;
            }
        label->text = shown;
    }

    std::vector<ScriptStep> script;
    EXPECT_FALSE(ParseScript("2.5 click PlayButton\n", script));
    game.SetScript(std::move(script));
    for (double at : {2.4, 5.0, 36.0}) { // the menu, the round with its hint, the popup
        game.RunUntil(at);
        DrawList list;
        Vec2 screen = game.GetScene().ViewportSize();
        BuildDrawList(game.GetScene(), {{0, 0}, screen}, list);
        for (const DrawText& run : list.texts)
            for (std::uint32_t i = run.firstItem; i < run.firstItem + run.itemCount; ++i) {
                const DrawCorners& c = list.items[i].corners;
                bool inside = std::all_of(c.begin(), c.end(), [&](Vec2 p) {
                    return p.x >= -0.5f && p.y >= -0.5f && p.x <= screen.x + 0.5f &&
                           p.y <= screen.y + 0.5f;
                });
                if (!inside) {
                    problems.push_back(language.code + ": \"" + run.text + "\" leaves the screen " +
                                       std::to_string(at) + " s in");
                    break;
                }
            }
    }
    return problems;
}

TEST(TextFit, EveryTextFitsItsBoxAndTheScreenInEveryLanguage) {
    auto languages = ShippedAndPseudo();
    ASSERT_GE(languages.size(), 3u); // English, the catalogues, the pseudo-language
    std::string report;
    for (const Language& language : languages)
        for (const std::string& problem : Problems(language))
            report += problem + "\n";
    if (!report.empty()) ADD_FAILURE() << "texts that do not fit:\n" << report;
}

} // namespace
} // namespace td::test
