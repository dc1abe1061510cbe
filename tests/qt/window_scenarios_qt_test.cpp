// The table of window scenarios (tests/support/window_scenarios.h) run on the
// Qt window, offscreen, against the simulated radio.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <filesystem>

#include "app/qt/U_Config_qt.h"
#include "app/qt/frmMsg_qt.h"
#include "app/qt/lamp_qt.h"
#include "app/qt/message_box_qt.h"
#include "app/single_instance.h"
#include "support/window_scenarios.h"
#include "tools/sim_radio_posix.h"
#include "window_bench.h"

namespace morvel::qt {
namespace {

using qt_testing::CloseFromTitleBar;
using qt_testing::UiDriver;
using qt_testing::WaitUntil;
using qt_testing::WindowBench;
using testing_support::Answer;
using testing_support::Key;
using testing_support::Radio;
using testing_support::SeenWindow;

constexpr int RadioPort = 7;
constexpr int OtherPort = 9;

// Returns the text as a std::string with a carriage return put before each line feed, so "a\nb"
// becomes "a\r\nb"; the guidance, memo and window texts all go through it before they are
// compared.
std::string WithCrLf(const QString& text) {
  std::string s = text.toStdString();
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The push buttons of a window, left to right, "&" removed.
std::vector<std::string> ButtonsOf(QWidget* window) {
  // Hidden buttons are left out, so only the buttons a user could see and press are listed.
  std::vector<QPushButton*> buttons;
  for (QPushButton* b : window->findChildren<QPushButton*>()) {
    if (b->isVisible()) buttons.push_back(b);
  }
  // Ordering by x() gives the left-to-right order; std::sort is not stable, so two buttons at the
  // same x can come out in either order.
  std::sort(buttons.begin(), buttons.end(),
            [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
  std::vector<std::string> captions;
  // Every '&' is stripped, so a caption "&Write" is reported as "Write".
  for (QPushButton* b : buttons) captions.push_back(b->text().remove('&').toStdString());
  return captions;
}

// Plays the scenario table's steps on a real Qt main window started by the bench. The shared
// UiDriver answers modal windows as they open, and the radio simulator answers on a port in the
// bench's folder. Open must run first, because every other method reads frm_.
class QtWindowDriver final : public testing_support::WindowDriver {
 public:
  // An empty answer for every radio kind.
  std::string CannotUse(Radio) override { return {}; }
  std::filesystem::path FolderOfFiles() override { return bench_.Folder(); }

  void Open(const std::vector<std::string>& files, Radio radio, bool connected,
            std::chrono::milliseconds replyTimeout) override {
    // One date for every file: the rows are in the order of their names.
    const auto written = std::filesystem::file_time_type::clock::now();
    for (const std::string& file : files) {
      std::filesystem::last_write_time(bench_.AddFile(file, 3000), written);
    }
    // The setting stays on OtherPort unless a radio is simulated and the scenario says it is
    // connected. For example, Radio::Slow with connected false leaves a radio running on port 7
    // while the window looks at port 9.
    int port = OtherPort;
    if (radio != Radio::Absent) {
      sim::SimRadioOptions options;
      options.PortNumber = RadioPort;
      options.PortDir = bench_.Ports.Str();
      // A slow radio holds each reply back by 300 ms.
      if (radio == Radio::Slow) options.ReplyDelay = std::chrono::milliseconds(300);
      radio_ = std::make_unique<sim::SimRadio>(std::move(options));
      // ASSERT_TRUE returns from Open on failure, before frm_ is set.
      ASSERT_TRUE(radio_->Start()) << radio_->Error();
      if (connected) port = RadioPort;
    }
    bench_.WritePortSetting(port);
    MainWindowOptions options = WindowBench::Options();
    // A zero or negative timeout keeps the bench's default.
    if (replyTimeout.count() > 0) options.ReplyTimeout = replyTimeout;
    // The offered ports hold OtherPort (9) but not RadioPort (7).
    options.PortList = [] {
      return std::vector<PortOffer>{{1, "COM1"}, {9, "COM9"}, {12, "COM12"}};
    };
    // Browse chooses the folder it starts at: a listing that shows.
    options.FolderDialog = [](QWidget*, const std::string& initialFolder) {
      return std::optional<std::string>(initialFolder);
    };
    // frm_ points at the window the bench owns, so it stays valid while bench_ lives.
    frm_ = &bench_.Start(std::move(options));
    // The requests of a second start, under a name of this test's own.
    frm_->ListenForShowRequests(showName_);
    // The rate line as the bar moves on, seen when the bar tells of it.
    QObject::connect(frm_->ProgressBar, &QProgressBar::valueChanged, frm_, [this](int value) {
      if (value > 0 && frm_->ProgressBar->isVisible()) rateLines_.push_back(ReadRateLine());
    });
  }

  void RemoveFile(const std::string& name) override {
    // The error_code overload does not throw; remove returns false for a file that is not there,
    // which fails the assertion.
    std::error_code error;
    ASSERT_TRUE(std::filesystem::remove(bench_.Folder() / name, error)) << name << " " << error;
  }

  void MoveTo(int x, int y) override {
    // The point is in the main window's own coordinates, because the move is sent to its window
    // handle.
    QTest::mouseMove(frm_->windowHandle(), QPoint(x, y));
    QCoreApplication::processEvents();
  }

  void ClickAt(std::string_view control, int x, int y) override {
    QWidget* widget = Control(control);
    ASSERT_NE(widget, nullptr) << control;
    QPoint at(x, y);
    // A table takes its mouse events on its viewport, so the point given in table coordinates is
    // moved into viewport coordinates before the click.
    if (auto* table = qobject_cast<QTableWidget*>(widget)) {
      at = table->viewport()->mapFrom(table, at);
      widget = table->viewport();
    }
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    QCoreApplication::processEvents();
  }

  void Focus(std::string_view control) override {
    Control(control)->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
  }

  void Press(Key key, char letter) override {
    // Keys go to the focused control, or to the window itself when nothing in it has focus.
    QWidget* target = frm_->focusWidget() != nullptr ? frm_->focusWidget() : frm_;
    switch (key) {
      case Key::Tab:
        QTest::keyClick(target, Qt::Key_Tab);
        break;
      case Key::Enter:
        QTest::keyClick(target, Qt::Key_Return);
        break;
      case Key::Escape:
        QTest::keyClick(target, Qt::Key_Escape);
        break;
      case Key::Down:
        QTest::keyClick(target, Qt::Key_Down);
        break;
      case Key::Letter:
        QTest::keyClick(target, letter);
        break;
      case Key::AltLetter:
        // A window's shortcuts work while it is the active window.
        frm_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(frm_, 5000));
        // letter is taken as 'A' to 'Z'; for 'W' this is Qt::Key_A + 22, which is Qt::Key_W.
        QTest::keyClick(target, static_cast<Qt::Key>(Qt::Key_A + (letter - 'A')), Qt::AltModifier);
        // A button pressed by its shortcut shows itself down and clicks a
        // moment later (Qt's animated click): the key is done once no button
        // of the window is down any more.
        EXPECT_TRUE(WaitUntil([this] {
          const auto buttons = frm_->findChildren<QAbstractButton*>();
          return std::none_of(buttons.begin(), buttons.end(),
                              [](const QAbstractButton* b) { return b->isDown(); });
        }));
        break;
    }
    QCoreApplication::processEvents();
  }

  void WhenShown(std::string_view caption, Answer how, SeenWindow* seen, bool connectRadio,
                 std::string_view keys) override {
    // The explicit size is needed because a string_view need not end in a null character.
    const QString title = QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
    if (how == Answer::Cancel || how == Answer::Look || how == Answer::ProgressEscape) {
      // The progress window is not modal: wait for it to show.
      driver_.Poll([this, title, how, seen, connectRadio] {
        TfrmMsg* msg = frm_->ProgressWindow();
        if (msg == nullptr || !msg->isVisible() || msg->windowTitle() != title) return false;
        // The snapshot is taken before any answer, so it shows the main window while the progress
        // window is up.
        Record(msg, seen, connectRadio);
        if (how == Answer::Cancel) {
          // The attempt to close the main window comes before the cancel click, so MainStayedOpen
          // tells whether the window refused to close during the work.
          CloseFromTitleBar(frm_);
          QCoreApplication::processEvents();
          seen->MainStayedOpen = frm_->isVisible();
          msg->btnWCancel->click();
        }
        if (how == Answer::ProgressEscape) {
          QTest::keyClick(msg->focusWidget() != nullptr ? msg->focusWidget() : msg, Qt::Key_Escape);
        }
        return true;
      });
      return;
    }
    // The handler is given each modal dialog as it opens. keys is copied into a std::string
    // because the caller's string_view may be gone by then.
    driver_.OnModal<QDialog>(
        [this, title, how, seen, connectRadio, keys = std::string(keys)](QDialog* window) {
          EXPECT_EQ(window->windowTitle(), title);
          Record(window, seen, connectRadio);
          // The QPointer becomes null if a key deletes the dialog, so the checks below never touch
          // a destroyed window.
          QPointer<QDialog> open(window);
          for (const char key : keys) {
            QWidget* on = window->focusWidget() != nullptr ? window->focusWidget() : window;
            // An upper-case letter means Alt plus that letter; any other character is typed as it
            // is.
            if (key >= 'A' && key <= 'Z') {
              QTest::keyClick(on, static_cast<Qt::Key>(Qt::Key_A + (key - 'A')), Qt::AltModifier);
            } else {
              QTest::keyClick(on, key);
            }
            QCoreApplication::processEvents();
            // After each key, the name of the focused control is recorded, or an empty string once
            // the dialog has closed; the remaining keys and the answer are then skipped.
            seen->FocusTrail.push_back(open && open->isVisible() ? FocusedIn(open) : std::string());
            if (!open || !open->isVisible()) return;
          }
          QWidget* focus = window->focusWidget() != nullptr ? window->focusWidget() : window;
          switch (how) {
            case Answer::Enter:
              QTest::keyClick(focus, Qt::Key_Return);
              break;
            case Answer::Escape:
              QTest::keyClick(focus, Qt::Key_Escape);
              break;
            case Answer::CloseBox:
              CloseFromTitleBar(window);
              break;
            // The progress-window answers were handled by the Poll branch and never reach this
            // handler.
            case Answer::Cancel:
            case Answer::Look:
            case Answer::ProgressEscape:
              break;
          }
        });
  }

  void StopWaiting() override { driver_.Clear(); }

  // A window of another program in front, active: what a user left the
  // main window for.
  void PutAnotherWindowInFront() {
    // Assigning here destroys any window left from an earlier call.
    other_ = std::make_unique<QWidget>();
    other_->setWindowTitle(QStringLiteral("他のウィンドウ"));
    other_->resize(200, 100);
    other_->show();
    other_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(other_.get(), 5000));
    EXPECT_FALSE(frm_->isActiveWindow());
  }

  void Reactivate(testing_support::Activation how) override {
    PutAnotherWindowInFront();
    switch (how) {
      case testing_support::Activation::FromAnotherWindow:
        frm_->raise();
        frm_->activateWindow();
        break;
      case testing_support::Activation::CaptionClick:
        // Without a window manager there is no title bar: the click on it
        // comes down to the activation that the window manager asks for.
        frm_->windowHandle()->requestActivate();
        break;
    }
    EXPECT_TRUE(QTest::qWaitForWindowActive(frm_, 5000));
    // The other window is destroyed only after the main window has become active again.
    other_.reset();
    QCoreApplication::processEvents();
  }

  void StartAgain() override {
    PutAnotherWindowInFront();
    // The request is sent under the same name that Open told the window to listen on.
    EXPECT_TRUE(AskHolderToShow(showName_, {}));
    EXPECT_TRUE(WaitUntil([this] { return frm_->isActiveWindow(); }));
    other_.reset();
    QCoreApplication::processEvents();
  }

  void DragRows(int fromRow, int toRow) override {
    QTableWidget* table = frm_->grdFileList;
    QWidget* viewport = table->viewport();
    // The centre of a row's first cell, in viewport coordinates.
    const auto centre = [table](int row) {
      return table->visualRect(table->model()->index(row, 0)).center();
    };
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, centre(fromRow));
    // The mouse passes over every row between the two, both ends included. For fromRow 3 and toRow
    // 1, step is -1, the rows visited are 3, 2 and 1, and the loop stops at 0.
    const int step = toRow >= fromRow ? 1 : -1;
    for (int row = fromRow; row != toRow + step; row += step) {
      QTest::mouseMove(viewport, centre(row));
      QCoreApplication::processEvents();
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, centre(toRow));
    QCoreApplication::processEvents();
  }

  bool RowShown(int row) override {
    QTableWidget* table = frm_->grdFileList;
    const QRect r = table->visualRect(table->model()->index(row, 0));
    // A row counts as shown only when its first cell fits wholly in the viewport; a row cut off at
    // an edge is not shown.
    return table->viewport()->rect().contains(r);
  }

  int ShowBox(int kind, MsgButtons buttons) override {
    // -1, -1 is passed as the place of the box.
    return frm_->Ui().ShowMessageAt("Box text", kind, buttons, -1, -1);
  }

  bool AllAnswered() override {
    // True once the UiDriver has nothing left to answer and the main window has stopped writing,
    // or false if that does not happen in time.
    return WaitUntil([this] { return driver_.Finished() && !frm_->Writing(); });
  }

  std::string Guidance() override { return WithCrLf(frm_->Label1->text()); }

  Lamp LampShown() override {
    // The red lamp is checked first, so it wins when more than one lamp is visible.
    if (frm_->imgRed->isVisible()) return Lamp::Writing;
    if (frm_->imgYellow->isVisible()) return Lamp::Trouble;
    return Lamp::Ready;
  }

  std::string Focused() override {
    // Walks up from the focused widget to the first one named in the main window's layout table,
    // so an inner part of a control reports the control's name.
    for (QWidget* w = QApplication::focusWidget(); w != nullptr; w = w->parentWidget()) {
      const std::string name = w->objectName().toStdString();
      if (layout::FindControl(layout::MainWindow(), name) != nullptr) return name;
    }
    return {};
  }

  std::optional<int> HighlightedRow() override {
    // Only the first selected row is reported.
    const QModelIndexList rows = frm_->grdFileList->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    return rows.front().row();
  }

  // The name in the highlighted row, as the list shows it.
  std::string SelectedFile() override {
    const std::optional<int> row = HighlightedRow();
    if (!row) return {};
    const QTableWidgetItem* item = frm_->grdFileList->item(*row, 0);
    return item != nullptr ? item->text().toStdString() : std::string();
  }
  std::string PortLabel() override { return frm_->Label3->text().toStdString(); }
  std::string Memo() override { return WithCrLf(frm_->Memo1->toPlainText()); }
  std::string ReadRateLine() override {
    return frm_->lblRate->isVisible() ? frm_->lblRate->text().toStdString() : std::string();
  }
  std::vector<std::string> RateLinesAsTheBarMoved() override { return rateLines_; }
  // The check clicks the list, so it can move the highlighted row.
  bool TakesInput() override { return ClickChangesTheRow(); }
  bool WindowOpen() override { return frm_->isVisible(); }
  bool Active() override { return frm_->isActiveWindow(); }

 private:
  // findChild searches every descendant by object name and returns null when there is no match.
  QWidget* Control(std::string_view name) const {
    return frm_->findChild<QWidget*>(
        QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  }

  // Copies what the scenario checks about a window and the main window at the moment the window
  // shows.
  void Record(QWidget* window, SeenWindow* seen, bool connectRadio) {
    seen->Caption = window->windowTitle().toStdString();
    // A message box and the progress window keep their text in different labels; any other window
    // leaves Text as it was.
    if (auto* box = qobject_cast<MessageDialog*>(window))
      seen->Text = WithCrLf(box->TextLabel()->text());
    if (auto* msg = qobject_cast<TfrmMsg*>(window)) seen->Text = WithCrLf(msg->Label1->text());
    seen->Buttons = ButtonsOf(window);
    seen->LampThen = LampShown();
    seen->GuidanceThen = Guidance();
    seen->MainTookInput = ClickChangesTheRow();
    seen->WriteLookedEnabled = frm_->btnWRITE->isEnabled();
    seen->Owner = OwnerName(window);
    seen->RateLineThen = ReadRateLine();
    const ScreenPoint origin = frm_->MainWindowOrigin();
    // The place is measured from the main window's origin, so the check does not depend on where
    // the main window sits on the screen.
    const QPoint place = window->frameGeometry().topLeft() - QPoint(origin.X, origin.Y);
    seen->Place = std::pair(place.x(), place.y());
    // The port changes only after the snapshot, so the recorded values come from before the radio
    // is connected.
    if (connectRadio) frm_->State().PortNumber = RadioPort;
  }

  // The control of a window with the focus, by its name in the layout table.
  static std::string FocusedIn(QWidget* window) {
    for (QWidget* w = window->focusWidget(); w != nullptr; w = w->parentWidget()) {
      // Unnamed widgets and the window itself are skipped, so a name is always that of a control
      // inside it.
      if (!w->objectName().isEmpty() && w != window) return w->objectName().toStdString();
    }
    return {};
  }

  // Whether the main window takes input: a click on another row of its list,
  // the way the window system delivers it, makes that row current.
  bool ClickChangesTheRow() {
    QTableWidget* table = frm_->grdFileList;
    const std::optional<int> before = HighlightedRow();
    // The click goes to row 1 when row 0 is highlighted, and to row 0 otherwise, also when nothing
    // is highlighted. An empty list, or a single highlighted row, gives false without a click.
    const int other = before == 0 ? 1 : 0;
    if (other >= table->rowCount()) return false;
    const QPoint at =
        table->viewport()->mapTo(frm_, table->visualRect(table->model()->index(other, 0)).center());
    // The click is sent to the window handle rather than the table, so a modal window that blocks
    // input also blocks this click.
    QTest::mouseClick(frm_->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    QCoreApplication::processEvents();
    return HighlightedRow() != before;
  }

  // The window whose window the modal one is transient for.
  std::string OwnerName(QWidget* window) {
    // The owner is the window this one is transient for, named "frmMain", "frmMsg" or "frmConfig",
    // or else by its title; a window with no owner gives an empty name.
    QWindow* handle = window->windowHandle();
    QWindow* owner = handle != nullptr ? handle->transientParent() : nullptr;
    if (owner == nullptr) return {};
    if (owner == frm_->windowHandle()) return "frmMain";
    if (TfrmMsg* msg = frm_->ProgressWindow(); msg != nullptr && owner == msg->windowHandle()) {
      return "frmMsg";
    }
    const std::string title = owner->title().toStdString();
    return title == ConfigDialogTitle ? "frmConfig" : title;
  }

  WindowBench bench_;
  std::unique_ptr<sim::SimRadio> radio_;
  UiDriver driver_;
  TfrmMain* frm_ = nullptr;
  std::unique_ptr<QWidget> other_;
  std::vector<std::string> rateLines_;
  // The process id keeps the names of test processes that run together apart.
  const std::string showName_ =
      "MORVEL-scenarios-" + std::to_string(QCoreApplication::applicationPid());
};

// Each test instance runs one row of the scenario table, chosen by its parameter.
class WindowScenarios : public testing_support::ScenarioTest {};

TEST_P(WindowScenarios, OnTheQtWindow) {
  // A new driver, and so a new window and radio, for every scenario.
  QtWindowDriver driver;
  RunOn(driver);
}

// One test per scenario index, named by ScenarioTestName.
INSTANTIATE_TEST_SUITE_P(Table, WindowScenarios, testing_support::ScenarioIndexes(),
                         testing_support::ScenarioTestName);

}  // namespace
}  // namespace morvel::qt
