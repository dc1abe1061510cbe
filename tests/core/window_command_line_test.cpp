/*
 * Checks how the window program reads its command line and decides, before any window exists,
 * whether to answer at once and stop. ParseWindowCommandLine turns the arguments and a
 * WindowFlavour into a WindowCommandLine. AnswerBeforeWindow takes that result with an environment
 * lookup, version data and a display check, and may return an EarlyAnswer with exit code and
 * output. CreateWindowTrace opens the trace file the parse asked for. DisplayGiven and FindDisplay
 * are tested on their own, against environments built from maps and a display check that records
 * what it was asked.
 */
#include "app/window_command_line.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_name.h"
#include "support/file_contents.h"
#include "support/manual_clock.h"
#include "support/temp_dir.h"
#include "support/version_info_fixture.h"

namespace morvel {
namespace {

using testing_support::English;
using testing_support::ProgramLike;
using testing_support::Western;

// The lambda owns the map, moved into its capture, so the lookup stays valid after the caller's
// map is gone. A name absent from the map gives nullopt, while a name mapped to "" gives an empty
// string; DisplayGiven's cases rely on this to tell set-but-empty apart from unset.
EnvironmentLookup CommandLineEnvironment(std::map<std::string, std::string> values) {
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    // The map's comparator is the default std::less<std::string>, which takes no string_view key,
    // so the name is copied into a std::string before the search.
    const auto found = values.find(std::string(name));
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

// One row of the RequestsSwitchAndFolder table: flavour and arguments in, then the expected
// request, show-all switch, path (nullopt when none is read) and arguments handed to the toolkit.
// Toolkit defaults to empty, so most rows leave it out.
struct ParseCase {
  WindowFlavour Flavour;
  std::vector<std::string> Arguments;
  WindowRequest Request;
  bool ShowAll;
  std::optional<std::string> Path;
  std::vector<std::string> Toolkit = {};
};

TEST(ParseWindowCommandLine, RequestsSwitchAndFolder) {
  using enum WindowRequest;
  // The Windows rows give the same kind of path text as the Desktop rows, yet expect Path to stay
  // empty, since that flavour reads no folder.
  constexpr WindowFlavour Desktop = WindowFlavour::Desktop;
  constexpr WindowFlavour Windows = WindowFlavour::Windows;
  // A request (--help, -h, /?, --version) or the switch (-M, -m, /M, /m) counts only as the first
  // argument, so {"-M", "--version"} is Run with ShowAll set. Of the paths that follow, only the
  // first is kept: {"/M", "firmware", "extra"} gives "firmware". An empty argument is passed over,
  // so {""} gives no path and {"", "/fw"} gives "/fw".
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
      // A name that begins with '-' and is no option of the toolkit's is a path.
      {Desktop, {"-M2"}, Run, false, "-M2"},
      {Desktop, {"--M"}, Run, false, "--M"},
      {Desktop, {"-dash"}, Run, false, "-dash"},
      {Desktop, {"-M", "-dash"}, Run, true, "-dash"},
      // After "--" every argument is a path, the toolkit's options and the switch too.
      {Desktop, {"--", "-dash"}, Run, false, "-dash"},
      {Desktop, {"--", "-M"}, Run, false, "-M"},
      {Desktop, {"-m", "--", "-platform", "x"}, Run, true, "-platform"},
      {Desktop, {"--", "--"}, Run, false, "--"},
      {Desktop, {"-M", "--", "--version"}, Run, true, "--version"},
      {Desktop, {"--"}, Run, false, std::nullopt},
      // The toolkit's own options (with their values) are no path; they go to the toolkit.
      {Desktop, {"-platform", "offscreen"}, Run, false, std::nullopt, {"-platform", "offscreen"}},
      {Desktop,
       {"-M", "-platform", "offscreen"},
       Run,
       true,
       std::nullopt,
       {"-platform", "offscreen"}},
      {Desktop, {"-platform", "offscreen", "/fw"}, Run, false, "/fw", {"-platform", "offscreen"}},
      {Desktop,
       {"/fw", "-reverse", "--style=fusion"},
       Run,
       false,
       "/fw",
       {"-reverse", "--style=fusion"}},
      {Desktop, {"-display", ":1", "--", "-display"}, Run, false, "-display", {"-display", ":1"}},
      {Desktop, {""}, Run, false, std::nullopt},
      {Desktop, {"", "/fw"}, Run, false, "/fw"},
      // The Windows window starts where it is started; a folder is not read.
      {Windows, {"C:\\firmware"}, Run, false, std::nullopt},
      {Windows, {"/M", "C:\\firmware"}, Run, true, std::nullopt},
      {Windows, {"/?"}, Help, false, std::nullopt},
      {Windows, {"--version"}, Version, false, std::nullopt},
  };
  for (const ParseCase& c : cases) {
    std::string shown;
    // Each argument is bracketed so that empty strings and spaces show in a failure message; {"",
    // "/fw"} prints as [][/fw].
    for (const std::string& a : c.Arguments) shown += "[" + a + "]";
    const WindowCommandLine parsed = ParseWindowCommandLine(c.Arguments, c.Flavour);
    // The row's Request, ShowAll, Path and Toolkit are each compared separately, so one failure
    // message names the field that differs.
    EXPECT_EQ(parsed.Request, c.Request) << shown;
    EXPECT_EQ(parsed.ShowAllDataFiles, c.ShowAll) << shown;
    EXPECT_EQ(parsed.Path, c.Path) << shown;
    EXPECT_EQ(parsed.ToolkitArguments, c.Toolkit) << shown;
  }
}

// --trace FILE is taken out wherever it stands before "--"; the rest is read as without it.
TEST(ParseWindowCommandLine, TraceFileAnywhere) {
  // Trace is the file name expected in TraceFile. Rest is the Arguments list left once --trace and
  // its value are removed.
  struct Case {
    WindowFlavour Flavour;
    std::vector<std::string> Arguments;
    std::optional<std::string> Trace;
    std::vector<std::string> Rest;
    bool ShowAll;
    std::optional<std::string> Path;
  };
  constexpr WindowFlavour Desktop = WindowFlavour::Desktop;
  // The word after --trace is taken as the file name even when it looks like an option, so {"/fw",
  // "--trace", "-M"} gives Trace "-M", and ShowAll stays false because no -M is left. The
  // "--trace=NAME" form keeps everything after the '=' as the name. A --trace that comes after
  // "--" stays in Rest and, being the first path, becomes Path.
  const Case cases[] = {
      {Desktop, {"-M", "--trace", "t.txt", "/fw"}, "t.txt", {"-M", "/fw"}, true, "/fw"},
      {Desktop, {"--trace", "t.txt", "-M"}, "t.txt", {"-M"}, true, std::nullopt},
      {Desktop, {"--trace=トレース.txt", "/fw"}, "トレース.txt", {"/fw"}, false, "/fw"},
      {Desktop, {"/fw", "--trace", "-M"}, "-M", {"/fw"}, false, "/fw"},  // the name is taken as
                                                                         // given
      {Desktop, {"/fw"}, std::nullopt, {"/fw"}, false, "/fw"},
      // After "--" every argument is a path, one named --trace too.
      {Desktop,
       {"--", "--trace", "t.txt"},
       std::nullopt,
       {"--", "--trace", "t.txt"},
       false,
       "--trace"},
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
    // None of these rows asks for help or the version, so each must stay a Run request.
    EXPECT_EQ(parsed.Request, WindowRequest::Run) << shown;
    EXPECT_EQ(parsed.TraceFile, c.Trace) << shown;
    EXPECT_EQ(parsed.Arguments, c.Rest) << shown;
    EXPECT_EQ(parsed.ShowAllDataFiles, c.ShowAll) << shown;
    EXPECT_EQ(parsed.Path, c.Path) << shown;
    // An empty Problem means the parse found nothing to refuse.
    EXPECT_EQ(parsed.Problem, "") << shown;
  }
  // Help is found even though --help is the third argument: --trace and its value are removed
  // first, which leaves --help as the first argument the request check reads.
  EXPECT_EQ(
      ParseWindowCommandLine(std::vector<std::string>{"--trace", "t", "--help"}, Desktop).Request,
      WindowRequest::Help);
}

// Three ways of giving --trace no file name are tried: no following argument, an empty value after
// '=', and an empty next argument. Each one sets Problem. AnswerBeforeWindow then refuses with
// WindowExitFailed and writes the problem to Err, after "morvel: " and before a blank line and the
// flavour's help text. DISPLAY is set in every case.
TEST(AnswerBeforeWindow, TraceWithoutAFileNameIsRefusedWithTheHelp) {
  const InMemoryVersionInfo version = ProgramLike();
  for (const WindowFlavour flavour : {WindowFlavour::Desktop, WindowFlavour::Windows}) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--trace"}, std::vector<std::string>{"-M", "--trace="},
          std::vector<std::string>{"--trace", ""}}) {
      const WindowCommandLine parsed = ParseWindowCommandLine(arguments, flavour);
      EXPECT_EQ(parsed.Problem, "--trace needs a file name");
      const std::optional<EarlyAnswer> answer =
          AnswerBeforeWindow(parsed, flavour, CommandLineEnvironment({{"DISPLAY", ":0"}}), version);
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->ExitCode, WindowExitFailed);
      EXPECT_EQ(answer->Err, "morvel: --trace needs a file name\n\n" + WindowHelpText(flavour));
    }
  }
}

