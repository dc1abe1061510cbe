#include "app/window_command_line.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace morvel {
namespace {

constexpr std::uint16_t English = 0x0409;
constexpr std::uint16_t Western = 0x04E4;

InMemoryVersionInfo ProgramLike() {
  InMemoryVersionInfo info;
  info.AddTranslation(English, Western)
      .AddString(English, Western, "ProductName", "MORVEL")
      .AddString(English, Western, "FileVersion", "2.0.0.3");
  return info;
}

EnvironmentLookup Environment(std::map<std::string, std::string> values) {
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    const auto found = values.find(std::string(name));
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

struct ParseCase {
  WindowFlavour Flavour;
  std::vector<std::string> Arguments;
  WindowRequest Request;
  bool ShowAll;
  std::optional<std::string> Folder;
};

TEST(ParseWindowCommandLine, RequestsSwitchAndFolder) {
  using enum WindowRequest;
  constexpr WindowFlavour Desktop = WindowFlavour::Desktop;
  constexpr WindowFlavour Windows = WindowFlavour::Windows;
  const std::vector<ParseCase> cases = {
      {Desktop, {}, Run, false, std::nullopt},
      {Desktop, {"--help"}, Help, false, std::nullopt},
      {Desktop, {"-h"}, Help, false, std::nullopt},
      {Desktop, {"/?"}, Help, false, std::nullopt},
      {Desktop, {"--version", "x"}, Version, false, std::nullopt},
      // Only the first argument is read for a request or the switch.
      {Desktop, {"/fw", "--help"}, Run, false, "/fw"},
      {Desktop, {"-M", "--version"}, Run, true, std::nullopt},
      {Desktop, {"/fw", "-M"}, Run, false, "/fw"},
      {Desktop, {"-M"}, Run, true, std::nullopt},
      {Desktop, {"/m"}, Run, true, std::nullopt},
      {Desktop, {"-m", "/home/ham/firmware"}, Run, true, "/home/ham/firmware"},
      {Desktop, {"/M", "firmware", "extra"}, Run, true, "firmware"},
      {Desktop, {"/home/ham/QB318 images"}, Run, false, "/home/ham/QB318 images"},
      {Desktop, {"M"}, Run, false, "M"},
      {Desktop, {"-M2"}, Run, false, std::nullopt},
      {Desktop, {"--M"}, Run, false, std::nullopt},
      // The toolkit's own options are no folder.
      {Desktop, {"-platform", "offscreen"}, Run, false, std::nullopt},
      {Desktop, {"-M", "-platform", "offscreen"}, Run, true, std::nullopt},
      {Desktop, {""}, Run, false, std::nullopt},
      // The Windows window starts where it is started; a folder is not read.
      {Windows, {"C:\\firmware"}, Run, false, std::nullopt},
      {Windows, {"/M", "C:\\firmware"}, Run, true, std::nullopt},
      {Windows, {"/?"}, Help, false, std::nullopt},
      {Windows, {"--version"}, Version, false, std::nullopt},
  };
  for (const ParseCase& c : cases) {
    std::string shown;
    for (const std::string& a : c.Arguments) shown += "[" + a + "]";
    const WindowCommandLine parsed = ParseWindowCommandLine(c.Arguments, c.Flavour);
    EXPECT_EQ(parsed.Request, c.Request) << shown;
    EXPECT_EQ(parsed.ShowAllDataFiles, c.ShowAll) << shown;
    EXPECT_EQ(parsed.Folder, c.Folder) << shown;
  }
}

// --trace FILE is taken out wherever it stands; the rest is read as without it.
TEST(ParseWindowCommandLine, TraceFileAnywhere) {
  struct Case {
    WindowFlavour Flavour;
    std::vector<std::string> Arguments;
    std::optional<std::string> Trace;
    std::vector<std::string> Rest;
    bool ShowAll;
    std::optional<std::string> Folder;
  };
  constexpr WindowFlavour Desktop = WindowFlavour::Desktop;
  const Case cases[] = {
      {Desktop, {"-M", "--trace", "t.txt", "/fw"}, "t.txt", {"-M", "/fw"}, true, "/fw"},
      {Desktop, {"--trace", "t.txt", "-M"}, "t.txt", {"-M"}, true, std::nullopt},
      {Desktop, {"--trace=トレース.txt", "/fw"}, "トレース.txt", {"/fw"}, false, "/fw"},
      {Desktop, {"/fw", "--trace", "-M"}, "-M", {"/fw"}, false, "/fw"},  // the name is taken as
                                                                         // given
      {Desktop, {"/fw"}, std::nullopt, {"/fw"}, false, "/fw"},
      {WindowFlavour::Windows,
       {"/m", "--trace", "C:\\t.txt"},
       "C:\\t.txt",
       {"/m"},
       true,
       std::nullopt},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.Arguments) shown += "[" + a + "]";
    const WindowCommandLine parsed = ParseWindowCommandLine(c.Arguments, c.Flavour);
    EXPECT_EQ(parsed.Request, WindowRequest::Run) << shown;
    EXPECT_EQ(parsed.TraceFile, c.Trace) << shown;
    EXPECT_EQ(parsed.Arguments, c.Rest) << shown;
    EXPECT_EQ(parsed.ShowAllDataFiles, c.ShowAll) << shown;
    EXPECT_EQ(parsed.Folder, c.Folder) << shown;
    EXPECT_EQ(parsed.Problem, "") << shown;
  }
  EXPECT_EQ(
      ParseWindowCommandLine(std::vector<std::string>{"--trace", "t", "--help"}, Desktop).Request,
      WindowRequest::Help);
}

TEST(AnswerBeforeWindow, TraceWithoutAFileNameIsRefusedWithTheHelp) {
  const InMemoryVersionInfo version = ProgramLike();
  for (const WindowFlavour flavour : {WindowFlavour::Desktop, WindowFlavour::Windows}) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--trace"}, std::vector<std::string>{"-M", "--trace="},
          std::vector<std::string>{"--trace", ""}}) {
      const WindowCommandLine parsed = ParseWindowCommandLine(arguments, flavour);
      EXPECT_EQ(parsed.Problem, "--trace needs a file name");
      const std::optional<EarlyAnswer> answer =
          AnswerBeforeWindow(parsed, arguments, flavour, Environment({{"DISPLAY", ":0"}}), version);
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->ExitCode, WindowExitFailed);
      EXPECT_EQ(answer->Err, "morvel: --trace needs a file name\n\n" + WindowHelpText(flavour));
    }
  }
}

