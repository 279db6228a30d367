/*
 * Turns a play session into a text recording and plays such a recording back. On the writing side,
 * scene hooks and a preferences wrapper feed SessionRecorder one line at a time; the lines pass
 * through a fixed buffer, shared with the crash reporter, on their way to the file. If the hash of
 * the designer data is still being computed on another thread, lines wait in memory, because the
 * header that carries the hash must come first in the file. On the reading side, ParseRecording
 * rebuilds the frames, ReplayMismatch refuses another version or other data, and ReplayFrames
 * drives a HeadlessGame with the same input. Writer and reader share limits and line order, so a
 * change to one needs the same change in the other.
 */
#include "app/common/Recording.h"

#include "engine/core/CrashReporter.h"
#include "engine/core/Numbers.h"
#include "engine/core/Preferences.h"
#include "engine/core/Scene.h"
#include "events/GameEvent.h"
#include "services/sdk/Ads.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace td {

namespace {

std::string FloatText(float v) {
    return RecordingFloatText(v);
}

/// A line's words, without a copy or an allocation. No item takes more than four, so a fifth
/// only marks the line as having too many.
struct LineWords {
    // One more than the longest item, an idle run in the background with its four words. A line of
    // seven words therefore counts as five, which fails every size check in ParseRecording.
    static constexpr std::size_t kMost = 5;
    std::array<std::string_view, kMost> words;
    std::size_t count = 0;
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    std::string_view operator[](std::size_t i) const { return words[i]; }
};

// The words are views into the line, so they are valid just as long as the bytes they were cut
// from. Only spaces separate words; a tab stays part of one.
LineWords Words(std::string_view line) {
    LineWords words;
    std::size_t i = 0;
    while (i < line.size() && words.count < LineWords::kMost) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ')
            ++i;
        // Trailing spaces leave start at the end of the line, and this test keeps them from adding
        // an empty word. Callers may therefore read the first character of any counted word.
        if (i > start) words.words[words.count++] = line.substr(start, i - start);
    }
    return words;
}

// Empty, overlong and non-finite words give nullopt, so no infinity or NaN from a file gets into a
// frame's time or a press.
std::optional<float> ReadFloat(std::string_view word) {
    if (word.empty() || word.size() > 40) return std::nullopt;
#if defined(__cpp_lib_to_chars) // from_chars for floats, which not every standard library has
    // The writer's plain decimals, read without a copy and without the locale. Anything else
    // (a zero, a subnormal, a sign, hexadecimal) takes strtof's way, which decides as before.
    float quick = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), quick);
    // The whole word must be used up, so "1.5x" is not taken as 1.5 here. Requiring a normal
    // number sends zero and infinity on to ParseFloat as well.
    if (ec == std::errc{} && end == word.data() + word.size() && std::isnormal(quick)) return quick;
#endif
    std::optional<float> v = ParseFloat(std::string(word));
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

// Takes digits alone, with no sign or space, and gives nullopt above max. The length limit of 20
// is enough for the largest 64-bit value.
std::optional<std::uint64_t> ReadWhole(std::string_view word, std::uint64_t max) {
    if (word.empty() || word.size() > 20) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return std::nullopt;
        std::uint64_t digit = std::uint64_t(c - '0');
        // Tests before multiplying, so v cannot wrap. With max 2147483647 and v at 214748364, a
        // next digit of 7 gives a bound of 214748364 and passes, while an 8 gives 214748363 and is
        // refused.
        if (v > (max - digit) / 10) return std::nullopt;
        v = v * 10 + digit;
    }
    return v;
}

bool Printable(std::string_view word) {
    return RecordingWord(word);
}

} // namespace