// Both windows make the trace the command line asks for before they show: a
// trace file that cannot be created ends the program with its reason.
TEST(CreateWindowTrace, MadeWhenAskedForAndEndsTheProgramWhenItCannotBe) {
  const testing_support::TempDir dir;
  ASSERT_TRUE(dir.Ok());
  const testing_support::ManualClock clock;
  // The file name has bytes outside ASCII, written as escapes. It is built with PathFromText and
  // turned back with TextFromPath, so the name given as an argument has gone through the same
  // conversion the program uses.
  const std::string written = TextFromPath(dir.Path() / PathFromText("tr\xC3\xA4"
                                                                     "ce.txt"));
  // The folder does not exist, so the trace file cannot be created.
  const std::string unwritable = TextFromPath(dir.Path() / "no such folder" / "trace.txt");
  struct Case {
    std::vector<std::string> Arguments;
    bool Made;
    std::optional<std::string> Err;  // the answer to end with
  };
  // Three outcomes are tested. With -M no trace is asked for, so none is made and there is no
  // answer. A path that can be created makes the trace and gives no answer. The path in the
  // missing folder makes no trace and gives an answer whose Err names the path and the system's
  // reason.
  const Case cases[] = {
      {{"-M"}, false, std::nullopt},
      {{"--trace", written}, true, std::nullopt},
      {{"--trace=" + unwritable},
       false,
       "morvel: cannot write the trace to " + unwritable + " (No such file or directory)\n"},
  };
  for (const WindowFlavour flavour : {WindowFlavour::Desktop, WindowFlavour::Windows}) {
    for (const Case& c : cases) {
      const std::string shown = c.Arguments.back();
      // CreateWindowTrace fills this out-parameter only when it made the trace; the check below
      // reads whether it is non-null.
      std::unique_ptr<WriteTraceFile> trace;
      const std::optional<EarlyAnswer> answer =
          CreateWindowTrace(ParseWindowCommandLine(c.Arguments, flavour), clock, {}, trace);
      EXPECT_EQ(trace != nullptr, c.Made) << shown;
      // This is an ASSERT because the block below dereferences c.Err whenever an answer came back;
      // stopping here keeps it from reading an empty optional.
      ASSERT_EQ(answer.has_value(), c.Err.has_value()) << shown;
      if (answer) {
        EXPECT_EQ(answer->ExitCode, WindowExitFailed) << shown;
        EXPECT_EQ(answer->Out, "") << shown;
        EXPECT_EQ(answer->Err, *c.Err) << shown;
      }
    }
  }
  // The trace made begins with its heading, naming the window program.
  EXPECT_TRUE(testing_support::ReadBytes(PathFromText(written))
                  .starts_with("# MORVEL write trace (morvel)"));
}

