#pragma once

// Secrets of the service: random tokens and codes, password hashes, digests.

#include <cstdint>
#include <string>

namespace lessond
{
// Hex text of n bytes from the operating system's cryptographic source.
std::string RandomHex(size_t nBytes);
// Six decimal digits, uniformly drawn from the cryptographic source.
std::string RandomDigits6();

// PBKDF2-HMAC-SHA256 of the password with the given salt (hex text), as hex text.
std::string HashPassword(const std::string& password, const std::string& saltHex, int iterations);
constexpr int kPasswordIterations = 100000;

std::string Sha256Hex(const std::string& data);
// Base64 of HMAC-SHA1(key, data): the password of a TURN server's time-limited credential.
std::string HmacSha1Base64(const std::string& key, const std::string& data);
// Lower-case MD5 of a whole file; empty when it cannot be read.
std::string Md5OfFile(const std::string& path);

// Compares without an early exit, so the time taken says nothing about where texts differ.
bool ConstantTimeEquals(const std::string& a, const std::string& b);
} // namespace lessond
