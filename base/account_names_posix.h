// The names of the system's users and groups (POSIX only), for messages that
// say who may open a device or who owns a file.
#pragma once

#include <sys/types.h>

#include <string>

namespace morvel {

// The user's login name, or "uid N" when the system has none.
std::string UserNameOf(uid_t uid);
// The group's name, or "gid N" when the system has none.
std::string GroupNameOf(gid_t gid);

}  // namespace morvel
