/*
 * Makes random tokens, digests and keyed digests as lowercase hex, and compares secrets. The three
 * producers fill a local byte buffer through OpenSSL and pass it to Hex.
 */
#include "app/server/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace td::server {

namespace {
std::string Hex(const unsigned char* bytes, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out(n * 2, '0');
    for (std::size_t i = 0; i < n; ++i) {
        // High four bits first: byte 0xAF gives 10 and 15, hence "af".
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    return out;
}
} // namespace

std::string RandomHex(std::size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    // Only 1 means success; otherwise the buffer can't be relied on as random, so nothing is
    // returned.
    if (RAND_bytes(buffer.data(), int(bytes)) != 1)
        throw std::runtime_error("the system's random generator failed");
    return Hex(buffer.data(), bytes);
}

std::string Sha256Hex(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // Sets n to 32, so the result has 64 characters.
    EVP_Digest(data.data(), data.size(), digest, &n, EVP_sha256(), nullptr);
    return Hex(digest, n);
}

std::string HmacSha256Hex(std::string_view key, std::string_view message) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    HMAC(EVP_sha256(), key.data(), int(key.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &n);
    return Hex(digest, n);
}

bool SameSecret(std::string_view a, std::string_view b) {
    // CRYPTO_memcmp reads a.size() bytes from both sides, so a shorter b would be read past its
    // end.
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace td::server
