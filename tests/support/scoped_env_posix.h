// Sets or removes an environment variable for the life of a scope and puts
// the old value back afterwards.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace morvel::testing_support {

class ScopedEnv {
 public:
  // value nullopt: the variable is removed for the scope.
  ScopedEnv(std::string name, const std::optional<std::string>& value) : Name_(std::move(name)) {
    if (const char* old = std::getenv(Name_.c_str())) Old_ = old;
    if (value) {
      ::setenv(Name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(Name_.c_str());
    }
  }
  ~ScopedEnv() {
    if (Old_) {
      ::setenv(Name_.c_str(), Old_->c_str(), 1);
    } else {
      ::unsetenv(Name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string Name_;
  std::optional<std::string> Old_;
};

}  // namespace morvel::testing_support
