// The Win32 window program's answers before its window: --help and --version
// go to standard output when the caller redirected it, as the command line's do.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/window_command_line.h"
#include "support/programs_under_test.h"

namespace morvel {
namespace {

using testing_support::NoWindowProgram;
using testing_support::WindowProgram;

struct ProgramEnd {
  bool Finished = false;
  DWORD ExitCode = 0;
  std::string Out;
};

std::wstring FromUtf8(std::string_view text) {
  std::wstring wide;
  for (const char c : text) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return wide;
}

// Runs the program with its standard output on a pipe; standard input and
// error are the NUL device.
ProgramEnd RunProgram(const std::string& argument) {
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ProgramEnd ended;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return ended;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nul;
  startup.hStdOutput = writeEnd;
  startup.hStdError = nul;
  std::wstring commandLine = L"\"" + FromUtf8(WindowProgram) + L"\" " + FromUtf8(argument);
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &startup, &process);
  CloseHandle(writeEnd);
  CloseHandle(nul);
  if (started) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
      ended.Out.append(buffer, got);
    }
    ended.Finished = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
    if (!ended.Finished) TerminateProcess(process.hProcess, 1);
    GetExitCodeProcess(process.hProcess, &ended.ExitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(readEnd);
  return ended;
}

std::string Crlf(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(WindowProgram, VersionOnRedirectedOutput) {
  if (WindowProgram.empty()) GTEST_SKIP() << NoWindowProgram;
  // The test program carries the same version resource, and the child the
  // same environment.
  VersionLabel label;
  ASSERT_FALSE(DeriveVersionLabel(label));
  ASSERT_FALSE(label.LabelText.empty());
  const ProgramEnd ended = RunProgram("--version");
  ASSERT_TRUE(ended.Finished);
  EXPECT_EQ(ended.ExitCode, 0u);
  EXPECT_EQ(ended.Out, label.LabelText + "\r\n");
}

TEST(WindowProgram, HelpOnRedirectedOutput) {
  if (WindowProgram.empty()) GTEST_SKIP() << NoWindowProgram;
  for (const char* request : {"--help", "/?", "-h"}) {
    const ProgramEnd ended = RunProgram(request);
    ASSERT_TRUE(ended.Finished) << request;
    EXPECT_EQ(ended.ExitCode, 0u) << request;
    EXPECT_EQ(ended.Out, Crlf(WindowHelpText(WindowFlavour::Windows))) << request;
  }
}

}  // namespace
}  // namespace morvel
