// The window's texts meet the Win32 calls through the one conversion of the
// program (base/wide_text_win32.h): UTF-8 inside, UTF-16 at the calls.
#pragma once

#include "base/wide_text_win32.h"

namespace morvel::win32 {

using ::morvel::Narrow;
using ::morvel::Widen;

}  // namespace morvel::win32
