// Windows always has a desktop to show a window on.
#include "app/display.h"

namespace morvel {

bool DisplayAnswers(DisplayServer, const std::string&) {
  return true;
}

}  // namespace morvel
