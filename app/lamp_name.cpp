/*
 * Maps a lamp state code to its spoken name, giving an empty view for any other code.
 */
#include "app/lamp_name.h"

#include "base/lamp.h"

namespace morvel {

std::string_view LampAccessibleName(int state) {
  switch (state) {
    case LampReady:
      return LampReadyName;
    case LampWriting:
      return LampWritingName;
    case LampTrouble:
      return LampTroubleName;
    default:
      return {};
  }
}

}  // namespace morvel
