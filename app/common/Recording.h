#pragma once
// Recordings of played sessions, to be replayed frame for frame by the headless runner.
//
// A recording is a text file, one item a line:
//   tiledrift-recording 1          format and its version, always the first line
//   version 0.1.0                  the game that made it
//   data 3f2a...                   hash of the designer data folder (DataFolderHash)
//   seed 42                        the game's random seed
//   test-ads 0|1                   whether the built-in test adverts ran
//   pref KEY VALUE | pref KEY none a stored preference as the game first read it
//   close-advert                   the test advert was closed early, before the next frame
//   click NAME                     a script clicked the control on object NAME, before the
//                                  next frame (the offscreen mode's scripts; a player presses)
//   frame SECONDS [background]     one frame: its elapsed real time, and whether the game was
//                                  in the background (game time stands still there)
//   press X Y                      a press of the pointer at a viewport point, delivered in
//                                  the frame above
//   key NAME                       a game key (up, down, left, right, next, previous, press,
//                                  back, pause) delivered in the frame above
//   idle COUNT SECONDS [background]  COUNT frames of SECONDS each that the game slept through
//                                  (nothing had work), counted without running them
//   round                          the recording holds one round alone, as a ranked score is
//                                  sent: seed is the ticket's, the game starts it with
//                                  Services::roundSeed, and the frames are those after the frame
//                                  that raised StartGame, up to the one that raised GameOver
//   score N                        (a round alone) the score the player's game reported
// A round alone has its frames' times exactly as played (the same float text as any other
// recording) and no pref lines: a round reads no preference that changes its play.
// The writer holds its lines in memory for at most a quarter of a second (and writes them
// before the game sleeps at rest); a crash writes them out before its report, so a session
// that crashes leaves its recording up to the frame that crashed, and one killed outright
// loses at most that quarter second. A last line without its line end is a cut and is left
// out.

#include "app/common/Headless.h"
#include "engine/core/CrashReporter.h"
#include "engine/core/GameKey.h"
#include "engine/core/Math.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <future>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace td {

class GameEvent;
struct EventPayload;
class IPreferences;
class Scene;
class Services;

struct Recording {
    static constexpr int kFormat = 1;

    struct Frame {
        float elapsed = 0;
        bool background = false;
        bool closeAdvert = false;        // before this frame
        std::vector<std::string> clicks; // before this frame, after closeAdvert
        std::vector<Vec2> presses;       // delivered in this frame
        /// More than 0: not a frame that ran but a run of that many frames slept through,
        /// each of elapsed; it has no clicks and no presses.
        std::int64_t slept = 0;
        std::vector<GameKey> keys{}; // delivered in this frame
    };
    /// The most frames one idle line may stand for: an hour at 30 frames a second.
    static constexpr std::int64_t kMostSleptFrames = 108000;

    std::string version;
    std::string dataHash;
    std::uint64_t seed = 1;
    bool testAds = false;
    /// One round alone, started from seed (see the format above).
    bool roundAlone = false;
    /// The score the recording's own game reported at the round's end (a round alone).
    std::optional<std::int32_t> score;
    /// Stored preferences the game read before writing them: value, or none when absent.
    std::map<std::string, std::optional<std::int32_t>> preferences;
    std::vector<Frame> frames;
};

/// Reads a recording from its bytes. Returns the error, with its line number, for anything
/// that is not a recording; never throws, whatever the bytes.
std::optional<std::string> ParseRecording(std::string_view bytes, Recording& out);

/// The text of a whole recording, as the writer makes it.
std::string RecordingText(const Recording& recording);

/// The format's first word.
inline constexpr std::string_view kRecordingMagic = "tiledrift-recording";
/// Shortest text that reads back as the same float (the format's times and points).
std::string RecordingFloatText(float v);
/// A word the format carries: printable ASCII, no space.
bool RecordingWord(std::string_view word);

/// A hash (16 hex digits) of every file in a designer data folder: names and contents.
std::string DataFolderHash(const std::filesystem::path& folder);

/// Writes a session's recording as it is played. Attach it to the game's scene after Load;
/// it must outlive the scene's last frame, or be detached first.
class SessionRecorder {
public:
    /// Starts the file with the header; none, with the error, when it cannot be written.
    static std::unique_ptr<SessionRecorder> Create(const std::filesystem::path& file,
                                                   const Recording& header, std::string& error);
    ~SessionRecorder();

    /// Records every frame of the scene, the runs of frames it sleeps through and the presses
    /// it delivers.
    void Attach(Scene& scene);
    /// Stops recording the scene's frames; what was recorded is in the file then.
    void Detach(Scene& scene);
    /// The test advert was closed early; applies before the next frame.
    void AdvertClosedEarly();
    /// A script clicked a control (HeadlessGame::Click); applies before the next frame.
    void Clicked(const std::string& objectName);
    /// A preference as first read (recorded once per key, never after the game wrote it).
    void PreferenceRead(const std::string& key, std::optional<std::int32_t> value);
    void PreferenceWritten(const std::string& key) { seenKeys_.insert(key); }
    const std::filesystem::path& File() const { return file_; }
    /// Writes the lines held back so far (before the game sleeps: a rest may be long).
    void Flush();

