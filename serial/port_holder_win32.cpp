// Port holders on Windows: the system does not tell which process has a COM
// port open without a kernel handle walk, so nothing is found.
#include "serial/port_holder.h"

namespace morvel {

std::vector<PortHolder> FindPortHolders(std::string_view, const PortHolderSearch&) {
  return {};
}

std::string BusyPortHolderText(std::string_view, std::int64_t, std::function<bool()>) {
  return {};
}

}  // namespace morvel
