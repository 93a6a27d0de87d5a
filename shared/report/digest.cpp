/*
 * Hashes memory or a file, read in 64 KiB pieces, with OpenSSL's SHA-256 and gives lower-case hex;
 * both functions feed one Hash and finish it once.
 */
#include "digest.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace sweep {

namespace {

// Single use: hex() finalises the context, so every add() comes before it and each digest takes a
// new Hash.
struct Hash {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
  Hash() {
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) throw std::runtime_error("SHA-256: cannot start");
  }
  void add(const void* data, std::size_t n) {
    if (EVP_DigestUpdate(ctx.get(), data, n) != 1) throw std::runtime_error("SHA-256: cannot hash");
  }
  std::string hex() {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_DigestFinal_ex(ctx.get(), md, &n) != 1) throw std::runtime_error("SHA-256: cannot finish");
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
      // High half first, so the byte 0x3a becomes "3a".
      out += kDigits[md[i] >> 4];
      out += kDigits[md[i] & 15];
    }
    return out;
  }
};

}  // namespace

std::string sha256_hex(const std::string& bytes) {
  Hash h;
  h.add(bytes.data(), bytes.size());
  return h.hex();
}

FileDigest digest_file(const std::string& path) {
  std::unique_ptr<std::FILE, decltype(&std::fclose)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) throw std::runtime_error(path + ": cannot read: " + std::strerror(errno));
  Hash h;
  FileDigest d;
  char buf[1 << 16];
  for (;;) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, f.get());
    h.add(buf, n);
    d.bytes += n;
    // A short read means the end or an error, and ferror() tells which. A file of exactly 65536
    // bytes takes a second read, which adds nothing.
    if (n < sizeof buf) {
      if (std::ferror(f.get())) throw std::runtime_error(path + ": cannot read: " + std::strerror(errno));
      break;
    }
  }
  d.sha256 = h.hex();
  return d;
}

}  // namespace sweep
