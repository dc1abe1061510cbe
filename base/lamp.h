// The three-colour status lamp at the right end of the main window's status bar.
#pragma once

#include <optional>
#include <string_view>

namespace morvel {

// The codes the core sets the lamp with (UserInterface::SetStatusLamp).
inline constexpr int LampReady = 5;    // green
inline constexpr int LampWriting = 2;  // red
inline constexpr int LampTrouble = 4;  // yellow

// What the lamp shows, as the windows draw it.
enum class Lamp {
  Ready,    // green: ready to write, or the last write ended
  Writing,  // red: a write runs
  Trouble,  // yellow: the last attempt failed
};

constexpr bool IsLampState(int state) {
  return state == LampReady || state == LampWriting || state == LampTrouble;
}

// The lamp of a code; nullopt for any other code, which leaves the lamp as it is.
constexpr std::optional<Lamp> LampOfCode(int code) {
  switch (code) {
    case LampReady:
      return Lamp::Ready;
    case LampWriting:
      return Lamp::Writing;
    case LampTrouble:
      return Lamp::Trouble;
    default:
      return std::nullopt;
  }
}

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