// Returns nullopt on success, otherwise the reason, with the line number where one applies. On
// failure out keeps whatever was read before the bad line, so a caller must not use it then.
// Clicks and an advert's closing stand before the frame they belong to and are gathered until it
// comes; presses and keys stand after their frame and are added to the last one.
std::optional<std::string> ParseRecording(std::string_view bytes, Recording& out) {
    out = Recording{};
    int lineNo = 0;
    bool sawVersion = false, sawData = false, sawSeed = false;
    bool pendingClose = false;
    std::vector<std::string> pendingClicks;
    // Captures lineNo by reference, so each message carries the number of the line being read at
    // that moment.
    auto fail = [&](const std::string& why) {
        return "line " + std::to_string(lineNo) + ": " + why;
    };
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) break; // cut off mid-line: left out
        std::string_view line = bytes.substr(at, end - at);
        at = end + 1;
        ++lineNo;
        // Accepts files whose line ends were changed to CR LF; otherwise the last word of each
        // line would carry the CR and fail its check.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (lineNo == 1) {
            auto w = Words(line);
            if (w.size() != 2 || w[0] != kRecordingMagic) return fail("not a Tiledrift recording");
            // The format is checked before any other item is read, so a recording of another
            // format is reported as such and not as an unknown item further down.
            if (w[1] != std::to_string(Recording::kFormat))
                return fail("a recording of format " + std::string(w[1].substr(0, 20)) +
                            "; this game reads format " + std::to_string(Recording::kFormat));
            continue;
        }
        auto w = Words(line);
        if (w.empty()) continue;
        std::string_view item = w[0];
        if (item == "frame") {
            if (w.size() < 2 || w.size() > 3 || (w.size() == 3 && w[2] != "background"))
                return fail("frame takes SECONDS and, in the background, the word background");
            auto elapsed = ReadFloat(w[1]);
            if (!elapsed || *elapsed < 0 || *elapsed > 3600)
                return fail("a frame's time is seconds from 0 to 3600");
            out.frames.push_back(
                {*elapsed, w.size() == 3, pendingClose, std::move(pendingClicks), {}});
            // The frame has taken over both pending items, so they start afresh for the next one.
            // The clear matters because a moved-from vector may hold anything.
            pendingClose = false;
            pendingClicks.clear();
        } else if (item == "idle") {
            if (w.size() < 3 || w.size() > 4 || (w.size() == 4 && w[3] != "background"))
                return fail("idle takes COUNT SECONDS and, in the background, the word background");
            auto count = ReadWhole(w[1], std::uint64_t(Recording::kMostSleptFrames));
            if (!count || *count == 0)
                return fail("an idle run is 1 to " + std::to_string(Recording::kMostSleptFrames) +
                            " frames");
            auto elapsed = ReadFloat(w[2]);
            if (!elapsed || *elapsed < 0 || *elapsed > 1)
                return fail("an idle frame's time is seconds from 0 to 1");
            // An idle run stands for many equal frames in one entry, with slept as its count. It
            // leaves pending clicks and a pending advert closing alone, so these pass over the run
            // to the next frame line.
            Recording::Frame run;
            run.elapsed = *elapsed;
            run.background = w.size() == 4;
            run.slept = std::int64_t(*count);
            out.frames.push_back(std::move(run));
        } else if (item == "press") {
            // A run has no single frame that a press could belong to, so input directly after an
            // idle line is an error.
            if (!out.frames.empty() && out.frames.back().slept > 0)
                return fail("a press comes after the frame it is in, not after an idle run");
            if (out.frames.empty()) return fail("a press comes after the frame it is in");
            auto x = w.size() == 3 ? ReadFloat(w[1]) : std::nullopt;
            auto y = w.size() == 3 ? ReadFloat(w[2]) : std::nullopt;
            if (!x || !y) return fail("press takes the numbers X Y");
            out.frames.back().presses.push_back({*x, *y});
        } else if (item == "key") {
            if (out.frames.empty() || out.frames.back().slept > 0)
                return fail("a key comes after the frame it is in");
            auto key = w.size() == 2 ? GameKeyNamed(w[1]) : std::nullopt;
            if (!key)
                return fail("key takes one of up, down, left, right, next, previous, press, back, "
                            "pause");
            out.frames.back().keys.push_back(*key);
        } else if (item == "click") {
            if (w.size() != 2 || !Printable(w[1]) || w[1].size() > 200)
                return fail("click takes the name of an object");
            pendingClicks.emplace_back(w[1]);
        } else if (item == "close-advert") {
            if (w.size() != 1) return fail("close-advert takes nothing");
            pendingClose = true;
        } else if (item == "pref") {
            if (w.size() != 3 || !Printable(w[1]) || w[1].size() > 200)
                return fail("pref takes KEY VALUE, or KEY none");
            std::optional<std::int32_t> value;
            if (w[2] != "none") {
                // The sign is cut off first because ReadWhole takes digits alone. A lone "-"
                // leaves an empty word, which is refused.
                bool negative = w[2][0] == '-';
                auto n = ReadWhole(negative ? w[2].substr(1) : w[2],
                                   negative ? 2147483648ull : 2147483647ull);
                if (!n) return fail("a preference is a 32-bit whole number, or none");
                // Negated in 64 bits, since -2147483648 is read as 2147483648, which a 32-bit
                // integer cannot hold before the sign is applied.
                value = negative ? std::int32_t(-std::int64_t(*n)) : std::int32_t(*n);
            }
            // The first line for a key wins, since emplace leaves an existing entry alone. A value
            // of none is stored as an empty optional, which tells a key that was absent from one
            // that held 0.
            out.preferences.emplace(std::string(w[1]), value);
        } else if (item == "version" || item == "data") {
            if (w.size() != 2 || !Printable(w[1]) || w[1].size() > 100)
                return fail(std::string(item) + " takes one word");
            (item == "version" ? out.version : out.dataHash) = std::string(w[1]);
            (item == "version" ? sawVersion : sawData) = true;
        } else if (item == "seed") {
            auto n = w.size() == 2 ? ReadWhole(w[1], 9223372036854775807ull) : std::nullopt;
            if (!n) return fail("seed takes a whole number from 0 to 9223372036854775807");
            out.seed = *n;
            sawSeed = true;
        } else if (item == "round") {
            if (w.size() != 1) return fail("round takes nothing");
            out.roundAlone = true;
        } else if (item == "score") {
            auto n = w.size() == 2 ? ReadWhole(w[1], 2147483647ull) : std::nullopt;
            if (!n) return fail("score takes a whole number from 0 to 2147483647");
            out.score = std::int32_t(*n);
        } else if (item == "test-ads") {
            if (w.size() != 2 || (w[1] != "0" && w[1] != "1")) return fail("test-ads takes 0 or 1");
            out.testAds = w[1] == "1";
        } else {
            return fail("unknown item \"" + std::string(item.substr(0, 40)) + "\"");
        }
    }
    // Also reached when the bytes hold no line end at all, since a cut-off line is not counted.
    if (lineNo == 0) return std::string("an empty file, not a recording");
    // These three decide whether and how a replay can run, so they are required; the remaining
    // header items keep their defaults when absent. The first one missing is named, in this order.
    if (!sawVersion || !sawData || !sawSeed)
        return std::string("the recording lacks its ") + (!sawVersion ? "version"
                                                          : !sawData  ? "data hash"
                                                                      : "seed");
    return std::nullopt;
}

