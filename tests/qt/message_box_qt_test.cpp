// The message boxes: captions, button texts and order, the keys, the close
// button, placement, and the text shown as given.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "app/qt/message_box_qt.h"
#include "base/message_box.h"
#include "base/user_interface.h"
#include "qt_helpers.h"

namespace morvel::qt {
namespace {

using qt_testing::CloseFromTitleBar;
using qt_testing::PressKey;
using qt_testing::UiDriver;

// Tests the Qt message box. In each case a box is opened through RunMessageBox and answered by a
// UiDriver step inside the box's modal loop, which presses Enter, presses Escape or closes the
// window from the title bar; the test then checks the returned code. Other tests build a
// MessageDialog directly from DescribeMessageBox to check its caption, icon, button captions and
// left-to-right order, the default focus, that Help leaves the box open, placement when x is -1,
// and that a formatted argument appears unchanged. Each driver is created before RunMessageBox
// blocks, because its timer steps are what end the modal loop.
enum class Action { Enter, Escape, CloseBox };

// One table row: Kind and Buttons go to DescribeMessageBox, Key is how the box gets closed, and
// Expected is the code RunMessageBox must return.
struct BoxCase {
  const char* Name;
  int Kind;
  MsgButtons Buttons;
  Action Key;
  int Expected;
};
// googletest calls this to print a failing case by its name rather than as raw bytes.
void PrintTo(const BoxCase& c, std::ostream* os) {
  *os << c.Name;
}

class MessageBoxResult : public ::testing::TestWithParam<BoxCase> {};

TEST_P(MessageBoxResult, ClosingTheBoxGivesTheButtonsCode) {
  const BoxCase& c = GetParam();
  UiDriver driver;
  // The step is queued now but runs only once the box has become the active modal widget.
  driver.OnModal<MessageDialog>([&](MessageDialog* box) {
    switch (c.Key) {
      case Action::Enter:
        PressKey(box, Qt::Key_Return);
        break;
      case Action::Escape:
        PressKey(box, Qt::Key_Escape);
        break;
      case Action::CloseBox:
        CloseFromTitleBar(box);
        break;
    }
  });
  // The box has a null parent and position -1,-1, which is the default placement.
  EXPECT_EQ(RunMessageBox(nullptr, DescribeMessageBox("Some text", c.Kind, c.Buttons), -1, -1),
            c.Expected);
  // Finished is true only if the step ran; otherwise the driver's 30-second limit closed the box
  // and added a failure.
  EXPECT_TRUE(driver.Finished());
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, MessageBoxResult,
    ::testing::Values(
        BoxCase{"OkEnter", mtConfirmation, mbOKOnly, Action::Enter, mrOk},
        BoxCase{"OkEscape", mtConfirmation, mbOKOnly, Action::Escape, mrOk},
        BoxCase{"OkClose", mtConfirmation, mbOKOnly, Action::CloseBox, mrCancel},
        BoxCase{"ProblemEnter", mtError, mbOKCancel, Action::Enter, mrOk},
        BoxCase{"ProblemEscape", mtError, mbOKCancel, Action::Escape, mrCancel},
        BoxCase{"ProblemClose", mtError, mbOKCancel, Action::CloseBox, mrCancel},
        BoxCase{"YesNoEscape", mtWarning, ButtonBit(mbYes) | ButtonBit(mbNo), Action::Escape, mrNo},
        BoxCase{"YesNoEnter", mtWarning, ButtonBit(mbYes) | ButtonBit(mbNo), Action::Enter, mrYes},
        BoxCase{"RetryIgnoreClose", mtWarning, ButtonBit(mbRetry) | ButtonBit(mbIgnore),
                Action::CloseBox, mrCancel}),
    [](const auto& test) { return std::string(test.param.Name); });

TEST(MessageBox, DrawsTheCaptionIconAndButtonsItIsGivenInOrder) {
  // This sets the low MsgButtonCount bits by shifting 1 left by the count and subtracting 1; for
  // example, a count of 3 would give 0b111.
  const MsgButtons all = (MsgButtons{1} << MsgButtonCount) - 1;
  for (int kind : {mtWarning, mtError, mtInformation, mtConfirmation, mtCustom}) {
    const MessageBoxLook look = DescribeMessageBox("text", kind, all);
    MessageDialog box(look);
    EXPECT_EQ(box.windowTitle().toStdString(), look.Caption);
    EXPECT_EQ(box.Icon(), look.Icon);
    // The label named "Image" must exist exactly when the look has an icon.
    EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("Image")) != nullptr,
              look.Icon != MsgIcon::None);
  }
  MessageDialog box(DescribeMessageBox("text", mtError, all));
  // The box is shown before buttons are measured, since the layout gives them positions and widths
  // once the widget is shown.
  box.PlaceAt(-1, -1);
  box.show();
  int lastRight = -1;
  for (int bit = 0; bit < MsgButtonCount; ++bit) {
    QPushButton* button = box.Button(static_cast<MsgButtonBit>(bit));
    ASSERT_NE(button, nullptr) << bit;
    EXPECT_EQ(
        button->text(),
        QString::fromUtf8(std::string(ButtonCaption(static_cast<MsgButtonBit>(bit))).c_str()));
    // lastRight is the previous button's inclusive right edge, so each button must start past it,
    // with no overlap and no step back.
    EXPECT_GT(button->x(), lastRight) << "buttons stand left to right in bit order";
    lastRight = button->x() + button->width() - 1;
  }
  box.hide();

  // With every button there, Enter still presses OK.
  UiDriver driver;
  driver.OnModal<MessageDialog>([](MessageDialog* shown) { PressKey(shown, Qt::Key_Return); });
  EXPECT_EQ(RunMessageBox(nullptr, DescribeMessageBox("text", mtError, all), -1, -1), mrOk);
  EXPECT_TRUE(driver.Finished());
}

