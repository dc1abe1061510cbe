// The main window: its state after start-up, the guidance texts under the
// mouse, the lamp, the version label, the command-line switch and activation
// while it is disabled.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QHeaderView>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "app/qt/frmMsg_qt.h"
#include "app/qt/lamp_qt.h"
#include "app/qt/message_box_qt.h"
#include "app/version.h"
#include "app/window_layout.h"
#include "base/lamp.h"
#include "radio/U_Radio.h"
#include "support/window_scenarios.h"
#include "window_bench.h"

namespace morvel::qt {
namespace {

using qt_testing::MoveMouseOver;
using qt_testing::PressKey;
using qt_testing::Shown;
using qt_testing::UiDriver;
using qt_testing::WaitUntil;
using qt_testing::WindowBench;
using testing_support::ScopedCurrentDir;

TEST(MainWindow, StartUpFillsCaptionLabelsListFolderAndLamp) {
  WindowBench bench;
  bench.AddFile("QB318_V0100.dat");
  bench.WritePortSetting(3);
  TfrmMain& frm = bench.Start();

  EXPECT_TRUE(frm.Startup().Completed());
  EXPECT_EQ(frm.windowTitle(), QStringLiteral("MORVEL for ZR-484 Series"));
  EXPECT_EQ(frm.Label2->text(), QStringLiteral("MORVEL Ver.2.00"));
  EXPECT_EQ(frm.Label3->text(), QStringLiteral("COM Port:COM3"));
  EXPECT_EQ(frm.State().PortNumber, 3);
  EXPECT_EQ(frm.State().SettingsFileName, "MORVEL.ini");
  EXPECT_EQ(bench.Heading(0), "Data File");
  EXPECT_EQ(bench.Heading(1), "Date");
  EXPECT_EQ(bench.Heading(2), "");
  ASSERT_EQ(bench.Rows().size(), 1u);
  EXPECT_EQ(bench.Rows()[0][0], "QB318_V0100.dat");
  EXPECT_EQ(frm.State().SelectedFile, "QB318_V0100.dat");
  EXPECT_TRUE(frm.btnWRITE->isEnabled());
  EXPECT_EQ(frm.StatusPanel0->text().toStdString(), bench.Folder().string());
  EXPECT_EQ(frm.State().FirmwareFolder, bench.Folder().string());
  EXPECT_TRUE(frm.imgGreen->isVisible());
  EXPECT_FALSE(frm.imgRed->isVisible());
  EXPECT_FALSE(frm.imgYellow->isVisible());
  EXPECT_TRUE(frm.Label1->text().isEmpty());
  EXPECT_FALSE(frm.ProgressBar->isVisible());
  // The write log starts with the facts of the file selected at start-up.
  EXPECT_TRUE(frm.Memo1->toPlainText().startsWith(
      QStringLiteral("Image QB318_V0100.dat\n  100 bytes, sent as 1 block\n")))
      << frm.Memo1->toPlainText().toStdString();
  // The write log: read-only, but enabled so that it can be selected and copied.
  EXPECT_TRUE(frm.Memo1->isEnabled());
  EXPECT_TRUE(frm.Memo1->isReadOnly());
  EXPECT_FALSE(frm.lblRate->isVisible());
  // The reply timer is the radio link's own, off until a wait starts.
  EXPECT_FALSE(frm.Logic().Link().TimerCom().Running());
  EXPECT_EQ(frm.Logic().Link().ReplyTimeout(), std::chrono::milliseconds(3000));
}

TEST(MainWindow, FixedClientAreaLampPlaceTabOrderAndShortcuts) {
  WindowBench bench;
  bench.AddFile("QB318_V0100.dat");
  TfrmMain& frm = bench.Start();

  // The window keeps its size: a resize does not change it, and it offers no
  // maximize box and no size grip.
  const QSize designed = frm.size();
  frm.resize(designed + QSize(60, 40));
  EXPECT_EQ(frm.size(), designed);
  EXPECT_FALSE(frm.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(frm.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(frm.StatusBar1->isSizeGripEnabled());

  // The status bar runs along the bottom of the window: the folder panel on
  // the left, the lamp panel right of it, and the lamp whole inside that panel
  // and inside the window, each colour in the same place.
  const QRect bar = frm.StatusBar1->geometry();
  EXPECT_LE(bar.left(), 1);
  EXPECT_GE(bar.right(), frm.width() - 2);
  EXPECT_GE(bar.bottom(), frm.height() - 1);
  EXPECT_LT(frm.StatusPanel0->geometry().right(), frm.StatusPanel1->geometry().left());
  for (QWidget* lamp : {frm.imgGreen, frm.imgRed, frm.imgYellow}) {
    EXPECT_EQ(lamp->parentWidget(), frm.StatusBar1);
    EXPECT_EQ(lamp->geometry(), frm.imgGreen->geometry());
    EXPECT_TRUE(frm.StatusPanel1->geometry().contains(lamp->geometry()))
        << lamp->objectName().toStdString();
    EXPECT_TRUE(frm.rect().contains(QRect(lamp->mapTo(&frm, QPoint(0, 0)), lamp->size())));
  }

  // The grid shows its three columns whole (no sideways scrolling), a row's
  // name and date unshortened, and rows tall enough for their text.
  QTableWidget* grid = frm.grdFileList;
  EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
  ASSERT_EQ(grid->rowCount(), 1);
  for (int column : {0, 1}) {
    const QString text = grid->item(0, column)->text();
    EXPECT_LT(grid->fontMetrics().horizontalAdvance(text), grid->columnWidth(column))
        << text.toStdString();
  }
  EXPECT_GE(grid->rowHeight(0), grid->fontMetrics().height());
  // The user may widen a column by dragging its heading's edge.
  EXPECT_EQ(grid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);

  // A click on a row's date selects the whole row; F2 and typing edit nothing.
  const QPoint onDate = grid->visualRect(grid->model()->index(0, 1)).center();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, onDate);
  EXPECT_TRUE(grid->selectionModel()->isRowSelected(0, QModelIndex()));
  const QString name = grid->item(0, 0)->text();
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_F2);
  QTest::keyClicks(grid, QStringLiteral("x"));
  for (const QLineEdit* editor : grid->viewport()->findChildren<QLineEdit*>()) {
    EXPECT_FALSE(editor->isVisible()) << "an editor opened on the grid";
  }
  EXPECT_EQ(grid->item(0, 0)->text(), name);

  const std::pair<QPushButton*, const char*> shortcuts[] = {{frm.btnWRITE, "Alt+W"},
                                                            {frm.btnClose, "Alt+O"},
                                                            {frm.btnReload, "Alt+R"},
                                                            {frm.btnBrowse, "Alt+B"},
                                                            {frm.btnConfig, "Alt+C"}};
  for (const auto& [button, keys] : shortcuts) {
    EXPECT_EQ(QKeySequence::mnemonic(button->text()), QKeySequence(QString::fromLatin1(keys)))
        << button->objectName().toStdString();
  }

  // Tab walks grid, WRITE, Close, Reload, Browse, Configure, the write log and round again.
  frm.activateWindow();
  ASSERT_TRUE(WaitUntil([&] { return frm.isActiveWindow(); }));
  frm.grdFileList->setFocus();
  ASSERT_TRUE(WaitUntil([&] { return frm.grdFileList->hasFocus(); }));
  const QWidget* order[] = {frm.btnWRITE,  frm.btnClose, frm.btnReload,  frm.btnBrowse,
                            frm.btnConfig, frm.Memo1,    frm.grdFileList};
  for (const QWidget* next : order) {
    PressKey(&frm, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
  }
}

TEST(MainWindow, GuidanceTextFollowsOnlyTheFiveControls) {
  WindowBench bench;
  bench.AddFile("QB318_V0100.dat");
  TfrmMain& frm = bench.Start();
  // The texts the window's logic gives, each different from the others.
  const std::string fileText(FileListGuidance);
  const std::string writeText = Shown(WriteGuidance);

  struct Step {
    QWidget* Over;
    QPoint At;
    std::string Expected;
  };
  const QPoint bare(360, 100);  // Panel1 between the list and the buttons
  frm.grdFileList->setFocus(Qt::OtherFocusReason);
  const Step steps[] = {
      {frm.btnWRITE, {}, writeText},
      {frm.btnReload, {}, fileText},  // Reload has no text: the focused list's
      {frm.Panel1, bare, ""},
      {frm.grdFileList->viewport(), {20, 30}, fileText},
      {frm.grdFileList->horizontalHeader(), {}, fileText},
      {frm.btnBrowse, {}, fileText},
      {frm.Label3, {}, fileText},
      {frm.Label2, {}, fileText},
      {frm.Image1, {}, fileText},
      {frm.Panel7, {}, fileText},
      {frm.StatusBar1, {40, 10}, fileText},
      {frm.Memo1, {}, fileText},  // the read-only log leaves the text
      {frm.Panel1, bare, ""},
      {frm.Memo1->viewport(), {20, 20}, ""},
      {frm.btnConfig, {}, std::string(ConfigGuidance)},
      {frm.btnClose, {}, std::string(CloseGuidance)},
      {frm.Panel1, bare + QPoint(0, 10), ""},
  };
  for (const Step& step : steps) {
    MoveMouseOver(step.Over, step.At);
    EXPECT_EQ(bench.Guidance(), step.Expected) << step.Over->objectName().toStdString();
  }

  // WRITE disabled by a listing that found nothing: the move over it is the
  // panel's too.
  std::filesystem::remove(bench.Folder() / "QB318_V0100.dat");
  frm.btnReload->click();
  ASSERT_FALSE(frm.btnWRITE->isEnabled());
  MoveMouseOver(frm.btnClose);
  EXPECT_EQ(bench.Guidance(), CloseGuidance);
  MoveMouseOver(frm.btnWRITE);
  EXPECT_EQ(bench.Guidance(), "");
}

// Every guidance text is read whole: wrapped to the label's width in the
// font the label has, it is no taller than the label. Where the table's font
// leaves room, the text keeps it; a font whose lines are taller is drawn
// smaller until the text fits.
TEST(MainWindow, EveryGuidanceTextFitsTheGuidancePanel) {
  WindowBench bench;
  TfrmMain& frm = bench.Start();
  const int design = layout::FindControl(layout::MainWindow(), "Label1")->Font.PixelHeight;
  for (const std::string& text : testing_support::EveryGuidanceText()) {
    frm.Ui().SetGuidanceText(text);
    const QRect needed = frm.Label1->fontMetrics().boundingRect(
        QRect(0, 0, frm.Label1->width(), 10000), Qt::TextWordWrap | Qt::AlignLeft,
        frm.Label1->text());
    EXPECT_LE(needed.height(), frm.Label1->height()) << text;
    EXPECT_LE(needed.width(), frm.Label1->width()) << text;
    EXPECT_LE(frm.Label1->font().pixelSize(), design) << text;
    EXPECT_GE(frm.Label1->font().pixelSize(), layout::SmallestGuidanceFont) << text;
  }
  // A short text keeps the table's font.
  frm.Ui().SetGuidanceText(CloseGuidance);
  EXPECT_EQ(frm.Label1->font().pixelSize(), design);
}

TEST(MainWindow, LampShowsOnePicture) {
  WindowBench bench;
  TfrmMain& frm = bench.Start();
  struct Case {
    Lamp State;
    bool Red, Green, Yellow;
  };
  const Case cases[] = {{LampWriting, true, false, false},
                        {LampTrouble, false, false, true},
                        {LampReady, false, true, false},
                        {LampWriting, true, false, false}};
  for (const Case& c : cases) {
    frm.Ui().SetStatusLamp(c.State);
    EXPECT_EQ(frm.imgRed->isVisible(), c.Red) << LampName(c.State);
    EXPECT_EQ(frm.imgGreen->isVisible(), c.Green) << LampName(c.State);
    EXPECT_EQ(frm.imgYellow->isVisible(), c.Yellow) << LampName(c.State);
  }
}

// Assistive technology reads the lamp's state in words: the name of the one
// lamp picture that shows.
TEST(MainWindow, TheLampShownIsNamedAfterTheState) {
  WindowBench bench;
  TfrmMain& frm = bench.Start();
  struct Case {
    Lamp State;
    const char* Name;
  };
  const Case cases[] = {{LampReady, "Ready"},
                        {LampWriting, "Writing"},
                        {LampTrouble, "Last write failed"},
                        {LampReady, "Ready"}};
  for (const Case& c : cases) {
    frm.Ui().SetStatusLamp(c.State);
    QStringList shown;
    for (QWidget* lamp : {frm.imgGreen, frm.imgRed, frm.imgYellow}) {
      if (!lamp->isVisible()) continue;
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(lamp);
      ASSERT_NE(accessible, nullptr);
      shown << accessible->text(QAccessible::Name);
    }
    EXPECT_EQ(shown, QStringList{QString::fromUtf8(c.Name)}) << c.Name;
  }
}

// A write holds the window as a whole: no control changes its look (nothing
// greys), and a click or a key reaches no control.
TEST(MainWindow, DisabledWindowKeepsItsLookAndTakesNoInput) {
  WindowBench bench;
  bench.AddFile("QB318_V0211.dat");
  bench.AddFile("QB318_V0210.dat");
  TfrmMain& frm = bench.Start();
  frm.Ui().SetStatusLamp(LampWriting);
  frm.Ui().SetGuidanceText("Now writing...");
  const QImage enabled = frm.grab().toImage();
  frm.Ui().SetMainWindowEnabled(false);
  QCoreApplication::processEvents();
  EXPECT_EQ(frm.grab().toImage(), enabled);
  const QColor centre = frm.imgRed->grab().toImage().pixelColor(8, 10);
  EXPECT_GT(centre.red(), centre.green() + 80) << centre.name().toStdString();

  // Input is held: a click on Close and Alt+O do nothing, a key in the list
  // moves no row.
  const std::string selected = frm.State().SelectedFile;
  QTest::mouseClick(frm.btnClose, Qt::LeftButton);
  QTest::keyClick(&frm, Qt::Key_O, Qt::AltModifier);
  frm.grdFileList->setFocus();
  QTest::keyClick(frm.grdFileList, Qt::Key_Down);
  EXPECT_TRUE(frm.isVisible());
  EXPECT_EQ(frm.State().SelectedFile, selected);
  frm.Ui().SetMainWindowEnabled(true);
  QTest::keyClick(frm.grdFileList, Qt::Key_Down);
  EXPECT_NE(frm.State().SelectedFile, selected);
}

struct VersionCase {
  const char* Name;
  const char* FileVersion;  // nullptr: no FileVersion value
  std::optional<std::string> ReleaseVersion;
  const char* Label;
};
void PrintTo(const VersionCase& c, std::ostream* os) {
  *os << c.Name;
}

class VersionLabel : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionLabel, ComesFromTheVersionDataAndReleaseVersion) {
  const VersionCase& c = GetParam();
  WindowBench bench;
  InMemoryVersionInfo version;
  version.AddTranslation(0x0409, 0x04E4);
  version.AddString(0x0409, 0x04E4, "ProductName", "MORVEL");
  if (c.FileVersion) version.AddString(0x0409, 0x04E4, "FileVersion", c.FileVersion);
  MainWindowOptions options = WindowBench::Options();
  options.Sources.Version = &version;
  options.Sources.Environment = [&](std::string_view name) -> std::optional<std::string> {
    return name == "RELEASEVERSION" ? c.ReleaseVersion : std::nullopt;
  };
  TfrmMain& frm = bench.Start(std::move(options));
  EXPECT_EQ(frm.Label2->text().toStdString(), c.Label);
  EXPECT_EQ(frm.windowTitle(), QStringLiteral("MORVEL for ZR-484 Series"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionLabel,
    ::testing::Values(VersionCase{"Unset", "2.0.0.3", std::nullopt, "MORVEL Ver.2.00"},
                      VersionCase{"NO", "2.0.0.3", "NO", "MORVEL Ver.2.00.00"},
                      VersionCase{"LowerNo", "2.0.0.3", "no", "MORVEL Ver.2.00"},
                      VersionCase{"MixedNo", "2.0.0.3", "No", "MORVEL Ver.2.00"},
                      VersionCase{"LongMinor", "2.123.4.0", std::nullopt, "MORVEL Ver.2.23"},
                      VersionCase{"ThreeNumbers", "2.5.12.0", "NO", "MORVEL Ver.2.05.12"},
                      VersionCase{"TwoParts", "2.0", std::nullopt, "MORVEL Ver.2.0"},
                      VersionCase{"NoDot", "7", std::nullopt, "MORVEL Ver..0"},
                      VersionCase{"NoFileVersion", nullptr, "NO", "MORVEL "}),
    [](const auto& test) { return std::string(test.param.Name); });

TEST(MainWindow, ProgramsOwnVersionGivesTheLabel) {
  WindowBench bench;
  TfrmMain& frm = bench.Start();
  EXPECT_EQ(frm.Label2->text(), QStringLiteral("MORVEL Ver.2.00"));
  EXPECT_EQ(frm.State().ProductTitle, "MORVEL");
}

TEST(MainWindow, NoVersionDataLeavesTheDerivedTextsEmpty) {
  WindowBench bench;
  InMemoryVersionInfo none;
  MainWindowOptions options = WindowBench::Options();
  options.Sources.Version = &none;
  TfrmMain& frm = bench.Start(std::move(options));
  EXPECT_EQ(frm.Label2->text(), QStringLiteral(" "));
  EXPECT_EQ(frm.windowTitle(), QStringLiteral(" for ZR-484 Series"));
  EXPECT_EQ(frm.State().SettingsFileName, ".ini");
  EXPECT_TRUE(frm.Startup().Completed());
}

TEST(MainWindow, VersionDataWithoutTranslationsReportsAndStopsTheStartUp) {
  WindowBench bench;
  bench.AddFile("QB318_V0100.dat");
  bench.WritePortSetting(3);
  InMemoryVersionInfo broken;
  broken.AddString(0x0409, 0x04E4, "ProductName", "MORVEL");
  MainWindowOptions options = WindowBench::Options();
  options.Sources.Version = &broken;

  UiDriver driver;
  QString caption;
  QString text;
  driver.OnModal<MessageDialog>([&](MessageDialog* box) {
    caption = box->windowTitle();
    text = box->TextLabel()->text();
    PressKey(box, Qt::Key_Return);
  });
  TfrmMain& frm = bench.Start(std::move(options));
  EXPECT_TRUE(driver.Finished());
  EXPECT_EQ(caption, QStringLiteral("MORVEL for ZR-484 Series"));
  EXPECT_EQ(text, QString::fromUtf8("情報の取得に失敗しました"));
  // The window is shown with its design texts; the rest of the start-up did not run.
  EXPECT_TRUE(frm.isVisible());
  EXPECT_FALSE(frm.Startup().Completed());
  EXPECT_EQ(frm.Label2->text(), QStringLiteral("MORVEL x.xx"));
  EXPECT_EQ(frm.Label3->text(), QStringLiteral("COM Port:COM1"));
  EXPECT_EQ(frm.windowTitle(), QStringLiteral("MORVEL for ZR-484"));
  EXPECT_FALSE(frm.btnWRITE->isEnabled());
  EXPECT_TRUE(frm.StatusPanel0->text().isEmpty());
}

TEST(MainWindow, ShowAllSwitchListsEveryDataFile) {
  struct Case {
    std::vector<std::string> Arguments;
    std::vector<std::string> Names;
  };
  const Case cases[] = {
      {{}, {"QB318_V0100.dat"}},
      {{"-m"}, {"other.dat", "QB318_V0100.dat"}},
      {{"/M"}, {"other.dat", "QB318_V0100.dat"}},
      {{"-M2"}, {"QB318_V0100.dat"}},
      {{"x", "-m"}, {"QB318_V0100.dat"}},
  };
  for (const Case& c : cases) {
    WindowBench bench;
    const auto a = bench.AddFile("QB318_V0100.dat");
    const auto b = bench.AddFile("other.dat");
    qt_testing::SetLocalWriteTime(a, 2013, 5, 28, 10, 0, 0);
    qt_testing::SetLocalWriteTime(b, 2013, 6, 3, 10, 0, 0);
    bench.AddFile("QB318_V0100.txt");
    MainWindowOptions options = WindowBench::Options();
    options.Arguments = c.Arguments;
    bench.Start(std::move(options));
    std::vector<std::string> names;
    for (const auto& row : bench.Rows()) names.push_back(row[0]);
    EXPECT_EQ(names, c.Names) << (c.Arguments.empty() ? "" : c.Arguments[0]);
  }
}

TEST(MainWindow, ActivatedWhileDisabledHandsTheFocusToTheProgressWindow) {
  WindowBench bench;
  TfrmMain& frm = bench.Start();
  frm.Ui().CreateProgressWindow("MORVEL");
  frm.Ui().SetMainWindowEnabled(false);
  ASSERT_NE(frm.ProgressWindow(), nullptr);
  // Another window has the focus when the main window is activated.
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &other; }));
  frm.activateWindow();
  EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == frm.ProgressWindow(); }));
  frm.Ui().SetMainWindowEnabled(true);
  frm.Ui().ReleaseProgressWindow();
  EXPECT_EQ(frm.ProgressWindow(), nullptr);
}

