#include "services/sdk/NativeBridges.h"

#include <cctype>

namespace td {

std::string PlatformError::FullText() const {
    // Google's exceptions already start their message with the status code ("4: ..."); a code
    // 1 before "12: ..." is not such a start.
    std::string prefix = std::to_string(code);
    bool startsWithCode = message.compare(0, prefix.size(), prefix) == 0 &&
                          (message.size() == prefix.size() ||
                           !std::isdigit(static_cast<unsigned char>(message[prefix.size()])));
    return startsWithCode ? message : prefix + "::" + message;
}

} // namespace td