TEST(WindowHelpText, SaysWhatEachWindowTakes) {
  const std::string desktop = WindowHelpText(WindowFlavour::Desktop);
  const std::string windows = WindowHelpText(WindowFlavour::Windows);
  // rfind with a start position of 0 can only match at position 0, so comparing the result to 0
  // tests that the text begins with the usage line.
  EXPECT_EQ(desktop.rfind("usage: morvel [-M] [--trace TRACEFILE] [--] [FOLDER | FILE]\n", 0), 0u);
  EXPECT_EQ(windows.rfind("usage: morvel [-M] [--trace TRACEFILE]\n", 0), 0u);
  for (const std::string& text : {desktop, windows}) {
    EXPECT_NE(text.find("QB318_V????.dat"), std::string::npos);
    // The switch's description wraps at this point, so the expected string includes the newline
    // and the indentation of the next line.
    EXPECT_NE(text.find("-m, /M or\n             /m; read only as the first argument"),
              std::string::npos);
    EXPECT_NE(text.find("--version"), std::string::npos);
    EXPECT_NE(text.find("'morvel-cli --help'"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    // A terminal of 80 columns shows it unbroken.
    std::istringstream lines(text);
    // getline drops the '\n', so size() counts only the line's own bytes. A limit of 79 keeps
    // every line under 80 columns. A '\r' would mean the text has CRLF line ends.
    for (std::string line; std::getline(lines, line);) {
      EXPECT_LE(line.size(), 79u) << line;
      EXPECT_EQ(line.find('\r'), std::string::npos) << line;
    }
  }
  // These three passages appear only in the Desktop help; the Windows checks below show that they
  // are absent there.
  EXPECT_NE(desktop.find("~/.local/state/morvel"), std::string::npos);
  EXPECT_NE(desktop.find("\"Open with MORVEL\""), std::string::npos);
  EXPECT_NE(desktop.find("needs a display"), std::string::npos);
  // Windows has no folder argument, no home state folder and no display to ask for.
  EXPECT_EQ(windows.find("FOLDER"), std::string::npos);
  EXPECT_EQ(windows.find("~/"), std::string::npos);
  EXPECT_EQ(windows.find("display"), std::string::npos);
  // Only the Windows help names the command-line program with its .exe suffix.
  EXPECT_NE(windows.find("morvel-cli.exe"), std::string::npos);
}

struct DisplayCase {
  std::map<std::string, std::string> Environment;
  std::vector<std::string> Arguments;
  bool Expected;
};

// DisplayGiven only looks for a display that has been named; it is given no display check. A
// display counts as named when DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM is non-empty, or when
// the toolkit's -platform or -display option is followed by a value. Other variables such as HOME,
// and plain paths, count for nothing.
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
    // Structured bindings walk the map in key order, so the environment prints as NAME=VALUE pairs
    // in a fixed order before the bracketed arguments.
    for (const auto& [name, value] : c.Environment) shown += name + "=" + value + " ";
    for (const std::string& a : c.Arguments) shown += "[" + a + "]";
    EXPECT_EQ(DisplayGiven(c.Arguments, CommandLineEnvironment(c.Environment)), c.Expected)
        << shown;
  }
}

