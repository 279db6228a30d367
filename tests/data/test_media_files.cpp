/*
 * Checks that damaged picture and sound files are told from whole ones, first on bytes in memory
 * and then on a folder of game data. The first test passes real assets and variants cut or altered
 * from them to the picture or sound checker. The second spoils files in a temporary copy of the
 * assets, then compares the full list of errors with the single one that loading the game returns.
 */
#include "data/MediaFiles.h"

#include "app/common/GameApp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace td::test {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as stored, since the tests cut and patch them by offset. A file that
// can't be opened gives an empty string, not an error.
std::string Shipped(const std::string& name) {
    std::ifstream in(fs::path(TILEDRIFT_ASSETS) / name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A whole PNG of 68 bytes whose header declares 20000 x 20000 pixels (1.6 GB decoded).
const std::string kHugePng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x4e\x20\x00\x00"
    "\x4e\x20\x08\x06\x00\x00\x00\xe3\x70\x46\x39\x00\x00\x00\x0b\x49\x44\x41\x54\x78\x9c\x63"
    "\x60\x40\x05\x00\x00\x10\x00\x01\x39\xbd\x8f\x65\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42"
    "\x60\x82",
    68);

TEST(MediaFiles, BrokenPicturesAndSoundsAreToldFromWholeOnes) {
    const std::string png = Shipped("sprites/tile_blue.png");
    const std::string ogg = Shipped("sounds/match_1.ogg");
    std::string badSum = png;
    // The signature (8 bytes), chunk length (4) and chunk type (4) put the IHDR data at offset 16,
    // so byte 20 lies inside it. One bit flips while the stored check sum stays, so the two
    // disagree.
    badSum[20] ^= 1; // the header's width
    struct Case {
        const char* name;
        std::string bytes;
        bool picture;
        // Matched as a part of the message, so it needn't be the whole wording.
        const char* problem; // empty: whole
    } cases[] = {
        {"a shipped picture", png, true, ""},
        {"text named .png", "not really a png\n", true, "it does not start as a PNG file does"},
        {"an empty picture", "", true, "an empty file"},
        {"half a picture", png.substr(0, png.size() / 2), true, "runs past the end of the file"},
        {"a picture without its end", png.substr(0, png.size() - 12), true, "cut short"},
        {"a damaged header", badSum, true, "the check sum of its IHDR chunk is wrong"},
        {"a picture declaring 20000 x 20000", kHugePng, true,
         "it declares 20000 x 20000 pixels, more than the 4096 a side the game decodes"},
        {"a shipped sound", ogg, false, ""},
        {"text named .ogg", "this is text\n", false, "it does not start with an Ogg page"},
        {"an empty sound", "", false, "an empty file"},
        {"half a sound", ogg.substr(0, ogg.size() / 2), false, "cut short"},
        {"a sound that is not Vorbis or Opus", ogg.substr(0, 28) + "\x80theora" + ogg.substr(35),
         false, "its Ogg stream is neither Vorbis nor Opus"},
    };
    for (const auto& c : cases) {
        auto problem = c.picture ? PictureProblem(c.bytes) : SoundProblem(c.bytes);
        if (std::string(c.problem).empty()) {
            EXPECT_FALSE(problem) << c.name << ": " << *problem;
            continue;
        }
        // Stops the test when nothing was reported, because the next line dereferences the result.
        ASSERT_TRUE(problem) << c.name;
        EXPECT_NE(problem->find(c.problem), std::string::npos) << c.name << ": " << *problem;
    }
}

// The check and the game's start name each broken file where the data names it.
TEST(MediaFiles, TheCheckAndTheStartReportABrokenFileWithItsPlace) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    fs::path copy = fs::temp_directory_path() / ("tiledrift-media-" + std::to_string(::getpid()));
    // A leftover folder must go first: the recursive copy is not told to overwrite, so it would
    // throw on files already there.
    fs::remove_all(copy);
    fs::copy(TILEDRIFT_ASSETS, copy, fs::copy_options::recursive);
    std::ofstream(copy / "sprites/tile_blue.png", std::ios::trunc) << "not really a png\n";
    // PNG bytes under an .ogg name, so the sound fails at its first page. Each temporary stream
    // closes at the end of its statement, which puts the bytes on disk before the check reads
    // them.
    std::ofstream(copy / "sounds/match_2.ogg", std::ios::trunc | std::ios::binary) << kHugePng;
    std::ofstream(copy / "sprites/star.png", std::ios::trunc | std::ios::binary) << kHugePng;
    const std::string shown = copy.generic_string();
    std::vector<std::string> expected{
        shown + "/sprites.json: /sprites/star: the file \"sprites/star.png\" is not a PNG picture "
                "(it declares 20000 x 20000 pixels, more than the 4096 a side the game decodes)",
        shown + "/sprites.json: /sprites/tile_blue: the file \"sprites/tile_blue.png\" is not a "
                "PNG picture (it does not start as a PNG file does)",
        shown + "/sounds.json: /groups/match/variations/match_2: the file "
                "\"sounds/match_2.ogg\" is not an Ogg Vorbis or Opus sound (it does not start "
                "with an Ogg page)",
    };
    // Whole lists are compared, so an extra error or another order fails too. The order is that of
    // the report, not of the writes above: star comes before tile_blue.
    EXPECT_EQ(CheckGameData(copy), expected);
    GameApp app;
    // Loading gives back just the first error of the same list.
    EXPECT_EQ(app.Load(copy), expected.front());
    fs::remove_all(copy);
}

} // namespace
} // namespace td::test
