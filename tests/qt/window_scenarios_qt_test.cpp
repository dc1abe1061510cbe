// The table of window scenarios (tests/support/window_scenarios.h) run on the
// Qt window, offscreen, against the simulated radio.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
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
#include "support/window_scenarios.h"
#include "tools/sim_radio.h"
#include "window_bench.h"

namespace morvel {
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
  std::vector<QPushButton*> buttons;
  for (QPushButton* b : window->findChildren<QPushButton*>()) {
    if (b->isVisible()) buttons.push_back(b);
  }
  std::sort(buttons.begin(), buttons.end(),
            [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
  std::vector<std::string> captions;
  for (QPushButton* b : buttons) captions.push_back(b->text().remove('&').toStdString());
  return captions;
}

class QtWindowDriver final : public testing_support::WindowDriver {
 public:
  std::string CannotUse(Radio) override { return {}; }
  std::filesystem::path FolderOfFiles() override { return bench_.Folder(); }

  void Open(const std::vector<std::string>& files, Radio radio, bool connected) override {
    for (const std::string& file : files) bench_.AddFile(file, 3000);
    int port = OtherPort;
    if (radio != Radio::Absent) {
      sim::SimRadioOptions options;
      options.PortNumber = RadioPort;
      options.PortDir = bench_.Ports.Str();
      if (radio == Radio::Slow) options.ReplyDelay = std::chrono::milliseconds(300);
      radio_ = std::make_unique<sim::SimRadio>(std::move(options));
      ASSERT_TRUE(radio_->Start()) << radio_->Error();
      if (connected) port = RadioPort;
    }
    bench_.WritePortSetting(port);
    MainWindowOptions options = WindowBench::Options();
    options.PortList = [] { return std::vector<std::string>{"COM1", "COM9", "COM12"}; };
    frm_ = &bench_.Start(std::move(options));
  }

  void RemoveFile(const std::string& name) override {
    std::error_code error;
    ASSERT_TRUE(std::filesystem::remove(bench_.Folder() / name, error)) << name << " " << error;
  }

  void MoveTo(int x, int y) override {
    QTest::mouseMove(frm_->windowHandle(), QPoint(x, y));
    QCoreApplication::processEvents();
  }

  void ClickAt(std::string_view control, int x, int y) override {
    QWidget* widget = Control(control);
    ASSERT_NE(widget, nullptr) << control;
    QPoint at(x, y);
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
      case Key::AltLetter:
        // A window's shortcuts work while it is the active window.
        frm_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(frm_, 5000));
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

  void WhenShown(std::string_view caption, Answer how, SeenWindow* seen,
                 bool connectRadio) override {
    const QString title = QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
    if (how == Answer::Cancel || how == Answer::Look) {
      // The progress window is not modal: wait for it to show.
      driver_.Poll([this, title, how, seen, connectRadio] {
        TfrmMsg* msg = frm_->ProgressWindow();
        if (msg == nullptr || !msg->isVisible() || msg->windowTitle() != title) return false;
        Record(msg, seen, connectRadio);
        if (how == Answer::Cancel) msg->btnWCancel->click();
        return true;
      });
      return;
    }
    driver_.OnModal<QDialog>([this, title, how, seen, connectRadio](QDialog* window) {
      EXPECT_EQ(window->windowTitle(), title);
      Record(window, seen, connectRadio);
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
        case Answer::Cancel:
        case Answer::Look:
          break;
      }
    });
  }

  int ShowBox(int kind, MsgButtons buttons) override {
    return frm_->Ui().ShowMessageAt("Box text", kind, buttons, -1, -1);
  }

  bool AllAnswered() override {
    return WaitUntil([this] { return driver_.Finished() && !frm_->Writing(); });
  }

  std::string Guidance() override { return WithCrLf(frm_->Label1->text()); }

  Lamp LampShown() override {
    if (frm_->imgRed->isVisible()) return Lamp::Writing;
    if (frm_->imgYellow->isVisible()) return Lamp::Trouble;
    return Lamp::Ready;
  }

  std::string Focused() override {
    for (QWidget* w = QApplication::focusWidget(); w != nullptr; w = w->parentWidget()) {
      const std::string name = w->objectName().toStdString();
      if (layout::FindControl(layout::MainWindow(), name) != nullptr) return name;
    }
    return {};
  }

  std::optional<int> HighlightedRow() override {
    const QModelIndexList rows = frm_->grdFileList->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    return rows.front().row();
  }

  std::string SelectedFile() override { return frm_->State().SelectedFile; }
  std::string PortLabel() override { return frm_->Label3->text().toStdString(); }
  std::string Memo() override { return WithCrLf(frm_->Memo1->toPlainText()); }
  bool WindowOpen() override { return frm_->isVisible(); }

 private:
  QWidget* Control(std::string_view name) const {
    return frm_->findChild<QWidget*>(
        QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  }

  void Record(QWidget* window, SeenWindow* seen, bool connectRadio) {
    seen->Caption = window->windowTitle().toStdString();
    if (auto* box = qobject_cast<MessageDialog*>(window))
      seen->Text = WithCrLf(box->TextLabel()->text());
    seen->Buttons = ButtonsOf(window);
    seen->LampThen = LampShown();
    seen->GuidanceThen = Guidance();
    seen->MainTookInput = frm_->Logic().WindowEnabled();
    seen->WriteLookedEnabled = frm_->btnWRITE->isEnabled();
    seen->Owner = OwnerName(window);
    if (connectRadio) frm_->State().PortNumber = RadioPort;
  }

  // The window whose window the modal one is transient for.
  std::string OwnerName(QWidget* window) {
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
};

class WindowScenarios : public testing_support::ScenarioTest {};

TEST_P(WindowScenarios, OnTheQtWindow) {
  QtWindowDriver driver;
  RunOn(driver);
}

INSTANTIATE_TEST_SUITE_P(Table, WindowScenarios, testing_support::ScenarioIndexes(),
                         testing_support::ScenarioTestName);

}  // namespace
}  // namespace morvel
