// A scratch folder for a test, removed with everything in it.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <iterator>
#include <string>
#include <vector>

namespace sweep::testing {

// Each test makes its own instance, so tests running at once do not share files; the folder lives
// just as long as the object.
class Folder {
 public:
  Folder() {
    // mkdtemp() writes the unique name over the six X's in place, so the template must be a
    // writable string, and it holds the real path afterwards.
    std::string templ = (std::filesystem::temp_directory_path() / "sweepcalc-test-XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
  }
  ~Folder() {
    // The error_code overloads keep the destructor from throwing. The owner's rights come back
    // first, since a test may have taken them away and remove_all() could not empty the folder
    // without them.
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

  // Names in the folder, sorted.
  std::string listing() const { return listing(path_); }
  static std::string listing(const std::filesystem::path& folder) {
    std::vector<std::string> all;
    // The iteration order is unspecified, hence the sort.
    for (const auto& e : std::filesystem::directory_iterator(folder)) all.push_back(e.path().filename());
    std::sort(all.begin(), all.end());
    std::string names;
    for (const std::string& n : all) names += (names.empty() ? "" : " ") + n;
    return names;
  }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace sweep::testing
