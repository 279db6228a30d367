/*
 * Checks that data files held in memory answer like the same files on disk, both for single paths
 * and for the whole reading of the game's data. Copy loads a folder into memory, once as plain
 * text and once with its JSON kept parsed, and ReadAll runs the same readers over whichever source
 * it is given and returns their messages. The tests then compare the lists, first for the shipped
 * data, which must give none, and then for small folders broken in one place each.
 */
#include "app/common/GameApp.h"
#include "data/GameData.h"
#include "engine/core/Scene.h"
#include "engine/core/Services.h"
#include "engine/data/DataFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <list>

namespace td::test {
namespace {

namespace fs = std::filesystem;

TEST(MemoryFiles, AnswersAsAFolderOnDiskWould) {
    MemoryFiles files;
    files.Add("/assets/a.json", "{}");
    files.Add("/assets/scene/b.json", "[1]");
    struct Case {
        const char* path;
        const char* problem;
        bool folder;
    };
    // Folders are never added: one exists because a file lies beneath it. Paths are compared after
    // . and .. are resolved, and a file is no folder, so a path below a.json finds nothing.
    const Case cases[] = {
        {"/assets/a.json", "", false},
        {"/assets/./scene/../a.json", "", false},
        {"/assets/scene/b.json", "", false},
        {"/assets/scene", "not a regular file", true},
        {"/assets/scene/", "not a regular file", true},
        {"/assets", "not a regular file", true},
        {"/assets/sc", "no such file", false}, // a name's start is no folder
        {"/assets/a.json/x", "no such file", false},
        {"/other/a.json", "no such file", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(files.FileProblem(c.path), c.problem) << c.path;
        EXPECT_EQ(files.IsFolder(c.path), c.folder) << c.path;
    }
    // The old content shows that Read replaces the text and does not append to it.
    std::string text = "left over";
    EXPECT_TRUE(files.Read("/assets/scene/../scene/b.json", text));
    EXPECT_EQ(text, "[1]");
    EXPECT_FALSE(files.Read("/assets/missing.json", text));
    std::string problem;
    EXPECT_EQ(files.RealPath("/assets/scene/./b.json", problem), fs::path("/assets/scene/b.json"));
    EXPECT_FALSE(files.RealPath("/assets/missing.json", problem));
    EXPECT_EQ(problem, "no such file");
}

/// Every file under folder, kept in memory under the same paths.
/// parsed: the same with every JSON file that parses kept parsed, as a verifier keeps them.
struct Copy {
    // Members are built in the order they are declared, so files must stand before parsed, which
    // is constructed from it.
    MemoryFiles files;
    ParsedFiles parsed{files};
    // A list keeps each string at its address while more are added. A vector could move them as it
    // grows.
    std::list<std::string> contents;
    explicit Copy(const fs::path& folder) {
        for (auto& entry : fs::recursive_directory_iterator(folder)) {
            // Folders themselves are skipped, so an empty one leaves no trace in memory.
            if (!entry.is_regular_file()) continue;
            // Binary mode keeps the bytes as they are, with no translation of line ends.
            std::ifstream in(entry.path(), std::ios::binary);
            contents.emplace_back(std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>());
            files.Add(entry.path(), contents.back());
            // Keep gets the path alone, so the text must have been added to files first.
            if (entry.path().extension() == ".json") parsed.Keep(entry.path());
        }
    }
};

std::vector<std::string> ReadAll(const fs::path& folder, const DataFiles& files) {
    TypeRegistry registry;
    RegisterGameTypes(registry);
    GameData data;
    std::vector<std::string> errors = ReadGameData(registry, folder, data, files);
    Services services;
    Scene scene(services);
    // The scene is read even when the data had errors, so the list holds the messages of both, the
    // data's first.
    auto more = ReadScene(data, registry, scene, folder / "scene.json", files);
    errors.insert(errors.end(), more.begin(), more.end());
    return errors;
}

TEST(MemoryFiles, TheShippedDataReadsFromMemoryAsFromDisk) {
    Copy copy(TILEDRIFT_ASSETS);
    EXPECT_EQ(ReadAll(TILEDRIFT_ASSETS, copy.files), std::vector<std::string>{});
    EXPECT_EQ(ReadAll(TILEDRIFT_ASSETS, copy.parsed), std::vector<std::string>{});
    // The ./ in the path shows that a kept file is found under another spelling of its name.
    EXPECT_TRUE(copy.parsed.Kept(fs::path(TILEDRIFT_ASSETS) / "./scene.json"));
    TypeRegistry registry;
    RegisterGameTypes(registry);
    GameData fromDisk, fromMemory;
    ASSERT_FALSE(LoadGameData(registry, TILEDRIFT_ASSETS, fromDisk));
    ASSERT_FALSE(LoadGameData(registry, TILEDRIFT_ASSETS, fromMemory, copy.files));
    EXPECT_EQ(fromMemory.assets.Names("Sprite"), fromDisk.assets.Names("Sprite"));
    EXPECT_EQ(fromMemory.config, fromDisk.config);
}

/// Bad data gives the same messages from memory, parsed or not, as from the disk.
TEST(MemoryFiles, BadDataIsReportedAsFromDisk) {
    fs::path dir = fs::temp_directory_path() / "tiledrift-memory-files";
    struct Case {
        const char* name;
        const char* file;
        const char* text;
    };
    const Case cases[] = {
        {"missing picture", "sprites.json", R"({"sprites": {"tile": "sprites/none.png"}})"},
        {"folder as picture", "sprites.json", R"({"sprites": {"tile": "sprites"}})"},
        {"name leaving the folder", "sprites.json", R"({"sprites": {"tile": "../x.png"}})"},
        {"bad JSON", "events.json", "{\n  \"Poke\": {,\n}"},
        {"missing include", "scene.json", R"({"include": ["scene/none.json"], "objects": []})"},
        {"include of a folder", "scene.json", R"({"include": ["sprites"], "objects": []})"},
        {"config of a folder", "config.json/x", "{}"},
    };
    for (const Case& c : cases) {
        // Starting from nothing keeps one case out of the next, for example the folder that the
        // last case makes of config.json.
        fs::remove_all(dir);
        fs::create_directories(dir / "sprites");
        auto write = [&](const fs::path& name, const std::string& text) {
            fs::create_directories((dir / name).parent_path());
            std::ofstream(dir / name) << text;
        };
        write("settings.json", R"({"GameSettings": {}})");
        write("events.json", "{}");
        write("sprites.json", R"({"sprites": {"tile": "sprites/tile.png"}})");
        // The picture's content does not matter here, but the file must exist: it also makes
        // sprites a folder in the memory copy.
        write("sprites/tile.png", "");
        write("kinds.json", "{}");
        write("sounds.json", "{}");
        write("scene.json", R"({"objects": []})");
        // Written after the valid files, so it replaces the one it names. For config.json/x, write
        // makes config.json a folder.
        write(c.file, c.text);
        Copy copy(dir);
        std::vector<std::string> fromDisk = ReadAll(dir, DiskFiles());
        // Two empty lists would be equal as well, so the disk must first be shown to report
        // something.
        EXPECT_FALSE(fromDisk.empty()) << c.name;
        EXPECT_EQ(ReadAll(dir, copy.files), fromDisk) << c.name;
        EXPECT_EQ(ReadAll(dir, copy.parsed), fromDisk) << c.name;
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace td::test