TEST(MainWindow, EnterPressesTheFocusedButton) {
  WindowBench bench;
  TfrmMain& frm = bench.Start();
  frm.Ui().CreateProgressWindow("MORVEL");
  TfrmMsg* msg = frm.ProgressWindow();
  ASSERT_NE(msg, nullptr);
  frm.State().AbortRequested = 0;
  msg->btnWCancel->setFocus();
  PressKey(msg, Qt::Key_Return);
  EXPECT_EQ(frm.State().AbortRequested, 1);
  frm.Ui().ReleaseProgressWindow();

  frm.btnClose->setFocus();
  PressKey(&frm, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_FALSE(frm.isVisible());
}

TEST(MainWindow, CloseButtonClosesTheWindow) {
  WindowBench bench;
  TfrmMain& frm = bench.Start();
  frm.btnClose->click();
  EXPECT_FALSE(frm.isVisible());
}

// A firmware image opened with the program: its folder is listed with its
// row highlighted. A path that could not be opened: the window shows, then a
// box says why.
TEST(MainWindow, TheStartSelectsTheFileGivenAndTellsWhatItCouldNotOpen) {
  WindowBench bench;
  bench.AddFile("QB318_V0100.dat");
  bench.AddFile("QB318_V0200.dat");
  bench.WritePortSetting(3);
  MainWindowOptions options = WindowBench::Options();
  options.StartFile = "QB318_V0100.dat";
  options.StartFailure = "cannot open '/a/missing/path': No such file or directory";

  UiDriver driver;
  QString caption;
  QString text;
  bool mainShown = false;
  driver.OnModal<MessageDialog>([&](MessageDialog* box) {
    caption = box->windowTitle();
    text = box->TextLabel()->text();
    mainShown = bench.Frm && bench.Frm->isVisible();
    PressKey(box, Qt::Key_Return);
  });
  TfrmMain& frm = bench.Start(std::move(options));
  ASSERT_TRUE(WaitUntil([&] { return driver.Finished(); }));
  EXPECT_TRUE(mainShown);
  EXPECT_EQ(caption, QString::fromUtf8("エラー"));
  EXPECT_EQ(text, QStringLiteral("cannot open '/a/missing/path': No such file or directory"));
  ASSERT_EQ(frm.grdFileList->rowCount(), 2);
  EXPECT_EQ(frm.grdFileList->item(frm.grdFileList->currentRow(), 0)->text(),
            QStringLiteral("QB318_V0100.dat"));
  EXPECT_TRUE(frm.grdFileList->item(frm.grdFileList->currentRow(), 0)->isSelected());
  EXPECT_EQ(frm.State().SelectedFile, "QB318_V0100.dat");
}

// A folder name with a line break stays on the status bar's one line.
TEST(MainWindow, TheStatusBarShowsALineBreakEscaped) {
  WindowBench bench;
  const std::filesystem::path folder = bench.Folder() / "two\nlines";
  std::filesystem::create_directory(folder);
  ScopedCurrentDir inside(folder);
  TfrmMain& frm = bench.Start();
  EXPECT_EQ(frm.StatusPanel0->text().toStdString(), (bench.Folder() / "two\\x0alines").string());
}

// What assistive technology reads: every control of the layout table by its
// caption or its name from the table, and each window's role.
void ExpectNamedAsTheTableSays(QWidget* window, const layout::WindowSpec& spec) {
  for (const layout::ControlSpec& c : spec.Controls) {
    QWidget* widget = window->findChild<QWidget*>(
        QString::fromUtf8(c.Name.data(), static_cast<qsizetype>(c.Name.size())));
    ASSERT_NE(widget, nullptr) << c.Name;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(accessible, nullptr) << c.Name;
    const std::string name = accessible->text(QAccessible::Name).toStdString();
    if (!c.AccessibleName.empty()) {
      EXPECT_EQ(name, c.AccessibleName) << spec.Name << ": " << c.Name;
    } else if (c.Kind == layout::ControlKind::Button) {
      std::string caption(c.Caption);
      std::erase(caption, '&');
      EXPECT_EQ(name, caption) << spec.Name << ": " << c.Name;
    }
    if (c.Kind == layout::ControlKind::Picture) {
      EXPECT_EQ(accessible->role(), QAccessible::Graphic) << c.Name;
    }
  }
}

TEST(MainWindow, EveryControlIsNamedAndEachWindowHasItsRole) {
  WindowBench bench;
  bench.AddFile("QB318_V0100.dat");
  TfrmMain& frm = bench.Start();
  ExpectNamedAsTheTableSays(&frm, layout::MainWindow());
  QAccessibleInterface* main = QAccessible::queryAccessibleInterface(&frm);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->role(), QAccessible::Window);
  EXPECT_EQ(main->text(QAccessible::Name), QStringLiteral("MORVEL for ZR-484 Series"));
  const QAccessibleInterface* table = QAccessible::queryAccessibleInterface(frm.grdFileList);
  EXPECT_EQ(table->role(), QAccessible::Table);
  EXPECT_EQ(table->text(QAccessible::Name), QStringLiteral("Firmware files"));

  TfrmMsg progress(ScreenPoint{0, 0}, [] {});
  progress.setWindowTitle(QStringLiteral("Write"));
  ExpectNamedAsTheTableSays(&progress, layout::ProgressWindow());
  QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(&progress);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->role(), QAccessible::Dialog);
}

}  // namespace
}  // namespace morvel::qt