// A display check under which every display named answers.
bool EveryDisplayAnswers(DisplayServer, const std::string&) {
  return true;
}

// Parsing and answering happen in one call, so each test reads as arguments, flavour and
// environment. The check defaults to EveryDisplayAnswers, so only tests about a display that does
// not answer pass their own.
std::optional<EarlyAnswer> Answer(std::vector<std::string> arguments, WindowFlavour flavour,
                                  std::map<std::string, std::string> environment,
                                  const VersionInfoSource& version,
                                  const DisplayCheck& answers = EveryDisplayAnswers) {
  return AnswerBeforeWindow(ParseWindowCommandLine(arguments, flavour), flavour,
                            CommandLineEnvironment(std::move(environment)), version, answers);
}

TEST(AnswerBeforeWindow, HelpAndVersionNeedNoDisplay) {
  const InMemoryVersionInfo version = ProgramLike();
  for (const WindowFlavour flavour : {WindowFlavour::Desktop, WindowFlavour::Windows}) {
    // The environment is empty, so no display is named, yet help is answered with exit code 0 and
    // the text on Out.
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

    // With RELEASEVERSION set to NO, the same version data prints with one more part: 2.00 becomes
    // 2.00.00.
    const std::optional<EarlyAnswer> three =
        Answer({"--version"}, flavour, {{"RELEASEVERSION", "NO"}}, version);
    ASSERT_TRUE(three);
    EXPECT_EQ(three->Out, "MORVEL Ver.2.00.00\n");
  }
}

