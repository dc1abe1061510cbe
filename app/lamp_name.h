// What assistive technology reads for the status lamp: its meaning in words,
// so the state is not told by colour alone. Both windows name their lamp
// control with it whenever the lamp changes.
#pragma once

#include <string_view>

namespace morvel {

inline constexpr std::string_view LampReadyName = "Ready";
inline constexpr std::string_view LampWritingName = "Writing";
inline constexpr std::string_view LampTroubleName = "Last write failed";

// The accessible name of a lamp state: "Ready" (green), "Writing" (red),
// "Last write failed" (yellow); empty for a code that is no lamp state (the
// lamp keeps its picture and its name then).
std::string_view LampAccessibleName(int state);

}  // namespace morvel
