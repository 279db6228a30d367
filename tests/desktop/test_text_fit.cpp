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
#include <map>
#include <optional>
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
            for (auto* rows : {&board->allTimeRows, &board->todayRows})
                for (auto& row : *rows)
                    add(row,
                        board->rowText.Fill({{"rank", rank}, {"name", name}, {"score", best}}));
            for (auto* scores : {&board->allTimeScores, &board->todayScores})
                for (auto& score : *scores)
                    add(score, board->scoreText.Fill({{"score", best}}));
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

/// Where a label's text lies as laid out, in the frame of the screen (panel) it is on, with
/// the panel and whether the label waits to be shown (an inactive object below the panel).
struct LaidText {
    std::string screen;
    bool waits = false;
    Vec2 min, max;
    /// The label's rectangle there: one in the same place as another's stands in for it.
    Vec2 rectMin, rectMax;
};
std::optional<LaidText> LaidOut(const UIText& label) {
    auto layout = label.Layout();
    if (layout.empty()) return std::nullopt;
    LaidText out{"", false, layout.front().bottomLeft, layout.front().topRight, {}, {}};
    if (const UIRect* rect = label.Owner().GetComponent<UIRect>()) {
        out.rectMin = rect->Min();
        out.rectMax = rect->Max();
    }
    for (const auto& c : layout) {
        out.min = {std::min(out.min.x, c.bottomLeft.x), std::min(out.min.y, c.bottomLeft.y)};
        out.max = {std::max(out.max.x, c.topRight.x), std::max(out.max.y, c.topRight.y)};
    }
    const GameObject* o = &label.Owner();
    for (; o->Parent() && o->Parent()->Parent(); o = o->Parent()) {
        const GameObject& parent = *o->Parent();
        Vec3 at = LocalOriginOf(*o, o->GetComponent<UIRect>(), parent.GetComponent<UIRect>());
        for (Vec2* corner : {&out.min, &out.max, &out.rectMin, &out.rectMax})
            *corner = {corner->x + at.x, corner->y + at.y};
        if (!o->ActiveSelf()) out.waits = true;
    }
    out.screen = o->Name();
    return out;
}

/// Labels on the same screen whose texts cross: each pair that can be shown at once, with
/// every text each label shows. Two that each wait to be shown, or two in the very same
/// rectangle ("No thanks" and "Back to menu"), take turns.
std::vector<std::string> Overlaps(const std::string& code,
                                  std::vector<std::pair<UIText*, std::string>> texts) {
    struct Placed {
        UIText* label;
        std::string text;
        LaidText box;
    };
    std::vector<Placed> placed;
    for (auto& [label, text] : texts) {
        std::string shown = label->text;
        label->text = text;
        label->fontSize = label->FittedFontSize(); // as it is drawn
        if (auto box = LaidOut(*label)) placed.push_back({label, text, *box});
        label->text = shown;
    }
    std::vector<std::string> problems;
    const float kTouch = 0.5f; // units two texts may share at an edge
    for (std::size_t i = 0; i < placed.size(); ++i)
        for (std::size_t j = i + 1; j < placed.size(); ++j) {
            const Placed &a = placed[i], &b = placed[j];
            if (a.label == b.label || a.box.screen != b.box.screen) continue;
            if (a.box.waits && b.box.waits) continue;
            auto same = [](Vec2 p, Vec2 q) {
                return std::fabs(p.x - q.x) < 0.5f && std::fabs(p.y - q.y) < 0.5f;
            };
            if (same(a.box.rectMin, b.box.rectMin) && same(a.box.rectMax, b.box.rectMax)) continue;
            bool cross = a.box.min.x + kTouch < b.box.max.x && b.box.min.x + kTouch < a.box.max.x &&
                         a.box.min.y + kTouch < b.box.max.y && b.box.min.y + kTouch < a.box.max.y;
            if (cross)
                problems.push_back(code + ": " + PathOf(a.label->Owner()) + " \"" + a.text +
                                   "\" and " + PathOf(b.label->Owner()) + " \"" + b.text +
                                   "\" overlap");
        }
    return problems;
}

/// What does not fit in one language: boxes, missing letters, neighbours that overlap, and
/// text off the screen in the menu, the round and the popup.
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

    auto texts = LabelsAndTexts(game.GetScene());
    for (auto& [label, text] : texts) {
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
    std::map<UIText*, float> sizes;
    for (auto& [label, text] : texts)
        sizes.emplace(label, label->fontSize);
    for (std::string& overlap : Overlaps(language.code, texts))
        problems.push_back(std::move(overlap));
    for (auto& [label, size] : sizes)
        label->fontSize = size;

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