TEST(AnswerBeforeWindow, VersionDataWithoutTranslationFails) {
  // This version data holds nothing but a single ProductName string, so the version lookup has
  // nothing else to read and fails. The failure goes to Err with WindowExitFailed even though a
  // display is named.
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
  // HOME alone names no display, so the Desktop window is refused with NoDisplayText, and that
  // text names morvel-cli as the way to go on.
  const std::optional<EarlyAnswer> refused =
      Answer({"-M", "/fw"}, WindowFlavour::Desktop, {{"HOME", "/home/ham"}}, version);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->ExitCode, WindowExitFailed);
  EXPECT_EQ(refused->Out, "");
  EXPECT_EQ(refused->Err, NoDisplayText);
  EXPECT_NE(refused->Err.find("morvel-cli"), std::string::npos);

  // No answer (nullopt) means the window may open. A named Wayland display with a runtime folder,
  // checked under EveryDisplayAnswers, is enough, and so is a toolkit -platform option with
  // nothing in the environment.
  EXPECT_FALSE(Answer({"-M"}, WindowFlavour::Desktop,
                      {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}},
                      version));
  EXPECT_FALSE(Answer({"-platform", "offscreen"}, WindowFlavour::Desktop, {}, version));
  // The Win32 window always has a desktop.
  EXPECT_FALSE(Answer({"/m"}, WindowFlavour::Windows, {}, version));
}

// The display servers that answer in a case, and what FindDisplay asked.
struct Servers {
  std::set<std::string> X;        // display names
  std::set<std::string> Wayland;  // socket paths
  // Each call to the check is recorded here in order, as "x NAME" or "wayland PATH".
  std::vector<std::string> Asked;
  // The returned check captures this, so the Servers object must outlive every call to it; each
  // test case below uses it within a single statement.
  DisplayCheck Check() {
    return [this](DisplayServer server, const std::string& name) {
      Asked.push_back((server == DisplayServer::X11 ? "x " : "wayland ") + name);
      // A server answers only when the name asked is in that server's set. Wayland names are
      // therefore compared as the full socket paths FindDisplay builds.
      return server == DisplayServer::X11 ? X.count(name) > 0 : Wayland.count(name) > 0;
    };
  }
};

struct FindCase {
  const char* What;
  std::map<std::string, std::string> Environment;
  std::vector<std::string> Toolkit;
  std::set<std::string> X;
  std::set<std::string> Wayland;
  DisplayStatus Status;
  // Tried is the expected text naming what was tried and did not answer, in the form the refusal
  // message shows.
  std::string Tried;
};

