#pragma once
// The few cryptographic steps the server takes, all on OpenSSL.

#include <string>
#include <string_view>

namespace td::server {

/// bytes random bytes from the system's generator, as lowercase hex.
std::string RandomHex(std::size_t bytes);
std::string Sha256Hex(std::string_view data);
std::string HmacSha256Hex(std::string_view key, std::string_view message);
/// Compares two secrets in time that does not depend on where they differ.
bool SameSecret(std::string_view a, std::string_view b);

} // namespace td::server
