// Moves the process's current directory for the life of a scope (as Browse
// does) and moves it back afterwards.
#pragma once

#include <filesystem>
#include <system_error>

namespace morvel::testing_support {

class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::filesystem::path& folder)
      : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~ScopedCurrentDir() {
    std::error_code error;
    std::filesystem::current_path(old_, error);
  }
  ScopedCurrentDir(const ScopedCurrentDir&) = delete;
  ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

 private:
  std::filesystem::path old_;
};

}  // namespace morvel::testing_support
