// What a report says of each input file, for traceability: its size and
// SHA-256.
#pragma once

#include <cstdint>
#include <string>

namespace sweep {

struct FileDigest {
  std::uint64_t bytes = 0;
  std::string sha256;  // 64 lower-case hex digits
};
// Throws std::runtime_error "<path>: cannot read: <reason>".
FileDigest digest_file(const std::string& path);
// Of bytes already in memory.
std::string sha256_hex(const std::string& bytes);

}  // namespace sweep
