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
    virtual void OpenUrl(const std::string& url) = 0;
};

class RecordingUrlOpener : public IUrlOpener {
public:
    void OpenUrl(const std::string& url) override { opened.push_back(url); }
    std::vector<std::string> opened;
};

} // namespace td