TEST(WindowHelpText, SaysWhatEachWindowTakes) {
  const std::string desktop = WindowHelpText(WindowFlavour::Desktop);
  const std::string windows = WindowHelpText(WindowFlavour::Windows);
  EXPECT_EQ(desktop.rfind("usage: morvel [-M] [--trace TRACEFILE] [FOLDER]\n", 0), 0u);
  EXPECT_EQ(windows.rfind("usage: morvel [-M] [--trace TRACEFILE]\n", 0), 0u);
  for (const std::string& text : {desktop, windows}) {
    EXPECT_NE(text.find("QB318_V????.dat"), std::string::npos);
    EXPECT_NE(text.find("-m, /M or\n             /m; read only as the first argument"),
              std::string::npos);
    EXPECT_NE(text.find("--version"), std::string::npos);
    EXPECT_NE(text.find("'morvel-cli --help'"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    // A terminal of 80 columns shows it unbroken.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_LE(line.size(), 79u) << line;
      EXPECT_EQ(line.find('\r'), std::string::npos) << line;
    }
  }
  EXPECT_NE(desktop.find("~/.local/state/morvel"), std::string::npos);
  EXPECT_NE(desktop.find("\"Open with MORVEL\""), std::string::npos);
  EXPECT_NE(desktop.find("needs a display"), std::string::npos);
  // Windows has no folder argument, no home state folder and no display to ask for.
  EXPECT_EQ(windows.find("FOLDER"), std::string::npos);
  EXPECT_EQ(windows.find("~/"), std::string::npos);
  EXPECT_EQ(windows.find("display"), std::string::npos);
  EXPECT_NE(windows.find("morvel-cli.exe"), std::string::npos);
}

struct DisplayCase {
  std::map<std::string, std::string> Environment;
  std::vector<std::string> Arguments;
  bool Expected;
};

TEST(DisplayGiven, EnvironmentOrToolkitOption) {
  const std::vector<DisplayCase> cases = {
      {{}, {}, false},
      {{{"DISPLAY", ":0"}}, {}, true},
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, {}, true},
      {{{"QT_QPA_PLATFORM", "offscreen"}}, {}, true},
      // Set but empty is not set.
      {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}}, {}, false},
      {{{"HOME", "/home/ham"}, {"TERM", "xterm"}}, {"/fw"}, false},
      {{}, {"-platform", "offscreen"}, true},
      {{}, {"-M", "-display", ":1"}, true},
      // An option without its value gives nothing.
      {{}, {"-platform"}, false},
  };
  for (const DisplayCase& c : cases) {
    std::string shown;
    for (const auto& [name, value] : c.Environment) shown += name + "=" + value + " ";
    for (const std::string& a : c.Arguments) shown += "[" + a + "]";
    EXPECT_EQ(DisplayGiven(c.Arguments, Environment(c.Environment)), c.Expected) << shown;
  }
}

