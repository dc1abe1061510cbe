// The window program on Windows: --help and --version, one copy at a time,
// the main window, the message loop.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/single_instance.h"
#include "app/win32/fw_win32.h"
#include "app/window_command_line.h"
#include "base/message_box.h"
#include "base/standard_streams.h"
#include "base/wide_text_win32.h"
#include "files/file_search.h"
#include "radio/write_trace.h"

namespace {

// A text for a handle that is a file or a pipe: UTF-8 with CRLF line ends, as
// the command line writes its output.
bool WriteToFileHandle(HANDLE handle, std::string_view text) {
  std::string crlf;
  for (const char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  DWORD written = 0;
  return WriteFile(handle, crlf.data(), static_cast<DWORD>(crlf.size()), &written, nullptr) != 0 &&
         written == crlf.size();
}

bool IsUsable(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// Where a window program's answer goes: to standard output or error when the
// caller redirected them (a script, a pipe), else to the console of a Command
// Prompt that started it, else (a start from Explorer or a shortcut) into a
// message box.
void Answer(const morvel::EarlyAnswer& answer) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  const bool outRedirected = IsUsable(out) && GetFileType(out) != FILE_TYPE_UNKNOWN;
  const bool errRedirected = IsUsable(err) && GetFileType(err) != FILE_TYPE_UNKNOWN;
  if ((answer.Out.empty() || outRedirected) && (answer.Err.empty() || errRedirected)) {
    if (!answer.Out.empty()) WriteToFileHandle(out, answer.Out);
    if (!answer.Err.empty()) WriteToFileHandle(err, answer.Err);
    return;
  }
  const std::string text = answer.Out + answer.Err;
  if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
    if (IsUsable(console)) {
      // The prompt came back when the window program started: a line break
      // first puts the answer on lines of its own.
      const std::wstring wide = L"\n" + morvel::FromUtf8(text);
      DWORD written = 0;
      const bool ok = WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written,
                                    nullptr) != 0;
      CloseHandle(console);
      FreeConsole();
      if (ok) return;
    } else {
      FreeConsole();
    }
  }
  const std::wstring caption = morvel::FromUtf8(morvel::ApplicationTitle);
  MessageBoxW(nullptr, morvel::FromUtf8(text).c_str(), caption.c_str(),
              MB_OK | (answer.ExitCode == 0 ? MB_ICONINFORMATION : MB_ICONERROR));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
  std::vector<std::string> arguments;
  int count = 0;
  if (wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) arguments.push_back(morvel::ToUtf8(argv[i]));
    LocalFree(argv);
  }
  // The window starts in the current folder as it always did; only the
  // requests that end before the window are read here.
  const morvel::WindowCommandLine commandLine =
      morvel::ParseWindowCommandLine(arguments, morvel::WindowFlavour::Windows);
  if (const std::optional<morvel::EarlyAnswer> answer =
          morvel::AnswerBeforeWindow(commandLine, morvel::WindowFlavour::Windows,
                                     morvel::ReadEnvironmentVariable, morvel::ProgramVersion())) {
    Answer(*answer);
    return answer->ExitCode;
  }

  morvel::SingleInstanceGuard guard;
  if (!guard.TryAcquire(morvel::SingleInstanceName)) {
    // Another copy runs: its window comes to the front, and this one ends.
    (void)morvel::AskHolderToShow(morvel::SingleInstanceName,
                                  morvel::ToUtf8(morvel::win32::TfrmMain::ClassName));
    return 0;
  }

  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES |
                                                      ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  // The folder browser needs COM on this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

  // The trace is never an image of the folder the window lists.
  morvel::TraceGuard traceGuard;
  traceGuard.Folders.push_back(morvel::GetCurrentFolder().value_or("."));
  std::unique_ptr<morvel::WriteTraceFile> trace;
  if (const std::optional<morvel::EarlyAnswer> answer =
          morvel::CreateWindowTrace(commandLine, morvel::SteadyClock(), traceGuard, trace)) {
    Answer(*answer);
    return answer->ExitCode;
  }

  // Before the port and the settings file are opened: no file becomes a
  // standard stream. After the answers above, which look at the standard
  // handles as the caller left them to find where an answer goes (a window
  // started from a Command Prompt may hold handle values that name nothing
  // here, and then answers in that console); the trace is opened through
  // the system, never as one of the runtime's descriptors.
  morvel::KeepStandardStreamsOpen();

  morvel::win32::MainWindowOptions options;
  options.Arguments = commandLine.Arguments;
  if (trace) options.WriteEvents = &trace->Trace();
  {
    morvel::win32::TfrmMain frmMain(std::move(options));
    if (frmMain.Create()) {
      frmMain.Show(show);
      frmMain.RunMessageLoop();
    }
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return 0;
}
