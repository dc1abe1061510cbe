// The settings file of a test's shared state: where the program looks for it
// with that start directory and file name.
#pragma once

#include <string>

#include "base/shared_state.h"
#include "serial/port_setting.h"

namespace morvel::testing_support {

inline std::string SettingsPathOf(const SharedState& state) {
  return SettingsFilePath(state.StartDirectory, state.SettingsFileName);
}

}  // namespace morvel::testing_support
