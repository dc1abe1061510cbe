// The three-colour status lamp at the right end of the main window's status bar.
#pragma once

#include <string_view>

namespace morvel {

// What the lamp shows. The core sets it with UserInterface::SetStatusLamp;
// the values are the lamp's codes in the design.
enum class Lamp {
  Ready = 5,    // green: ready to write, or the last write ended
  Writing = 2,  // red: a write runs
  Trouble = 4,  // yellow: the last attempt failed
};

// The design's names of the three states.
inline constexpr Lamp LampReady = Lamp::Ready;
inline constexpr Lamp LampWriting = Lamp::Writing;
inline constexpr Lamp LampTrouble = Lamp::Trouble;

// The lamp's state in words, for assistive technology and text front ends.
constexpr std::string_view LampName(Lamp lamp) {
  switch (lamp) {
    case Lamp::Ready:
      return "Ready";
    case Lamp::Writing:
      return "Writing";
    case Lamp::Trouble:
      return "Last write failed";
  }
  return {};
}

}  // namespace morvel
