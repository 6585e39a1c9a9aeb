// A fresh folder under the system's temporary folder, removed with its contents when
// the object goes away.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Writes bytes to a file, creating its folders; fails the current test on error.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
// Holds a write lock on the whole file (created when missing), as another program that
// has it open would: the descriptor, whose closing lets go, or -1.
int LockWholeFile(const std::string& path);

}  // namespace testsupport
