// A main window started in a private folder: its own current directory, an
// empty port map folder (so that no real port is ever opened), the two-number
// version form, and the date pictures yyyy/MM/dd and H:mm:ss.
#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QTableWidget>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "app/qt/fw_qt.h"
#include "files/date_text.h"
#include "qt_helpers.h"
#include "support/scoped_env_posix.h"
#include "support/temp_dir.h"

namespace morvel::qt_testing {

class WindowBench {
 public:
  WindowBench() = default;
  WindowBench(const WindowBench&) = delete;
  WindowBench& operator=(const WindowBench&) = delete;

  testing_support::TempDir Dir;
  testing_support::TempDir Ports;
  testing_support::ScopedEnv PortDir{"MORVEL_PORT_DIR", Ports.Str()};
  testing_support::ScopedEnv ReleaseVersion{"RELEASEVERSION", std::nullopt};
  ScopedCurrentDir Cwd{Dir.Path()};
  std::unique_ptr<qt::TfrmMain> Frm;

  const std::filesystem::path& Folder() const { return Dir.Path(); }

  static qt::MainWindowOptions Options() {
    qt::MainWindowOptions options;
    options.DateFormat = std::make_shared<PictureDateTextFormat>("yyyy/MM/dd", "H:mm:ss");
    return options;
  }

  // The settings file of the folder, holding the port number.
  void WritePortSetting(int port) const { std::ofstream(Dir.Path() / "MORVEL.ini") << port; }

  // A firmware file of n bytes of a fixed pattern.
  std::filesystem::path AddFile(const std::string& name, std::size_t n = 100) const {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    const std::filesystem::path path = Dir.Path() / name;
    WriteFile(path, bytes);
    return path;
  }

  // Creates the window, runs its start-up and shows it.
  qt::TfrmMain& Start(qt::MainWindowOptions options = Options()) {
    Frm = std::make_unique<qt::TfrmMain>(std::move(options));
    Frm->FormCreate();
    Frm->show();
    EXPECT_TRUE(
        WaitUntil([this] { return Frm->windowHandle() && Frm->windowHandle()->isExposed(); }));
    return *Frm;
  }

  // The texts of the grid's rows, column by column.
  std::vector<std::vector<std::string>> Rows() const {
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < Frm->grdFileList->rowCount(); ++r) {
      std::vector<std::string> row;
      for (int c = 0; c < Frm->grdFileList->columnCount(); ++c) {
        const QTableWidgetItem* item = Frm->grdFileList->item(r, c);
        row.push_back(item ? item->text().toStdString() : std::string());
      }
      rows.push_back(row);
    }
    return rows;
  }

  std::string Heading(int column) const {
    const QTableWidgetItem* item = Frm->grdFileList->horizontalHeaderItem(column);
    return item ? item->text().toStdString() : std::string();
  }

  std::string Guidance() const { return Frm->Label1->text().toStdString(); }
};

// A text as the guidance label shows it (line breaks as "\n").
inline std::string Shown(std::string_view text) {
  std::string s(text);
  for (std::size_t at; (at = s.find("\r\n")) != std::string::npos;) s.replace(at, 2, "\n");
  return s;
}

}  // namespace morvel::qt_testing