std::optional<EarlyAnswer> Answer(std::vector<std::string> arguments, WindowFlavour flavour,
                                  std::map<std::string, std::string> environment,
                                  const VersionInfoSource& version) {
  return AnswerBeforeWindow(ParseWindowCommandLine(arguments, flavour), arguments, flavour,
                            Environment(std::move(environment)), version);
}

TEST(AnswerBeforeWindow, HelpAndVersionNeedNoDisplay) {
  const InMemoryVersionInfo version = ProgramLike();
  for (const WindowFlavour flavour : {WindowFlavour::Desktop, WindowFlavour::Windows}) {
    const std::optional<EarlyAnswer> help = Answer({"--help"}, flavour, {}, version);
    ASSERT_TRUE(help);
    EXPECT_EQ(help->ExitCode, 0);
    EXPECT_EQ(help->Out, WindowHelpText(flavour));
    EXPECT_EQ(help->Err, "");

    const std::optional<EarlyAnswer> shown = Answer({"--version"}, flavour, {}, version);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->ExitCode, 0);
    EXPECT_EQ(shown->Out, "MORVEL Ver.2.00\n");
    EXPECT_EQ(shown->Err, "");

    const std::optional<EarlyAnswer> three =
        Answer({"--version"}, flavour, {{"RELEASEVERSION", "NO"}}, version);
    ASSERT_TRUE(three);
    EXPECT_EQ(three->Out, "MORVEL Ver.2.00.00\n");
  }
}

TEST(AnswerBeforeWindow, VersionDataWithoutTranslationFails) {
  InMemoryVersionInfo broken;
  broken.AddString(English, Western, "ProductName", "MORVEL");
  const std::optional<EarlyAnswer> answer =
      Answer({"--version"}, WindowFlavour::Desktop, {{"DISPLAY", ":0"}}, broken);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->ExitCode, WindowExitFailed);
  EXPECT_EQ(answer->Out, "");
  EXPECT_EQ(answer->Err, "morvel: " + std::string(VersionLookupFailedText) + "\n");
}

TEST(AnswerBeforeWindow, TheDesktopWindowWithoutDisplayPointsToTheCommandLine) {
  const InMemoryVersionInfo version = ProgramLike();
  const std::optional<EarlyAnswer> refused =
      Answer({"-M", "/fw"}, WindowFlavour::Desktop, {{"HOME", "/home/ham"}}, version);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->ExitCode, WindowExitFailed);
  EXPECT_EQ(refused->Out, "");
  EXPECT_EQ(refused->Err, NoDisplayText);
  EXPECT_NE(refused->Err.find("morvel-cli"), std::string::npos);

  EXPECT_FALSE(Answer({"-M"}, WindowFlavour::Desktop, {{"WAYLAND_DISPLAY", "wayland-0"}}, version));
  EXPECT_FALSE(Answer({"-platform", "offscreen"}, WindowFlavour::Desktop, {}, version));
  // The Win32 window always has a desktop.
  EXPECT_FALSE(Answer({"/m"}, WindowFlavour::Windows, {}, version));
}

}  // namespace
}  // namespace morvel
