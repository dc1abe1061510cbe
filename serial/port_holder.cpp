/*
 * Joins holders into one phrase: "held by" before the first, ", " between the others, empty when
 * none.
 */
#include "serial/port_holder.h"

namespace morvel {

std::string PortHolderText(const std::vector<PortHolder>& holders) {
  std::string text;
  for (const PortHolder& holder : holders) {
    text += text.empty() ? "held by " : ", ";
    text += holder.Program + " (pid " + std::to_string(holder.Pid) + ")";
  }
  return text;
}

}  // namespace morvel
