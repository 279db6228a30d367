#ifdef TILEDRIFT_HAS_SDL
// A session of the desktop game, recorded from a script in its offscreen mode, replayed by the
// headless runner.

#include "app/common/Headless.h"
#include "desktop/SdlSupport.h"
#include "support/RunCommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace td::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

using Result = CommandResult;

Result Shell(const std::string& command) {
    return RunCommand(command);
}

std::string Quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

/// The viewport point of a control's centre once the menu has come in, where a finger would
/// press it.
Vec2 CentreOf(const std::string& name) {
    HeadlessGame::Options options;
    options.dataFolder = TILEDRIFT_ASSETS;
    HeadlessGame game(options);
    EXPECT_FALSE(game.Load());
    game.RunUntil(2);
    GameObject* control =
        game.GetScene().FindFirst([&](const GameObject& o) { return o.Name() == name; });
    if (!control) return {};
    auto* rect = control->GetComponent<UIRect>();
    Vec2 centre = (rect->Min() + rect->Max()) * 0.5f;
    Vec3 canvas = control->TransformPoint({centre.x, centre.y, 0});
    return {canvas.x + 540, 960 - canvas.y};
}

TEST(RecordReplay, AnOffscreenDesktopSessionReplaysHeadlessToTheSameFinalState) {
    EnsureSdl();
    fs::path dir = fs::temp_directory_path() / ("tiledrift-replay-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path game = fs::path(TILEDRIFT_HEADLESS).parent_path() / "tiledrift";
    Vec2 play = CentreOf("PlayButton");
    // Play, taps on the board (collects and misses alike), a stretch in the background, and
    // at the time-out the offer declined by a script's click.
    std::ofstream(dir / "script.txt")
        << "2 press " << play.x << ' ' << play.y
        << "\n3.5 tap 2 3\n4 tap 1 1\n4.6 tap 4 6\n5 background\n"
           "6 foreground\n6.2 click ResumeButton\n7 tap 3 3\n8 tap 0 0\n9 tap 5 2\n"
           "36 click DeclineButton\n";
    Result recorded =
        Shell("env -u DISPLAY -u WAYLAND_DISPLAY " + Quoted(game) + " --data " +
              Quoted(TILEDRIFT_ASSETS) + " --screenshot " + Quoted(dir / "end.png") + " --script " +
              Quoted(dir / "script.txt") + " --at 40 --seed 11 --pref HighScore=25 --record " +
              Quoted(dir / "session.tdrec") + " --dump " + Quoted(dir / "end.json"));
    ASSERT_EQ(recorded.status, 0) << recorded.output;
    json desktop = json::parse(std::ifstream(dir / "end.json"));
    EXPECT_EQ(desktop["dump"]["round"]["bestLabel"], "25");
    EXPECT_NE(desktop["dump"]["round"]["lastScoreLabel"], "") << "the round did not end";

    std::string replay = std::string("'") + TILEDRIFT_HEADLESS + "' --data " +
                         Quoted(TILEDRIFT_ASSETS) + " --replay " + Quoted(dir / "session.tdrec");
    Result replayed = Shell(replay + " --dump");
    ASSERT_EQ(replayed.status, 0) << replayed.output;
    std::string last =
        replayed.output.substr(replayed.output.rfind("\n{", replayed.output.size() - 2) + 1);
    EXPECT_EQ(json::parse(last), desktop);
    Result again = Shell(replay + " --dump");
    EXPECT_EQ(again.output, replayed.output) << "a second replay differs";

    // Other data: refused, nothing replayed.
    fs::copy(TILEDRIFT_ASSETS, dir / "data", fs::copy_options::recursive);
    std::ofstream(dir / "data" / "events.json", std::ios::app) << "\n";
    Result other = Shell(std::string("'") + TILEDRIFT_HEADLESS + "' --data " +
                         Quoted(dir / "data") + " --replay " + Quoted(dir / "session.tdrec"));
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.output.find("the recording was made with other designer data"),
              std::string::npos)
        << other.output;
    EXPECT_EQ(other.output.find("{\"frame\""), std::string::npos) << "no trace";

    Result script = Shell(replay + " --seed 3");
    EXPECT_EQ(script.status, 2);
    EXPECT_NE(script.output.find("--replay takes --data, --trace and --dump, not --seed"),
              std::string::npos)
        << script.output;
    fs::remove_all(dir);
}

} // namespace
} // namespace td::test
#endif