TEST(FindDisplay, AsksTheServersTheToolkitWouldUse) {
  using enum DisplayStatus;
  // A relative WAYLAND_DISPLAY is looked up inside XDG_RUNTIME_DIR, so wayland-0 is asked as
  // /run/user/1000/wayland-0. A full path is asked as it is. With no runtime folder, the bare name
  // is not asked even though it is in the Wayland set, and the result is NoneAnswers.
  const std::map<std::string, std::string> run = {{"XDG_RUNTIME_DIR", "/run/user/1000"}};
  // std::map::insert keeps keys that are already there, so a row's own XDG_RUNTIME_DIR would win
  // over the one in run.
  auto with = [&run](std::map<std::string, std::string> more) {
    more.insert(run.begin(), run.end());
    return more;
  };
  // A QT_QPA_PLATFORM that needs no server, such as offscreen, counts as an answer. xcb limits the
  // search to X, so the Wayland socket is not tried. In a list like "wayland;xcb", any one
  // platform that answers is enough. A Wayland session type without WAYLAND_DISPLAY tries
  // wayland-0. The toolkit's -platform and -display options take precedence over the environment,
  // so the row with them tries :5.
  const std::vector<FindCase> cases = {
      {"nothing named", run, {}, {":0"}, {}, None, ""},
      {"X answers", with({{"DISPLAY", ":0"}}), {}, {":0"}, {}, Answers, ""},
      {"stale X", with({{"DISPLAY", ":77"}}), {}, {":0"}, {}, NoneAnswers, "DISPLAY=:77"},
      {"Wayland answers",
       with({{"WAYLAND_DISPLAY", "wayland-0"}}),
       {},
       {},
       {"/run/user/1000/wayland-0"},
       Answers,
       ""},
      {"no compositor",
       with({{"WAYLAND_DISPLAY", "wayland-1"}}),
       {},
       {},
       {"/run/user/1000/wayland-0"},
       NoneAnswers,
       "WAYLAND_DISPLAY=wayland-1"},
      {"Wayland by its full path",
       {{"WAYLAND_DISPLAY", "/tmp/w"}},
       {},
       {},
       {"/tmp/w"},
       Answers,
       ""},
      {"no runtime folder for a relative socket",
       {{"WAYLAND_DISPLAY", "wayland-0"}},
       {},
       {},
       {"wayland-0"},
       NoneAnswers,
       "WAYLAND_DISPLAY=wayland-0"},
      {"either one answering will do",
       with({{"DISPLAY", ":77"}, {"WAYLAND_DISPLAY", "wayland-0"}}),
       {},
       {},
       {"/run/user/1000/wayland-0"},
       Answers,
       ""},
      {"neither answers",
       with({{"DISPLAY", ":77"}, {"WAYLAND_DISPLAY", "wayland-0"}}),
       {},
       {},
       {},
       NoneAnswers,
       "DISPLAY=:77, WAYLAND_DISPLAY=wayland-0"},
      {"a Wayland session without WAYLAND_DISPLAY",
       with({{"XDG_SESSION_TYPE", "wayland"}}),
       {},
       {},
       {"/run/user/1000/wayland-0"},
       Answers,
       ""},
      {"a platform that needs no server",
       with({{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", ":77"}}),
       {},
       {},
       {},
       Answers,
       ""},
      {"X named as the platform, Wayland not tried",
       with({{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":77"}, {"WAYLAND_DISPLAY", "wayland-0"}}),
       {},
       {},
       {"/run/user/1000/wayland-0"},
       NoneAnswers,
       "DISPLAY=:77"},
      {"a list of platforms",
       with({{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":0"}}),
       {},
       {":0"},
       {},
       Answers,
       ""},
      {"the toolkit's options win",
       with({{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", ":0"}}),
       {"-platform", "xcb", "-display", ":5"},
       {":0"},
       {},
       NoneAnswers,
       "DISPLAY=:5"},
      {"an escape sequence in a name is shown escaped",
       with({{"DISPLAY", "\x1b]0;x\x07"}}),
       {},
       {},
       {},
       NoneAnswers,
       "DISPLAY=\\x1b]0;x\\x07"},
  };
  // Tried joins what failed with ", ", DISPLAY before WAYLAND_DISPLAY, and is empty once something
  // answers. None means nothing was named, and NoneAnswers means something was named but did not
  // answer. Control bytes in a name come back written as \x escapes.
  for (const FindCase& c : cases) {
    // A fresh Servers for each case starts Asked empty and holds only that row's sets.
    Servers servers{c.X, c.Wayland, {}};
    const DisplayFinding found =
        FindDisplay(c.Toolkit, CommandLineEnvironment(c.Environment), servers.Check());
    EXPECT_EQ(found.Status, c.Status) << c.What;
    EXPECT_EQ(found.Tried, c.Tried) << c.What;
  }
}

TEST(AnswerBeforeWindow, ADisplayThatDoesNotAnswerIsToldLikeNoDisplay) {
  const InMemoryVersionInfo version = ProgramLike();
  // A check that never answers, so any display that is named counts as not answering.
  auto none = [](DisplayServer, const std::string&) { return false; };
  const std::optional<EarlyAnswer> refused =
      Answer({"/fw"}, WindowFlavour::Desktop, {{"DISPLAY", ":77"}}, version, none);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->ExitCode, WindowExitFailed);
  EXPECT_EQ(refused->Out, "");
  // Err is the text built from the Tried description, and the next check pins its exact wording,
  // including where the line breaks fall.
  EXPECT_EQ(refused->Err, DisplayNotAnsweringText("DISPLAY=:77"));
  EXPECT_EQ(refused->Err,
            "morvel: the window needs a display, and the one named here does not answer\n"
            "(DISPLAY=:77).\n"
            "morvel-cli writes firmware without one: 'morvel-cli --help' tells how.\n");
  // --help and --version ask no display.
  EXPECT_EQ(
      Answer({"--help"}, WindowFlavour::Desktop, {{"DISPLAY", ":77"}}, version, none)->ExitCode, 0);
}

}  // namespace
}  // namespace morvel
