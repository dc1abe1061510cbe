/*
 * Looks up user and group names with the reentrant getpwuid_r and getgrgid_r. The buffer starts at
 * 1024 bytes and doubles while the call reports ERANGE, up to 64 KiB. When no entry is found or
 * the lookup fails, the result falls back to "uid N" or "gid N".
 */
#include "base/account_names_posix.h"

#include <grp.h>
#include <pwd.h>

#include <cerrno>
#include <vector>

namespace morvel {

std::string UserNameOf(uid_t uid) {
  std::vector<char> buffer(1024);
  passwd entry{};
  passwd* found = nullptr;
  while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (1u << 16)) {
    buffer.resize(buffer.size() * 2);
  }
  if (found != nullptr && found->pw_name != nullptr) return found->pw_name;
  return "uid " + std::to_string(uid);
}

std::string GroupNameOf(gid_t gid) {
  std::vector<char> buffer(1024);
  group entry{};
  group* found = nullptr;
  while (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (1u << 16)) {
    buffer.resize(buffer.size() * 2);
  }
  if (found != nullptr && found->gr_name != nullptr) return found->gr_name;
  return "gid " + std::to_string(gid);
}

}  // namespace morvel
