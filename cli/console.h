// The console around a command: whether a stream is a terminal, interrupts
// (Ctrl-C, a termination request, the terminal going away) turned into the
// Cancel flag, output to a reader that went away, and reading the answer to a
// question. One implementation per platform (console_posix.cpp, console_win32.cpp).
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/shared_state.h"

namespace morvel::cli {

// The program's arguments after its name, as UTF-8 texts. POSIX: argv as it
// is. Windows: the command line as the system holds it, in UTF-16, split by the
// system's rules (argv, in the ANSI code page, would have turned every
// character outside it into '?').
std::vector<std::string> ProgramArguments(int argc, char** argv);

// True when the stream is a terminal (a console on Windows).
bool IsTerminal(std::FILE* stream);
// The width in columns of the terminal the stream goes to, asked anew at each
// call so that it follows a resize (POSIX: TIOCGWINSZ; Windows: the console's
// window on its screen buffer); nullopt when it is no terminal or tells no width.
std::optional<int> TerminalColumns(std::FILE* stream);

// Output to a pipe whose reader has gone (morvel-cli write 2>&1 | head) fails
// like any other write instead of ending the program (POSIX: SIGPIPE is
// ignored; Windows has no such signal). Called once at the start.
void IgnoreBrokenPipe();

// Writes text (UTF-8) to the stream whole, after whatever the stream still
// holds buffered. Windows: to a console through its own wide output, so that
// every script shows as it is whatever the console's code page; to a file or
// a pipe as UTF-8. A write that a signal interrupted is taken up again where it
// stopped, unless the signal was an interrupt that cancels the command (the
// text is then given up, so that a reader that stopped reading cannot hold a
// cancelled command). Output that the system refuses (a reader that went
// away) is dropped. False when not all of the text was written.
bool WriteText(std::FILE* stream, std::string_view text);

// Called first thing in main, before anything else runs: from then on the
// interrupts below are caught (and unblocked, should the program have been
// started with them blocked), and the first one to come is kept, until a
// command takes them over with an InterruptToFlag or gives them back with
// ReleaseInterrupts. So an interrupt in the first moments of a write cancels
// it like any other, instead of ending the program without a word.
void CatchInterruptsEarly();
// For a command that is not cancelled by interrupts: the handling that the
// program started with comes back, and an interrupt that was kept meanwhile
// takes effect now, as it would have when it came.
void ReleaseInterrupts();

// What asked the program to stop.
enum class Interrupt {
  None,
  CtrlC,      // Ctrl-C (SIGINT; Ctrl-Break on Windows)
  Terminate,  // a termination request (SIGTERM; log-off or shut-down on Windows)
  HangUp,     // the terminal went away (SIGHUP; the console window closed on Windows)
};

// While it lives, each of the interrupts above sets flag to 1 instead of
// ending the program, so that the command cancels and closes the port the
// normal way; an interrupt kept since CatchInterruptsEarly sets it at once. A second Ctrl-C ends
// the program at once (POSIX: by SIGINT's default action, after every open port was put back as
// it was found, RestoreOpenPortsNow; Windows: by the system's default handling); a termination
// request or hang-up after the first interrupt belongs to the same cancel (closing a terminal
// sends both). POSIX: the other signals that end a program (SIGQUIT, SIGABRT, a fault, ...) put
// the ports back first too, then take their course. POSIX: signal handlers; Windows: a console
// control handler, which runs on a thread of its own and, when the console window closes, holds the
// process until this object ends (the system allows it a few seconds). On POSIX the interrupts
// stay caught after it ends, until the program does, so that one coming after the write cannot
// end the program by signal with the write done. One at a time.
class InterruptToFlag {
 public:
  explicit InterruptToFlag(ByteFlag& flag);
  ~InterruptToFlag();
  InterruptToFlag(const InterruptToFlag&) = delete;
  InterruptToFlag& operator=(const InterruptToFlag&) = delete;

  // The first interrupt that came while it lived.
  Interrupt Received() const;
};

// One line from standard input without its line end; nullopt at the end of
// the input, on a read error, or when an interrupt came before or during the read.
std::optional<std::string> ReadAnswerLine();

}  // namespace morvel::cli
