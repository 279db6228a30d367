#pragma once
// Facts and small services of the device the game runs on.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace td {

/// Hands a URL to the system, which opens the app or browser registered for it. Never through
/// a shell.
class IUrlOpener {
public:
    virtual ~IUrlOpener() = default;
    /// Told that a link handed over did not open after all.
    using Failed = std::function<void()>;
    /// False when the link was not handed over (refused, or nothing to open it with). A link
    /// handed over may still fail once the system's opener has tried: failedLater is then called
    /// once, on the main thread from the main-thread queue, never inside this call.
    virtual bool OpenUrl(const std::string& url, Failed failedLater) = 0;
};

/// A short vibration of the device, where it has one; a front end without any leaves
/// Services::haptics null.
class IHaptics {
public:
    virtual ~IHaptics() = default;
    virtual void Vibrate(int milliseconds) = 0;
};

class RecordingUrlOpener : public IUrlOpener {
public:
    bool OpenUrl(const std::string& url, Failed failedLater) override {
        opened.push_back(url);
        if (opens && failedLater) pending_.push_back(std::move(failedLater));
        return opens;
    }
    /// Tells the links handed over so far that they did not open, as a system's opener that
    /// gave up would.
    void FailOpened() {
        for (auto& failed : std::exchange(pending_, {}))
            failed();
    }
    std::vector<std::string> opened;
    /// What OpenUrl answers.
    bool opens = true;

private:
    std::vector<Failed> pending_;
};

} // namespace td