// Gives 16 hexadecimal digits that change when a file is renamed, moved within the folder or
// edited. The folder's own location does not count, so copies in two places have the same hash.
std::string DataFolderHash(const std::filesystem::path& folder) {
    // FNV-1a over each file's name (relative, with '/') and bytes, in name order.
    std::uint64_t h = 14695981039346656037ull;
    auto mix = [&](const char* data, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            // The cast keeps a byte above 127 from being sign-extended, which would flip the upper
            // bits of the hash where char is signed.
            h ^= (unsigned char)data[i];
            h *= 1099511628211ull;
        }
    };
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path());
    // A directory is walked in no fixed order, so without the sort the same data could hash
    // differently on two machines.
    std::sort(files.begin(), files.end());
    std::vector<char> buffer(1 << 16);
    for (const auto& file : files) {
        std::string name = file.lexically_relative(folder).generic_string();
        // The extra byte is the name's terminating zero. It separates name from content: a file
        // "a" holding "bc" and a file "ab" holding "c" would otherwise mix the same bytes.
        mix(name.data(), name.size() + 1);
        std::ifstream in(file, std::ios::binary);
        while (in) {
            in.read(buffer.data(), std::streamsize(buffer.size()));
            // The last read usually comes up short and fails the stream, yet gcount still tells
            // how many bytes arrived, so the tail of the file is mixed in before the loop ends.
            mix(buffer.data(), std::size_t(in.gcount()));
        }
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", (unsigned long long)h);
    return text;
}