TEST(MessageBox, ProblemBoxHasOkLeftOfCancelAndOkAsDefault) {
  MessageDialog box(DescribeMessageBox("Problem on COM port", mtError, mbOKCancel));
  box.PlaceAt(-1, -1);
  box.show();
  ASSERT_NE(box.Button(mbOK), nullptr);
  ASSERT_NE(box.Button(mbCancel), nullptr);
  EXPECT_EQ(box.Button(mbYes), nullptr);
  EXPECT_EQ(box.Button(mbOK)->text(), QStringLiteral("OK"));
  EXPECT_EQ(box.Button(mbCancel)->text(), QString::fromUtf8("キャンセル"));
  EXPECT_LT(box.Button(mbOK)->x(), box.Button(mbCancel)->x());
  box.hide();

  // The box opens with OK focused, so Enter presses OK; Enter on a focused
  // Cancel presses Cancel.
  UiDriver driver;
  bool okFocused = false;
  driver.OnModal<MessageDialog>([&](MessageDialog* shown) {
    // Focus is read before it is moved, so this records the box's own starting focus.
    okFocused = QApplication::focusWidget() == shown->Button(mbOK);
    shown->Button(mbCancel)->setFocus();
    PressKey(shown, Qt::Key_Return);
  });
  EXPECT_EQ(RunMessageBox(nullptr, DescribeMessageBox("Problem on COM port", mtError, mbOKCancel),
                          -1, -1),
            mrCancel);
  EXPECT_TRUE(driver.Finished());
  EXPECT_TRUE(okFocused);
}

TEST(MessageBox, HelpDoesNotCloseTheBox) {
  UiDriver driver;
  bool stillOpenAfterHelp = false;
  driver.OnModal<MessageDialog>([&](MessageDialog* box) {
    // Visibility is read right after the Help click in the same action; OK then closes the box, so
    // the call returns mrOk.
    box->Button(mbHelp)->click();
    stillOpenAfterHelp = box->isVisible();
    box->Button(mbOK)->click();
  });
  EXPECT_EQ(
      RunMessageBox(nullptr,
                    DescribeMessageBox("text", mtInformation, ButtonBit(mbOK) | ButtonBit(mbHelp)),
                    -1, -1),
      mrOk);
  EXPECT_TRUE(stillOpenAfterHelp);
}

TEST(MessageBox, NegativeXCentresHorizontallyAndYPlacesTheTop) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  UiDriver driver;
  QRect seen;
  driver.OnModal<MessageDialog>([&](MessageDialog* box) {
    seen = box->frameGeometry();
    PressKey(box, Qt::Key_Return);
  });
  // An x of -1 asks for horizontal centring, and a y of 200 puts the frame's top at 200.
  RunMessageBox(nullptr, DescribeMessageBox("Problem on COM port", mtError, mbOKCancel), -1, 200);
  ASSERT_TRUE(seen.isValid());
  EXPECT_EQ(seen.top(), 200);
  // For example, a screen 1024 wide at left 0 with a box 300 wide gives a left edge of (1024 -
  // 300) / 2 = 362.
  EXPECT_EQ(seen.left(), screen.left() + (screen.width() - seen.width()) / 2);
}

// The front end behind the three message functions: the window's own boxes.
class BoxFrontEnd : public WindowlessUserInterface {
 public:
  // The position is passed on unchanged, so ShowMessageFmt placement follows the same -1 rules.
  int ShowMessageAt(std::string_view text, int kind, MsgButtons buttons, int x, int y) override {
    return RunMessageBox(nullptr, DescribeMessageBox(text, kind, buttons), x, y);
  }
  void ShowErrorReport(std::string_view text) override {
    // The result is dropped, and the error report always gets the default placement.
    RunMessageBox(nullptr, DescribeErrorReport(text), -1, -1);
  }
};

TEST(MessageBox, FormattedArgumentIsShownLiterally) {
  BoxFrontEnd ui;
  UiDriver driver;
  QString shown;
  driver.OnModal<MessageDialog>([&](MessageDialog* box) {
    shown = box->TextLabel()->text();
    PressKey(box, Qt::Key_Return);
  });
  EXPECT_EQ(
      ShowMessageFmt(ui, "File read error  File Name = %s", "QB318_V%d<b>.dat", mtError, mbOKOnly),
      mrOk);
  // %d and <b> come through untouched, so the argument is substituted once and is never used as a
  // format itself.
  EXPECT_EQ(shown, QStringLiteral("File read error  File Name = QB318_V%d<b>.dat"));
}

TEST(MessageBox, ErrorReportHasTheApplicationTitleAStopIconAndOk) {
  BoxFrontEnd ui;
  UiDriver driver;
  QString caption;
  QString text;
  bool onlyOk = false;
  bool stop = false;
  driver.OnModal<MessageDialog>([&](MessageDialog* box) {
    caption = box->windowTitle();
    text = box->TextLabel()->text();
    stop = box->Icon() == MsgIcon::Stop;
    // OK must be the box's only QPushButton child.
    onlyOk = box->Button(mbOK) != nullptr && box->findChildren<QPushButton*>().size() == 1;
    CloseFromTitleBar(box);
  });
  ui.ShowErrorReport("I/O error 5");
  EXPECT_EQ(caption, QStringLiteral("MORVEL for ZR-484 Series"));
  EXPECT_EQ(text, QStringLiteral("I/O error 5"));
  EXPECT_TRUE(stop);
  EXPECT_TRUE(onlyOk);
}

}  // namespace
}  // namespace morvel::qt
