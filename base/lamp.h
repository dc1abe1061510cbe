// The three-colour status lamp at the right end of the main window's status bar.
#pragma once

namespace morvel {

inline constexpr int LampReady = 5;    // green
inline constexpr int LampWriting = 2;  // red
inline constexpr int LampTrouble = 4;  // yellow

// Which of the three pictures a lamp code shows. Any other code leaves the
// lamp as it is (IsLampState false).
struct LampPictures {
  bool red = false;
  bool green = false;
  bool yellow = false;
};

constexpr bool IsLampState(int state) {
  return state == LampReady || state == LampWriting || state == LampTrouble;
}

constexpr LampPictures PicturesFor(int state) {
  return LampPictures{state == LampWriting, state == LampReady, state == LampTrouble};
}

}  // namespace morvel
