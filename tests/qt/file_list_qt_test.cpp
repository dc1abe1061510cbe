// The firmware list as the main window shows it: the order by date text and
// name, the selection, an empty folder, Reload and Browse.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cstdlib>
#include <stdexcept>

#include "app/qt/folder_dialog_qt.h"
#include "app/qt/message_box_qt.h"
#include "window_bench.h"

namespace morvel::qt {
namespace {

using qt_testing::SetLocalWriteTime;
using qt_testing::WindowBench;
using Rows = std::vector<std::vector<std::string>>;

TEST(FileList, SortsByTheShownTimeNewestFirstThenNameLargestFirst) {
  WindowBench bench;
  // Three files share 28 May 10:00:00, so their order comes from the names alone, compared byte by
  // byte and largest first: lower-case qb318_v0150.dat goes above QB318_V0201.dat because 'q'
  // sorts after 'Q'.
  SetLocalWriteTime(bench.AddFile("QB318_V0210.dat"), 2013, 6, 3, 14, 20, 6);
  SetLocalWriteTime(bench.AddFile("QB318_V0211.dat"), 2013, 6, 3, 9, 5, 40);
  SetLocalWriteTime(bench.AddFile("QB318_V0200.dat"), 2013, 5, 28, 10, 0, 0);
  SetLocalWriteTime(bench.AddFile("QB318_V0201.dat"), 2013, 5, 28, 10, 0, 0);
  SetLocalWriteTime(bench.AddFile("qb318_v0150.dat"), 2013, 5, 28, 10, 0, 0);
  // Start lists the folder, makes the top row (the newest file) current and selected, and enables
  // WRITE.
  TfrmMain& frm = bench.Start();

  // 14:20:06 is later than 9:05:40, whatever the order of the texts.
  const Rows expected = {{"QB318_V0210.dat", "2013/06/03 14:20:06", ""},
                         {"QB318_V0211.dat", "2013/06/03 9:05:40", ""},
                         {"qb318_v0150.dat", "2013/05/28 10:00:00", ""},
                         {"QB318_V0201.dat", "2013/05/28 10:00:00", ""},
                         {"QB318_V0200.dat", "2013/05/28 10:00:00", ""}};
  EXPECT_EQ(bench.Rows(), expected);
  EXPECT_EQ(frm.grdFileList->currentRow(), 0);
  EXPECT_EQ(frm.State().SelectedFile, "QB318_V0210.dat");
  EXPECT_TRUE(frm.btnWRITE->isEnabled());
}

TEST(FileList, TwoSecondResolutionAndMidnight) {
  WindowBench bench;
  // Seconds show in two-second steps. 10:00:01 shows as 10:00:00, ties with V0001 and wins on the
  // name. 0:00:01 falls to midnight, which shows as the date alone and sorts below 0:00:02.
  SetLocalWriteTime(bench.AddFile("QB318_V0001.dat"), 2013, 5, 28, 10, 0, 0);
  SetLocalWriteTime(bench.AddFile("QB318_V0002.dat"), 2013, 5, 28, 10, 0, 1);
  SetLocalWriteTime(bench.AddFile("QB318_V0009.dat"), 2013, 5, 28, 0, 0, 1);
  SetLocalWriteTime(bench.AddFile("QB318_V0003.dat"), 2013, 5, 28, 0, 0, 2);
  bench.Start();
  const Rows expected = {{"QB318_V0002.dat", "2013/05/28 10:00:00", ""},
                         {"QB318_V0001.dat", "2013/05/28 10:00:00", ""},
                         {"QB318_V0003.dat", "2013/05/28 0:00:02", ""},
                         {"QB318_V0009.dat", "2013/05/28", ""}};
  EXPECT_EQ(bench.Rows(), expected);
}

TEST(FileList, EmptyFolderShowsTheHeaderAndNoRows) {
  WindowBench bench;
  // A file that is not a .dat image is not listed, so the folder counts as empty: no rows,
  // headings still shown, no selection and WRITE disabled.
  bench.AddFile("readme.txt");
  TfrmMain& frm = bench.Start();
  EXPECT_EQ(frm.grdFileList->rowCount(), 0);
  EXPECT_EQ(bench.Heading(0), "Data File");
  EXPECT_EQ(bench.Heading(1), "Date");
  EXPECT_TRUE(frm.grdFileList->horizontalHeader()->isVisible());
  EXPECT_EQ(frm.State().SelectedFile, "");
  EXPECT_FALSE(frm.btnWRITE->isEnabled());

  // A later listing that finds a file fills the grid and enables WRITE.
  bench.AddFile("QB318_V0100.dat");
  // Reload lists the folder again.
  frm.btnReload->click();
  ASSERT_EQ(frm.grdFileList->rowCount(), 1);
  EXPECT_EQ(frm.State().SelectedFile, "QB318_V0100.dat");
  EXPECT_TRUE(frm.btnWRITE->isEnabled());
}

TEST(FileList, ClickingARowSelectsItAndReloadReturnsToTheTop) {
  WindowBench bench;
  SetLocalWriteTime(bench.AddFile("QB318_V0002.dat"), 2013, 6, 3, 10, 0, 0);
  SetLocalWriteTime(bench.AddFile("QB318_V0001.dat"), 2013, 6, 2, 10, 0, 0);
  SetLocalWriteTime(bench.AddFile("QB318_V0000.dat"), 2013, 6, 1, 10, 0, 0);
  TfrmMain& frm = bench.Start();
  // Text put in the log before the click shows whether selecting a row clears the log.
  frm.Memo1->setPlainText("stale");

  // Rows are newest first, so row 2 is QB318_V0000.dat. The click lands on its date cell (column
  // 1), not on the name.
  const QRect third = frm.grdFileList->visualItemRect(frm.grdFileList->item(2, 1));
  QTest::mouseClick(frm.grdFileList->viewport(), Qt::LeftButton, {}, third.center());
  EXPECT_EQ(frm.State().SelectedFile, "QB318_V0000.dat");
  // The memo starts again with the facts of the file selected.
  EXPECT_TRUE(frm.Memo1->toPlainText().startsWith(QStringLiteral("Image QB318_V0000.dat\n")))
      << frm.Memo1->toPlainText().toStdString();
  EXPECT_FALSE(frm.Memo1->toPlainText().contains(QStringLiteral("stale")));

  // The keyboard selects too.
  frm.grdFileList->setFocus();
  // Up moves the current row from 2 to 1.
  QTest::keyClick(frm.grdFileList, Qt::Key_Up);
  EXPECT_EQ(frm.State().SelectedFile, "QB318_V0001.dat");

  // Reload does not keep the chosen row; it goes back to row 0.
  frm.btnReload->click();
  EXPECT_EQ(frm.grdFileList->currentRow(), 0);
  EXPECT_EQ(frm.State().SelectedFile, "QB318_V0002.dat");
}

TEST(FileList, BrowseMovesFolderAndCurrentDirectoryAndLists) {
  WindowBench bench;
  bench.AddFile("QB318_V0100.dat");
  testing_support::TempDir other;
  qt_testing::WriteFile(other.Path() / "QB318_V0300.dat", {1, 2, 3});
  std::string initial;
  MainWindowOptions options = WindowBench::Options();
  // The folder dialog is a lambda that records the start folder it is given and answers with the
  // other directory, so no window opens.
  options.FolderDialog = [&](QWidget*, const std::string& start) -> std::optional<std::string> {
    initial = start;
    return other.Str();
  };
  TfrmMain& frm = bench.Start(std::move(options));

  frm.btnBrowse->click();
  // Browse offers the old folder as the start. Then the process's current directory, the state's
  // firmware folder and the status panel all take the new folder, and the list is rebuilt from it.
  EXPECT_EQ(initial, bench.Folder().string());
  EXPECT_EQ(std::filesystem::current_path(), other.Path());
  EXPECT_EQ(frm.State().FirmwareFolder, other.Str());
  EXPECT_EQ(frm.StatusPanel0->text().toStdString(), other.Str());
  ASSERT_EQ(bench.Rows().size(), 1u);
  EXPECT_EQ(bench.Rows()[0][0], "QB318_V0300.dat");
  EXPECT_EQ(frm.State().SelectedFile, "QB318_V0300.dat");
}

// A folder whose name is not well-formed UTF-8 can be chosen: Qt shows its
// stray bytes as U+FFFD, and the folder on disk is the one with those bytes.
TEST(FileList, TheFolderBrowserTakesAFolderWhoseNameIsNotUtf8) {
  WindowBench bench;
  TfrmMain& frm = bench.Start();
  const std::filesystem::path odd = bench.Folder() / std::string("fw\xff\xfe");
  if (!std::filesystem::create_directory(odd)) GTEST_SKIP() << "the file system refuses the name";
  // Decoding the native bytes turns the stray bytes into U+FFFD, so the shown name names no folder
  // on disk. FolderOnDisk has to map it back to the bytes on disk.
  const QString shown = QFile::decodeName(QByteArray::fromStdString(odd.native()));
  ASSERT_FALSE(QFileInfo::exists(shown)) << "the name was shown as it is";
  EXPECT_EQ(FolderOnDisk(shown), odd.native());
  qt_testing::UiDriver driver;
  // The lambda returns false until the modal dialog exists and reports the shown name as its
  // selection, so the driver polls again. The queued accept runs from the dialog's own event loop
  // after the lambda returns.
  driver.Poll([&] {
    // The user picks the folder as the dialog shows it, once the dialog has
    // read its folder (it lists it in the background) and takes the pick.
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return false;
    dialog->selectFile(shown);
    if (dialog->selectedFiles().value(0) != shown) return false;
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    return true;
  });
  const std::optional<std::string> chosen = RunSelectDirectoryDialog(&frm, bench.Folder().string());
  EXPECT_TRUE(driver.Finished());
  EXPECT_EQ(chosen, odd.native());
}

TEST(FileList, TheFolderBrowserIsTitledSelectDirectoryAndOffersFoldersOnly) {
  WindowBench bench;
  TfrmMain& frm = bench.Start();
  const std::filesystem::path sub = bench.Folder() / "images";
  std::filesystem::create_directory(sub);
  bench.AddFile("QB318_V0100.dat");

  // The main window away from the centre, so that centring over it would show.
  frm.move(0, 0);
  // The same checks run twice, once accepting the sub folder and once cancelling.
  for (const bool confirm : {true, false}) {
    qt_testing::UiDriver driver;
    driver.OnModal<QFileDialog>([&](QFileDialog* dialog) {
      EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Select Directory"));
      // Centred on the desktop's work area, not over the main window.
      const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
      const QRect placed = dialog->frameGeometry();
      // Centres are compared doubled, as left plus right, to avoid halving. For example, a work
      // area of 0..1919 and a dialog at 560..1359 both sum to 1919. The tolerance of 1 allows for
      // an odd pixel.
      EXPECT_LE(std::abs((placed.left() + placed.right()) - (area.left() + area.right())), 1);
      EXPECT_LE(std::abs((placed.top() + placed.bottom()) - (area.top() + area.bottom())), 1);
      EXPECT_EQ(QDir(dialog->directory()).absolutePath().toStdString(), bench.Folder().string());
      // It offers folders only: the sub folder is listed, the data file is not.
      const auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
      ASSERT_NE(view, nullptr);
      const auto listed = [view] {
        QStringList names;
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row) {
          names << view->model()->index(row, 0, root).data().toString();
        }
        return names;
      };
      // The dialog fills its model in the background, so the wait comes first; without it an empty
      // list would pass the check that the data file is absent.
      EXPECT_TRUE(qt_testing::WaitUntil([&] {
        return listed().contains(QStringLiteral("images"));
      })) << listed().join(QStringLiteral(", ")).toStdString();
      EXPECT_FALSE(listed().contains(QStringLiteral("QB318_V0100.dat")));
      if (confirm) {
        dialog->setDirectory(QString::fromStdString(sub.string()));
        QMetaObject::invokeMethod(dialog, "accept");
      } else {
        dialog->reject();
      }
    });
    const std::optional<std::string> chosen =
        RunSelectDirectoryDialog(&frm, bench.Folder().string());
    EXPECT_TRUE(driver.Finished());
    if (confirm) {
      EXPECT_EQ(chosen, sub.string());
    } else {
      EXPECT_EQ(chosen, std::nullopt);
    }
  }
}

TEST(FileList, BrowseCancelledOrToAMissingFolderChangesNothing) {
  WindowBench bench;
  SetLocalWriteTime(bench.AddFile("QB318_V0002.dat"), 2013, 6, 3, 10, 0, 0);
  SetLocalWriteTime(bench.AddFile("QB318_V0001.dat"), 2013, 6, 2, 10, 0, 0);
  std::optional<std::string> answer;
  MainWindowOptions options = WindowBench::Options();
  // The lambda returns whatever answer holds when Browse is clicked, so the loop can change the
  // reply between clicks.
  options.FolderDialog = [&](QWidget*, const std::string&) { return answer; };
  TfrmMain& frm = bench.Start(std::move(options));
  // Row 1 is selected first so that a reset to the top row would show.
  frm.Files().SelectViewRow(1);
  ASSERT_EQ(frm.State().SelectedFile, "QB318_V0001.dat");

  for (const std::optional<std::string>& chosen :
       {std::optional<std::string>{}, std::optional<std::string>{"/no/such/folder"}}) {
    answer = chosen;
    frm.btnBrowse->click();
    EXPECT_EQ(std::filesystem::current_path(), bench.Folder());
    EXPECT_EQ(frm.State().FirmwareFolder, bench.Folder().string());
    EXPECT_EQ(frm.StatusPanel0->text().toStdString(), bench.Folder().string());
    EXPECT_EQ(frm.State().SelectedFile, "QB318_V0001.dat");
    EXPECT_EQ(frm.grdFileList->currentRow(), 1);
  }
}

TEST(FileList, AnErrorInAHandlerIsReportedAndTheProgramGoesOn) {
  WindowBench bench;
  bench.AddFile("QB318_V0100.dat");
  MainWindowOptions options = WindowBench::Options();
  options.FolderDialog = [](QWidget*, const std::string&) -> std::optional<std::string> {
    throw std::runtime_error("The folder cannot be read.");
  };
  TfrmMain& frm = bench.Start(std::move(options));
  qt_testing::UiDriver driver;
  QString caption;
  QString text;
  // The driver records the report's caption and text, then closes it with Return so that click()
  // can return.
  driver.OnModal<MessageDialog>([&](MessageDialog* box) {
    caption = box->windowTitle();
    text = box->TextLabel()->text();
    qt_testing::PressKey(box, Qt::Key_Return);
  });
  frm.btnBrowse->click();
  EXPECT_TRUE(driver.Finished());
  EXPECT_EQ(caption, QStringLiteral("MORVEL for ZR-484 Series"));
  EXPECT_EQ(text, QStringLiteral("The folder cannot be read."));
  // The failed handler left the selection as it was, and Reload still lists the folder.
  EXPECT_EQ(frm.State().SelectedFile, "QB318_V0100.dat");
  frm.btnReload->click();
  EXPECT_EQ(bench.Rows().size(), 1u);
}

}  // namespace
}  // namespace morvel::qt
