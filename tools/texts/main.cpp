// tiledrift-texts: the player's texts of a data folder, for tools/po.py.
//   tiledrift-texts [--data DIR] list            every text as the data gives it, in reading
//                                                order: [{"msgid", "where", "counts"}]
//   tiledrift-texts [--data DIR] [--table FILE] outside
//                                                the texts shown outside the game (texts.json),
//                                                in the table's language, settings filled in
// Exit status 0, 1 when the data cannot be read, 2 for bad arguments.

#include "app/common/GameApp.h"
#include "data/Catalogue.h"
#include "data/GameData.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

int Usage(const std::string& problem) {
    std::cerr << "tiledrift-texts: " << problem
              << "\nusage: tiledrift-texts [--data DIR] [--table FILE] list|outside\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    fs::path data = TILEDRIFT_SOURCE_ASSETS, table;
    std::string command;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if ((arg == "--data" || arg == "--table") && i + 1 < argc)
            (arg == "--data" ? data : table) = argv[++i];
        else if ((arg == "list" || arg == "outside") && command.empty())
            command = arg;
        else
            return Usage("unknown argument \"" + arg + "\"");
    }
    if (command.empty()) return Usage("say list or outside");

    td::TypeRegistry registry;
    td::RegisterGameTypes(registry);
    td::GameData game;
    std::vector<td::SourceText> texts;
    game.sourceTexts = &texts;
    if (!table.empty()) {
        std::ifstream in(table, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        if (!in) error = "cannot be read";
        if (error.empty()) game.language = td::Catalogue::Parse(text.str(), error);
        if (!game.language) {
            std::cerr << table.generic_string() << ": " << error << '\n';
            return 1;
        }
    }
    auto errors = td::ReadGameData(registry, data, game);
    td::Services services;
    td::Scene scene(services);
    if (errors.empty()) errors = td::ReadScene(game, registry, scene, data / "scene.json");
    if (!errors.empty()) {
        for (const std::string& e : errors)
            std::cerr << e << '\n';
        return 1;
    }

    json out;
    if (command == "list") {
        out = json::array();
        std::string root = data.generic_string() + "/";
        for (const td::SourceText& t : texts) {
            std::string where = t.where;
            if (where.rfind(root, 0) == 0) where = "assets/" + where.substr(root.size());
            out.push_back({{"msgid", t.msgid}, {"where", where}, {"counts", t.counts}});
        }
    } else {
        out = json::object();
        for (const std::string& name : game.assets.Names(td::AssetKind<td::PlayerText>::name))
            out[name] = game.Find<td::PlayerText>(name)->text;
    }
    std::cout << out.dump(1) << '\n';
    return 0;
}