// ---- Writing -------------------------------------------------------------------------------

namespace {

/// Writes all of the bytes; false when the file cannot take them.
bool WriteAll(int fd, const char* data, std::size_t size) {
    // write may take just part of the bytes, so the loop moves on by what was taken until nothing
    // is left.
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        // A signal that interrupts the call before any byte is written is no failure; the same
        // bytes are tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

} // namespace

// Creates an empty recording without a header; the caller has to supply one. On failure it sets
// error and returns null, and the half-made recorder is destroyed, so the destructor must cope
// with a negative descriptor.
std::unique_ptr<SessionRecorder> SessionRecorder::Open(const std::filesystem::path& file,
                                                       std::string& error) {
    std::unique_ptr<SessionRecorder> r(new SessionRecorder);
    r->file_ = file;
    // An existing file is emptied. O_CLOEXEC keeps the descriptor from being inherited by a
    // program started from the game.
    r->fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (r->fd_ < 0) {
        error = "cannot write the recording " + file.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    r->pending_ = std::make_unique<char[]>(kHeldBytes);
    r->crashHeld_.fd = r->fd_;
    r->crashHeld_.data = r->pending_.get();
    r->writtenAt_ = std::chrono::steady_clock::now();
    // Registered last, once the descriptor and the buffer are in place, since the reporter may
    // need them from this moment on. The reporter gets the address of a member, so the recorder
    // must stay where it is until ClearHeldBytes.
    CrashReporter::SetHeldBytes(&r->crashHeld_);
    return r;
}

// For a caller that already knows the data hash: the header goes straight to the file, and later
// lines need not wait for it.
std::unique_ptr<SessionRecorder> SessionRecorder::Create(const std::filesystem::path& file,
                                                         const Recording& header,
                                                         std::string& error) {
    std::unique_ptr<SessionRecorder> r = Open(file, error);
    if (!r) return nullptr;
    Recording head = header;
    // Frames and preferences are left out of the header because they are written as lines while
    // the session runs; keeping them would put them in the file before the session starts.
    head.frames.clear();
    head.preferences.clear();
    std::string text = RecordingText(head);
    if (!WriteAll(r->fd_, text.data(), text.size())) {
        error = "cannot write the recording " + file.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    return r;
}

// The order matters. Waiting for the hash gives even a very short session its header and lines,
// Flush then empties the buffer, and the crash reporter lets go of the buffer before the file is
// closed and the memory freed.
SessionRecorder::~SessionRecorder() {
    WriteHeld(true);
    Flush();
    CrashReporter::ClearHeldBytes(&crashHeld_);
    if (fd_ >= 0) ::close(fd_);
}

// Writes the header and the lines held back for it, once the data hash is known. With wait false
// it just looks and returns if hashing still runs, so a frame is not held up; the destructor
// passes true.
void SessionRecorder::WriteHeld(bool wait) {
    if (!hash_.valid() || fd_ < 0) return;
    if (!wait && hash_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    // Taking the result makes hash_ invalid. That is the switch for the whole class: this function
    // does nothing from then on, and Line stops holding lines back.
    header_.dataHash = hash_.get();
    std::string text = RecordingText(header_) + held_;
    held_.clear();
    Append(text);
}

void SessionRecorder::Flush() {
    // Set even when nothing is held, so the age that Line checks counts from the last attempt and
    // not from the last write.
    writtenAt_ = std::chrono::steady_clock::now();
    std::size_t length = crashHeld_.length.load();
    if (length == 0 || fd_ < 0) return;
    // The flag spans both the write and the reset of length. In between, the same bytes are in the
    // file and still counted as held, and the flag marks that state.
    crashHeld_.writing.store(true);
    WriteAll(fd_, pending_.get(), length);
    crashHeld_.length.store(0);
    crashHeld_.writing.store(false);
}

// Adds text to the buffer, which is emptied first if the text does not fit, so the file keeps the
// order of the calls. Text larger than the whole buffer, such as a header with many held lines,
// goes straight to the file after that flush.
void SessionRecorder::Append(std::string_view text) {
    std::size_t length = crashHeld_.length.load();
    if (length + text.size() > kHeldBytes) {
        Flush();
        length = 0;
        if (text.size() > kHeldBytes) {
            WriteAll(fd_, text.data(), text.size());
            return;
        }
    }
    std::memcpy(pending_.get() + length, text.data(), text.size());
    // Published once whole: a crash meanwhile writes the lines before it.
    crashHeld_.length.store(length + text.size());
}

// The one way in for recorded lines; text comes without its line end. It first checks whether the
// hash has arrived, so held lines are written before this one.
void SessionRecorder::Line(std::string_view text) {
    WriteHeld(false);
    // Still valid means the header is not written yet. The line joins held_, since nothing may
    // precede the header in the file.
    if (hash_.valid()) {
        held_.append(text).push_back('\n');
        return;
    }
    if (fd_ < 0) return;
    // The line and its end in one piece, so that a crash never writes half of it.
    char line[512];
    // Strictly less leaves room for the line end: 511 characters plus the end fill the 512 bytes.
    // Longer text takes the slower path through a string.
    if (text.size() < sizeof line) {
        std::memcpy(line, text.data(), text.size());
        line[text.size()] = '\n';
        Append({line, text.size() + 1});
    } else {
        Append(std::string(text) + '\n');
    }
    // Bounds how old buffered lines get while lines keep coming. No timer runs, so the age is
    // checked just when a line is added.
    if (std::chrono::steady_clock::now() - writtenAt_ >= kHoldAtMost) Flush();
}

// Sets the hooks that write the session's input. They capture this recorder, so it must be alive
// whenever they run. Call it once for a scene: a second call would wrap the press and key handlers
// again, and each press would be written twice.
void SessionRecorder::Attach(Scene& scene) {
    // Runs before the frame advances, so the frame's line stands ahead of the presses delivered in
    // it, as ParseRecording expects.
    scene.beforeAdvance = [this](Scene& s, float elapsed) {
        Line("frame " + FloatText(elapsed) + (s.InBackground() ? " background" : ""));
    };
    // One line for a whole run: the loop sleeps through up to ten seconds at a time.
    scene.beforeSkip = [this](Scene& s, std::int64_t frames, float seconds) {
        Line("idle " + std::to_string(frames) + " " + FloatText(seconds) +
             (s.InBackground() ? " background" : ""));
    };
    // Every press the scene delivers passes its UI handler first, before any update reads it.
    auto inner = scene.uiPressHandler;
    scene.uiPressHandler = [this, inner](Scene& s, Vec2 at) {
        Line("press " + FloatText(at.x) + " " + FloatText(at.y));
        if (inner) inner(s, at);
    };
    auto innerKey = scene.uiKeyHandler;
    scene.uiKeyHandler = [this, innerKey](Scene& s, GameKey key) {
        Line("key " + std::string(GameKeyName(key)));
        if (innerKey) innerKey(s, key);
    };
}

void SessionRecorder::Detach(Scene& scene) {
    scene.beforeAdvance = nullptr;
    scene.beforeSkip = nullptr;
    // Puts buffered lines into the file now and not first in the destructor. Lines still waiting
    // for the header stay held.
    Flush();
}

void SessionRecorder::AdvertClosedEarly() {
    Line("close-advert");
}

void SessionRecorder::Clicked(const std::string& objectName) {
    // The same limits as the reader's for a click line. A name with a space, for instance, would
    // split into two words and make the whole recording unreadable.
    if (Printable(objectName) && objectName.size() <= 200) Line("click " + objectName);
}

// Writes the value a key had when the run first asked for it, or none if it was absent. Later
// reads add nothing, since the replay starts from that value and repeats the game's own changes.
void SessionRecorder::PreferenceRead(const std::string& key, std::optional<std::int32_t> value) {
    if (!seenKeys_.insert(key).second) return;
    if (!Printable(key) || key.size() > 200) return; // no such key in the game
    Line("pref " + key + " " + (value ? std::to_string(*value) : "none"));
}

// Starts a recording without waiting for the data to be hashed. The header fields are set before
// the recorder is returned, because WriteHeld may write them with the first line. The hash runs on
// its own thread, with its own copy of the folder's path.
std::unique_ptr<SessionRecorder> StartSessionRecording(const std::filesystem::path& file,
                                                       const std::string& version,
                                                       const std::filesystem::path& dataFolder,
                                                       std::uint64_t seed, bool testAds,
                                                       std::string& error) {
    std::unique_ptr<SessionRecorder> r = SessionRecorder::Open(file, error);
    if (!r) return nullptr;
    r->header_.version = version;
    r->header_.seed = seed;
    r->header_.testAds = testAds;
    r->hash_ = std::async(std::launch::async, DataFolderHash, dataFolder);
    CrashReporter::SetNote("recording: " + file.string());
    return r;
}

// Makes the folder if needed, deletes the oldest session files and returns a new name; the file
// itself is not created here. Files that do not match the name pattern are left alone.
std::filesystem::path NewSessionRecordingFile(const std::filesystem::path& folder,
                                              std::size_t keep) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::vector<std::filesystem::path> old;
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.rfind("session-", 0) == 0 && it->path().extension() == ".tdrec")
            old.push_back(it->path());
    }
    // Names sort by time: session-YYYYMMDD-HHMMSS-PID.tdrec.
    std::sort(old.begin(), old.end());
    // Leaves room for the new file: with keep 10 and 12 old files, indexes 0 to 2 go, 9 stay and
    // the new one makes ten. A keep of 0 deletes nothing. Adding to i avoids subtracting below
    // zero when there are fewer files than keep.
    for (std::size_t i = 0; keep > 0 && i + keep <= old.size(); ++i)
        std::filesystem::remove(old[i], ec);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[64];
    std::strftime(name, sizeof name, "session-%Y%m%d-%H%M%S", &local);
    // The process id keeps two games started within the same second from sharing a file.
    return folder / (std::string(name) + "-" + std::to_string(getpid()) + ".tdrec");
}

namespace {

// Passes calls on to another store and tells the recorder what was read. It owns neither, so both
// must outlive it.
class RecordingPreferences : public IPreferences {
public:
    RecordingPreferences(IPreferences& inner, SessionRecorder& recorder)
        : inner_(inner), recorder_(recorder) {}
    std::int32_t GetInt(const std::string& key) const override {
        Seen(key);
        return inner_.GetInt(key);
    }
    bool HasKey(const std::string& key) const override {
        // Asking whether a key exists can steer the game as much as its value does, so it is
        // recorded like a read.
        Seen(key);
        return inner_.HasKey(key);
    }
    void SetInt(const std::string& key, std::int32_t value) override {
        // The recorder is told while the inner store still holds the old value.
        recorder_.PreferenceWritten(key);
        inner_.SetInt(key, value);
    }
    // Changes nothing this run reads, so the replay needs no line for it.
    void KeepAtLeast(const std::string& key, std::int32_t value) override {
        inner_.KeepAtLeast(key, value);
    }

private:
    // Asks the inner store directly; going through this class's own GetInt or HasKey would call
    // Seen again without end. The recorder drops repeated keys itself.
    void Seen(const std::string& key) const {
        recorder_.PreferenceRead(key, inner_.HasKey(key) ? std::optional(inner_.GetInt(key))
                                                         : std::nullopt);
    }
    IPreferences& inner_;
    SessionRecorder& recorder_;
};

} // namespace

std::unique_ptr<IPreferences> RecordedPreferences(IPreferences& inner, SessionRecorder& recorder) {
    return std::make_unique<RecordingPreferences>(inner, recorder);
}

// ---- Replaying -----------------------------------------------------------------------------

std::optional<std::string> ReplayMismatch(const Recording& recording, const std::string& version,
                                          const std::filesystem::path& dataFolder) {
    // The version is compared first, as this is cheap, while the hash reads all of the data
    // folder.
    if (recording.version != version)
        return "the recording was made by version " + recording.version + " of the game, this is " +
               version + "; it would not replay the same";
    std::string hash = DataFolderHash(dataFolder);
    if (recording.dataHash != hash)
        return "the recording was made with other designer data (hash " + recording.dataHash +
               ", " + dataFolder.generic_string() + " has " + hash +
               "); it would not replay the same";
    return std::nullopt;
}

HeadlessGame::Options ReplayOptions(const Recording& recording, const std::string& dataFolder) {
    HeadlessGame::Options options;
    options.dataFolder = dataFolder;
    options.seed = recording.seed;
    options.testAds = recording.testAds;
    // Keys recorded as none are left out, so the replayed game finds them absent, as the recorded
    // one did.
    for (const auto& [key, value] : recording.preferences)
        if (value) options.preferences[key] = *value;
    return options;
}

// Applies one frame's input and then advances the game. Everything comes before Step, so that the
// step sees it. Idle runs do not belong here, since slept is not looked at; ReplayFrames handles
// them.
void PlayFrame(const Recording::Frame& frame, HeadlessGame& game) {
    Scene& scene = game.GetScene();
    if (frame.closeAdvert && game.TestAds()) game.TestAds()->CloseEarly();
    for (const auto& name : frame.clicks)
        game.Click(name);
    // Set on each frame, because a line without the word background means the foreground and must
    // undo an earlier one.
    scene.SetInBackground(frame.background);
    for (Vec2 p : frame.presses)
        scene.PressPointer(p);
    for (GameKey key : frame.keys)
        scene.PressKey(key);
    game.Step(frame.elapsed);
}

void ReplayFrames(const Recording& recording, HeadlessGame& game) {
    Scene& scene = game.GetScene();
    for (const auto& frame : recording.frames) {
        if (frame.slept > 0) {
            scene.SetInBackground(frame.background);
            // A run is skipped in one go if the scene has nothing to do for its whole length and
            // no test adverts are running. If the run is 600 frames and the scene reports 599 idle
            // ones, all 600 are stepped singly, which is slower but misses nothing.
            if (!game.TestAds() && scene.IdleFrames(frame.elapsed, frame.slept) >= frame.slept)
                scene.SkipIdleFrames(frame.slept, frame.elapsed);
            else
                for (std::int64_t i = 0; i < frame.slept; ++i)
                    game.Step(frame.elapsed);
            continue;
        }
        PlayFrame(frame, game);
    }
}

// Returns 0 after a full replay, 2 when the file cannot be read or parsed, and 1 when it does not
// match this game or the game fails to load. Reasons go to errors, so trace holds nothing but the
// game's lines.
int RunReplay(const std::filesystem::path& file, const std::string& dataFolder,
              const std::string& version, bool dumpAtEnd, std::ostream& trace,
              std::ostream& errors) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // Catches a file that could not be opened. An empty one passes here and is refused by
    // ParseRecording.
    if (!in) {
        errors << "tiledrift-headless: cannot read the recording " << file.string() << '\n';
        return 2;
    }
    Recording recording;
    if (auto error = ParseRecording(bytes.str(), recording)) {
        errors << "tiledrift-headless: " << file.string() << ": " << *error << '\n';
        return 2;
    }
    if (auto mismatch = ReplayMismatch(recording, version, dataFolder)) {
        errors << "tiledrift-headless: " << file.string() << ": " << *mismatch << '\n';
        return 1;
    }
    HeadlessGame::Options options = ReplayOptions(recording, dataFolder);
    options.keepTrace = false; // streamed: a long session's trace is never held whole
    HeadlessGame game(options);
    // Set before Load, so that lines traced during loading reach the stream as well.
    game.traceSink = [&trace](const std::string& line) { trace << line << '\n'; };
    if (auto error = game.Load()) {
        errors << *error << '\n';
        return 1;
    }
    ReplayFrames(recording, game);
    // Comes after the last frame, so the dump shows the state in which the recording ends.
    if (dumpAtEnd) game.Emit({{"dump", game.Dump()}});
    trace.flush();
    return 0;
}

} // namespace td
