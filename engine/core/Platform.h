#pragma once
// Facts and small services of the device the game runs on.

#include <string>
#include <vector>

namespace td {

/// Hands a URL to the system, which opens the app or browser registered for it. Never through
/// a shell.
class IUrlOpener {
public:
    virtual ~IUrlOpener() = default;
    /// False when the link was not handed over (refused, or nothing to open it with).
    virtual bool OpenUrl(const std::string& url) = 0;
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
    bool OpenUrl(const std::string& url) override {
        opened.push_back(url);
        return opens;
    }
    std::vector<std::string> opened;
    /// What OpenUrl answers.
    bool opens = true;
};

} // namespace td
