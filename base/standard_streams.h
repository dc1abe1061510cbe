// The three standard streams (descriptors 0, 1 and 2; on Windows the C
// runtime's 0 to 2 and the process's standard handles) kept open, so that no
// file the program opens later (a port, an image, a trace, a settings file)
// becomes one of them: started with standard error closed, the next file
// opened would otherwise be descriptor 2, and every message would go into it.
// One implementation per platform (standard_streams_posix.cpp,
// standard_streams_win32.cpp).
#pragma once

namespace morvel {

// Puts the null device in the place of each standard stream that is closed
// (POSIX: /dev/null; Windows: NUL). Called first thing in main, before the
// program opens anything; one that is open stays as it is.
void KeepStandardStreamsOpen();

}  // namespace morvel
