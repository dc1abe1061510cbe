// The hold on Windows: the thread that writes asks for the system to stay
// awake (ES_SYSTEM_REQUIRED, for as long as ES_CONTINUOUS keeps it) until the
// write ends. The session's end is held off by the window itself
// (ShutdownBlockReasonCreate, WM_QUERYENDSESSION answered 0); the console
// program takes a log-off or shutdown as a cancel that puts the port back.
#include <windows.h>

#include "base/write_hold.h"

namespace morvel {
namespace {

class ExecutionStateHold final : public WriteHoldSystem {
 public:
  bool Hold(std::string_view, std::string* why) override {
    if (::SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0) return true;
    if (why != nullptr) *why = "the system did not take the request to stay awake";
    return false;
  }
  void Release() override { ::SetThreadExecutionState(ES_CONTINUOUS); }
};

}  // namespace

std::unique_ptr<WriteHoldSystem> SystemWriteHold() {
  return std::make_unique<ExecutionStateHold>();
}

}  // namespace morvel
