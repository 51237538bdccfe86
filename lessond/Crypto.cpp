/*
 * Wraps OpenSSL for random text, password hashing, digests and comparison, and keeps no state of
 * its own between calls. Digests and random bytes leave as hex through ToHex, while the HMAC
 * leaves as Base64. A failing random source or password hash throws; an unreadable file gives an
 * empty string instead.
 */
#include "Crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace lessond
{
namespace
{
// Each byte gives two digits, high half first, so 0x3f becomes "3f".
std::string ToHex(const unsigned char* p, size_t n)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out(n * 2, '0');
    for (size_t i = 0; i < n; ++i)
    {
        out[2 * i] = kDigits[p[i] >> 4];
        out[2 * i + 1] = kDigits[p[i] & 0x0f];
    }
    return out;
}

std::vector<unsigned char> RandomBytes(size_t n)
{
    std::vector<unsigned char> bytes(n);
    // Throwing here keeps the zero-filled buffer from being taken for random bytes.
    if (n > 0 && RAND_bytes(bytes.data(), static_cast<int>(n)) != 1)
    {
        throw std::runtime_error("no random source");
    }
    return bytes;
}

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
} // namespace

std::string RandomHex(size_t nBytes)
{
    const auto bytes = RandomBytes(nBytes);
    return ToHex(bytes.data(), bytes.size());
}

std::string RandomDigits6()
{
    // Rejection sampling keeps every code equally likely.
    for (;;)
    {
        const auto bytes = RandomBytes(4);
        const uint32_t value = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) |
                               (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
        const uint32_t limit = 4294000000u; // largest multiple of 10^6 below 2^32
        // The limit is 4294 full runs of 0 to 999999. Values above it would make codes up to
        // 967295 slightly more likely, so they are drawn again. A value of 1000042 gives "000042",
        // leading zeros kept.
        if (value < limit)
        {
            char text[8];
            std::snprintf(text, sizeof text, "%06u", value % 1000000u);
            return text;
        }
    }
}

// The salt goes in as its hex characters, not decoded to bytes. Only the same salt and iteration
// count reproduce the same 64 digits for a password.
std::string HashPassword(const std::string& password, const std::string& saltHex, int iterations)
{
    unsigned char out[32];
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(saltHex.data()),
                          static_cast<int>(saltHex.size()), iterations, EVP_sha256(), sizeof out, out) != 1)
    {
        throw std::runtime_error("PBKDF2 failed");
    }
    return ToHex(out, sizeof out);
}

std::string Sha256Hex(const std::string& data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), out, &length, EVP_sha256(), nullptr);
    return ToHex(out, length);
}

std::string HmacSha1Base64(const std::string& key, const std::string& data)
{
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac, &length);
    // Four characters for each started group of three bytes, plus the NUL that EVP_EncodeBlock
    // adds: 20 MAC bytes need 4 * 7 + 1 = 29. The returned count, 28, leaves the NUL out.
    std::vector<unsigned char> text(4 * ((length + 2) / 3) + 1);
    const int written = EVP_EncodeBlock(text.data(), mac, static_cast<int>(length));
    return std::string(reinterpret_cast<const char*>(text.data()), static_cast<size_t>(written));
}

std::string Md5OfFile(const std::string& path)
{
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
    {
        return {};
    }
    DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr);
    std::vector<char> buffer(1 << 16);
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0)
    {
        EVP_DigestUpdate(context.get(), buffer.data(), n);
    }
    // fread returns 0 at the end and on an error alike, so ferror tells them apart. An empty file
    // still has a 32-digit digest.
    if (std::ferror(file.get()))
    {
        return {};
    }
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), out, &length);
    return ToHex(out, length);
}

bool ConstantTimeEquals(const std::string& a, const std::string& b)
{
    // One index walks both texts, so their lengths must match first; a difference in length
    // returns at once.
    if (a.size() != b.size())
    {
        return false;
    }
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}
} // namespace lessond
