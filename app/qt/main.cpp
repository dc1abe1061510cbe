// The window program: --help and --version, a display that answers, the
// folder to start in, one copy at a time, the main window, the message loop.
#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/display.h"
#include "app/qt/fw_qt.h"
#include "app/qt/program_icon_qt.h"
#include "app/qt/signals_qt.h"
#include "app/single_instance.h"
#include "app/start_folder.h"
#include "app/window_command_line.h"
#include "base/message_box.h"
#include "base/standard_streams.h"
#include "base/text.h"
#include "files/file_search.h"
#include "radio/write_trace.h"

int main(int argc, char* argv[]) {
  // Before anything is opened: no file becomes standard input, output or error.
  morvel::KeepStandardStreamsOpen();
  // The arguments as given, before the toolkit takes its own options out.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const morvel::WindowCommandLine commandLine =
      morvel::ParseWindowCommandLine(arguments, morvel::WindowFlavour::Desktop);
  if (const std::optional<morvel::EarlyAnswer> answer = morvel::AnswerBeforeWindow(
          commandLine, morvel::WindowFlavour::Desktop, morvel::ReadEnvironmentVariable,
          morvel::ProgramVersion(), morvel::DisplayAnswers)) {
    std::fputs(answer->Out.c_str(), stdout);
    std::fputs(answer->Err.c_str(), stderr);
    return answer->ExitCode;
  }

  morvel::SingleInstanceGuard guard;
  if (!guard.TryAcquire(morvel::SingleInstanceName)) {
    // Another copy runs: its window comes to the front, and this one ends.
    (void)morvel::AskHolderToShow(morvel::SingleInstanceName, {});
    return 0;
  }

  // The firmware folder is the current directory at start: the folder given
  // (or the folder of the file given), or, started from the menu, the one
  // last chosen with Browse. A path that cannot be opened is told in a box
  // once the window shows, which starts where a start from the menu would.
  const std::optional<std::filesystem::path> lastFolderFile =
      morvel::LastFolderFile(morvel::ReadEnvironmentVariable);
  const morvel::StartFolderResult start = morvel::EnterStartFolder(
      commandLine.Path, morvel::HomeFolder(morvel::ReadEnvironmentVariable),
      lastFolderFile ? morvel::ReadLastFolder(*lastFolderFile) : std::nullopt);

  // The trace is never the image the window was opened on, nor an image of
  // the folder it lists.
  morvel::TraceGuard traceGuard;
  traceGuard.Folders.push_back(morvel::GetCurrentFolder().value_or("."));
  if (start.SelectFile) traceGuard.Images.push_back(*start.SelectFile);
  std::unique_ptr<morvel::WriteTraceFile> trace;
  if (const std::optional<morvel::EarlyAnswer> answer =
          morvel::CreateWindowTrace(commandLine, morvel::SteadyClock(), traceGuard, trace)) {
    std::fputs(answer->Err.c_str(), stderr);
    return answer->ExitCode;
  }

  morvel::qt::MainWindowOptions options;
  options.Arguments = commandLine.Arguments;
  options.StartFile = start.SelectFile;
  if (start.Failure) {
    std::fprintf(stderr, "morvel: %s\n", start.Failure->c_str());
    options.StartFailure = *start.Failure;
  }
  if (trace) options.WriteEvents = &trace->Trace();
  options.FolderBrowsed = [lastFolderFile](const std::string& folder) {
    if (!lastFolderFile) return;
    if (const std::optional<std::string> failure =
            morvel::RememberLastFolder(*lastFolderFile, folder)) {
      std::fprintf(stderr, "morvel: %s\n", morvel::EscapeControlCharacters(*failure).c_str());
    }
  };

  // The toolkit reads only its own options: a path (after "--" above all)
  // is never taken for one.
  std::vector<std::string> toolkitArguments{argc > 0 ? std::string(argv[0])
                                                     : std::string("morvel")};
  toolkitArguments.insert(toolkitArguments.end(), commandLine.ToolkitArguments.begin(),
                          commandLine.ToolkitArguments.end());
  std::vector<char*> toolkitArgv;
  for (std::string& argument : toolkitArguments) toolkitArgv.push_back(argument.data());
  toolkitArgv.push_back(nullptr);
  int toolkitArgc = static_cast<int>(toolkitArguments.size());

  QApplication application(toolkitArgc, toolkitArgv.data());
  QApplication::setApplicationName(QString::fromUtf8(
      morvel::ApplicationTitle.data(), static_cast<qsizetype>(morvel::ApplicationTitle.size())));
  // The desktop entry (Wayland finds the taskbar icon through it) and the
  // windows' own icon (X11 taskbars).
  QGuiApplication::setDesktopFileName(QString::fromLatin1(morvel::qt::ProgramIconName));
  QApplication::setWindowIcon(morvel::qt::ProgramIcon());
  morvel::qt::TfrmMain frmMain(std::move(options));
  frmMain.ListenForShowRequests(morvel::SingleInstanceName);
  // From here on a hang-up, a termination request, Ctrl-C or Ctrl-\ cancels
  // a write (then closes the window) or closes the window at rest.
  const morvel::qt::SignalsToWindow signalsToWindow(frmMain);
  frmMain.FormCreate();
  frmMain.show();
  QApplication::exec();
  return 0;
}
