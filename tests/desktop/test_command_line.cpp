/*
 * Runs the built desktop game as a child process and checks what its caller gets: the exit status,
 * the printed text and the screenshot file. RunGame puts the command together and the tests read
 * the CommandResult. Status 0 means success, 2 a bad command line or script, and 1 that the data
 * or a display is lacking.
 */
#ifdef TILEDRIFT_HAS_SDL
#include "desktop/SdlSupport.h"
#include "support/RunCommand.h"

#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace td::test {
namespace {

namespace fs = std::filesystem;

using Result = CommandResult;

/// Runs the desktop game (built next to the headless runner) with a fixed command line.
Result RunGame(const std::string& arguments, const std::string& environment = "") {
    fs::path game = fs::path(TILEDRIFT_HEADLESS).parent_path() / "tiledrift";
    // The shell splits arguments, so callers quote paths themselves. environment stands before the
    // program and can therefore be a command such as "env -u DISPLAY" that starts it.
    return RunCommand(environment + " '" + game.string() + "' " + arguments);
}

TEST(CommandLine, HelpAndVersion) {
    Result help = RunGame("--help");
    EXPECT_EQ(help.status, 0);
    for (const char* flag : {"--data", "--seed", "--window", "--fullscreen", "--test-ads",
                             "--screenshot", "--at", "--script", "preferences.json"})
        EXPECT_NE(help.output.find(flag), std::string::npos) << flag;
    Result version = RunGame("--version");
    EXPECT_EQ(version.status, 0);
    // Compared whole, so --version may print nothing but this one line.
    EXPECT_EQ(version.output, std::string("tiledrift ") + TILEDRIFT_VERSION + "\n");
}

TEST(CommandLine, BadFlagsAreClearErrors) {
    // message needs to be only a part of the output. 7680x7680 is refused although neither side is
    // over 7680: it fits within neither 7680x4320 nor 4320x7680.
    struct Case {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"--bogus", "tiledrift: unknown option \"--bogus\""},
        {"--window 540", "tiledrift: --window needs WIDTHxHEIGHT in pixels, at least 90x160 and at "
                         "most 7680x4320 or 4320x7680 (an 8K screen), e.g. 540x960 (not \"540\")"},
        {"--window 20x30", "at least 90x160"},
        {"--window 16384x16384 --screenshot x.png", "at most 7680x4320 or 4320x7680"},
        {"--window 7680x7680", "at most 7680x4320"},
        {"--window", "--window needs WIDTHxHEIGHT"},
        {"--renderer opengl", "tiledrift: --renderer needs software or accelerated"},
        {"--at 2", "tiledrift: --at only goes with --screenshot FILE"},
        {"--screenshot x.png --at soon", "tiledrift: --at needs a game time in seconds"},
        {"--screenshot x.png --script /tmp", "tiledrift: --script: \"/tmp\" is a folder"},
        {"--screenshot /tmp", "tiledrift: --screenshot: \"/tmp\" is a folder"},
    };
    for (const Case& c : cases) {
        Result r = RunGame(c.arguments);
        EXPECT_EQ(r.status, 2) << c.arguments;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.arguments << "\n" << r.output;
        EXPECT_NE(r.output.find("--help"), std::string::npos) << c.arguments;
    }
}

// As in the designers' tools: data that cannot be loaded exits 1, also when there is none.
TEST(CommandLine, DataThatCannotBeLoadedExitsOne) {
    // The command line itself is well formed, hence status 1 and not the 2 of a bad flag.
    Result r = RunGame("--data /nonexistent/folder");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("tiledrift: no game data in /nonexistent/folder"), std::string::npos)
        << r.output;
    Result help = RunGame("--help");
    EXPECT_NE(help.output.find("1 when its data cannot be loaded"), std::string::npos);
    EXPECT_NE(help.output.find("no display"), std::string::npos);
}

TEST(CommandLine, WithoutADisplayTheGameSaysSoAndPointsToTheHeadlessRunner) {
    // SDL_VIDEODRIVER has to go too: EnsureSdl sets it to "offscreen" in this process, and a child
    // would inherit it.
    Result r = RunGame("", "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("there is no display"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("tiledrift-headless"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("--screenshot"), std::string::npos) << r.output;
}

TEST(CommandLine, AScreenshotNeedsNoDisplay) {
    // IMG_Load below runs in this process and needs SDL_image's PNG support.
    EnsureSdl();
    fs::path folder = fs::temp_directory_path() / ("tiledrift-shot-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "script.txt") << "0.2 press 540 960\n0.3 dump\n";
    Result r = RunGame("--screenshot '" + (folder / "shot.png").string() +
                           "' --window 270x480 --script '" + (folder / "script.txt").string() +
                           "' --seed 4",
                       "env -u DISPLAY -u WAYLAND_DISPLAY");
    EXPECT_EQ(r.status, 0) << r.output;
    SDL_Surface* shot = IMG_Load((folder / "shot.png").string().c_str());
    // Stops here if there is no picture, since the next lines read through the pointer.
    ASSERT_NE(shot, nullptr) << r.output;
    EXPECT_EQ(shot->w, 270);
    EXPECT_EQ(shot->h, 480);
    SDL_FreeSurface(shot);

    // The press lacks its Y. The script must be refused with the number of the line, and before a
    // picture is written, which the check for bad.png shows.
    std::ofstream(folder / "bad.txt") << "0.2 press 540\n";
    Result bad = RunGame("--screenshot '" + (folder / "bad.png").string() + "' --script '" +
                         (folder / "bad.txt").string() + "'");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.output.find("script line 1: press takes X Y"), std::string::npos) << bad.output;
    EXPECT_FALSE(fs::exists(folder / "bad.png"));
    fs::remove_all(folder);
}

} // namespace
} // namespace td::test
#endif