    /// How long lines wait in memory at most, as long as frames come.
    static constexpr std::chrono::milliseconds kHoldAtMost{250};

private:
    /// The recorder with its file made, before any line; none, with the error, when it cannot be.
    static std::unique_ptr<SessionRecorder> Open(const std::filesystem::path& file,
                                                 std::string& error);
    friend std::unique_ptr<SessionRecorder>
    StartSessionRecording(const std::filesystem::path&, const std::string&,
                          const std::filesystem::path&, std::uint64_t, bool, std::string&);
    SessionRecorder() = default;
    void Line(std::string_view text);
    void Append(std::string_view text);
    /// Writes the header once the data's hash is there, with the lines held back meanwhile.
    void WriteHeld(bool wait);

    std::filesystem::path file_;
    int fd_ = -1;
    // The lines not written yet, which a crash writes out (CrashReporter::SetHeldBytes): a
    // system call for every frame's line cost more than the rest of the recording.
    static constexpr std::size_t kHeldBytes = 16 * 1024;
    std::unique_ptr<char[]> pending_;
    CrashReporter::HeldBytes crashHeld_;
    std::chrono::steady_clock::time_point writtenAt_;
    std::set<std::string> seenKeys_;
    // While the data folder is hashed on a worker thread: the header, and the lines after it.
    std::future<std::string> hash_;
    Recording header_;
    std::string held_;
};

/// Keeps one round alone in memory, the way a ranked submission carries it: from the frame
/// after the one that raised StartGame up to the one that raised GameOver, with that score.
/// Tell it the game's events (HeadlessGame::onEvent or GameApp::eventMonitor) and attach it to
/// the scene; the scene's own handlers go on being called.
class RoundRecorder {
public:
    /// The most frames a round alone is sent with, as the server takes them (RoundLimits).
    static constexpr std::size_t kMostFrames = 120000;
    RoundRecorder(std::string version, std::string dataHash, bool testAds);
    void Attach(Scene& scene);
    void OnEvent(const GameEvent& event, const EventPayload& payload, const Services& services);
    /// A script clicked a control (HeadlessGame::Click); applies before the next frame.
    void Clicked(const std::string& objectName);
    void AdvertClosedEarly();
    /// The round has ended: Round() is the whole of it.
    bool Done() const { return done_; }
    const Recording& Round() const { return round_; }
    /// Drops the round recorded so far (or the finished one): the next StartGame starts anew.
    void Restart();

private:
    Recording round_;
    bool recording_ = false, done_ = false;
    bool pendingClose_ = false;
    std::vector<std::string> pendingClicks_;
};

/// Starts recording a session to file: the game's version, the data folder's hash, seed and
/// test-ads flag; crash reports from now on name the file. The folder is hashed on a worker
/// thread, away from the game's start: the lines wait in memory until the hash is there (a
/// few milliseconds), and the recorder's destruction writes them in any case.
std::unique_ptr<SessionRecorder> StartSessionRecording(const std::filesystem::path& file,
                                                       const std::string& version,
                                                       const std::filesystem::path& dataFolder,
                                                       std::uint64_t seed, bool testAds,
                                                       std::string& error);

/// A new file name for a session's recording in folder (made if missing), after the time;
/// recordings there beyond the newest keep - 1 are deleted, so keep remain with the new one.
std::filesystem::path NewSessionRecordingFile(const std::filesystem::path& folder,
                                              std::size_t keep);

/// Preferences that tell a recorder what the game reads before it writes.
std::unique_ptr<IPreferences> RecordedPreferences(IPreferences& inner, SessionRecorder& recorder);

/// Why a recording cannot be replayed with this version of the game and this data, or none.
std::optional<std::string> ReplayMismatch(const Recording& recording, const std::string& version,
                                          const std::filesystem::path& dataFolder);

/// The headless game a replay needs: the recording's seed, test adverts and preferences.
HeadlessGame::Options ReplayOptions(const Recording& recording, const std::string& dataFolder);

/// Plays the recording's frames, in order, on a loaded game made with ReplayOptions. A run of
/// slept frames is counted as the game did when the scene has no work for it, and otherwise
/// run frame by frame (a recording that does not fit the game still plays its frame times).
void ReplayFrames(const Recording& recording, HeadlessGame& game);
/// Plays one recorded frame that is not a run of slept ones: the advert's early close, the
/// clicks, the background, the presses, then the frame itself.
void PlayFrame(const Recording::Frame& frame, HeadlessGame& game);

/// The headless runner's --replay: reads, checks and replays the file with the data folder,
/// writing the trace (and a last dump line when asked). Returns the exit status: 0 done,
/// 1 the recording does not fit this game or data (nothing replayed), 2 not a recording.
int RunReplay(const std::filesystem::path& file, const std::string& dataFolder,
              const std::string& version, bool dumpAtEnd, std::ostream& trace,
              std::ostream& errors);

} // namespace td
