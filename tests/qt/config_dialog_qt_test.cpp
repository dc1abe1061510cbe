// The port configuration dialog on its own and through Configure.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "app/qt/U_Config_qt.h"
#include "app/qt/message_box_qt.h"
#include "window_bench.h"

namespace morvel::qt {
namespace {

using qt_testing::CloseFromTitleBar;
using qt_testing::PressKey;
using qt_testing::ReadText;
using qt_testing::UiDriver;
using qt_testing::WaitUntil;
using qt_testing::WindowBench;

using Ports = std::vector<PortOffer>;

// The list shows the labels in the order given, and its current index is the position of port 3
// among the offers (1), not the port number.
TEST(ConfigDialog, ListShowsTheLabelsWithTheLogicsSelection) {
  WindowBench bench;
  TfrmMain& frm = bench.Start();
  const Ports ports = {{1, "COM1"}, {3, "COM3   (CBX-9)"}, {30, "COM30"}};
  ConfigDialogLogic logic(frm.Ui(), 3, ports);
  TfrmConfig dialog(logic);
  ASSERT_EQ(dialog.cmbCom->count(), 3);
  for (int i = 0; i < dialog.cmbCom->count(); ++i) {
    EXPECT_EQ(dialog.cmbCom->itemText(i).toStdString(), ports[static_cast<std::size_t>(i)].Label);
  }
  EXPECT_EQ(dialog.cmbCom->currentIndex(), 1);

  // With no offers the list is empty and nothing is selected (index -1), though port 3 was asked
  // for.
  ConfigDialogLogic none(frm.Ui(), 3, {});
  TfrmConfig empty(none);
  EXPECT_EQ(empty.cmbCom->count(), 0);
  EXPECT_EQ(empty.cmbCom->currentIndex(), -1);
}

// A screen reader names the list by its label and reads the chosen port as
// its value; the rest stays what the toolkit gives any such list.
TEST(ConfigDialog, PortListIsNamedByItsLabel) {
  WindowBench bench;
  TfrmMain& frm = bench.Start();
  ConfigDialogLogic logic(frm.Ui(), 3, {{1, "COM1"}, {3, "COM3   (CBX-9)"}});
  TfrmConfig dialog(logic);
  // A bare combo box that gives what the toolkit offers any such list, to compare against.
  QComboBox plain;
  plain.addItems({QStringLiteral("COM1"), QStringLiteral("COM3")});

  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(dialog.cmbCom);
  QAccessibleInterface* toolkit = QAccessible::queryAccessibleInterface(&plain);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(toolkit, nullptr);
  const auto read = [&](QAccessible::Text what) { return list->text(what).toStdString(); };
  // The name is the label " Com &Port" without its leading space and mnemonic ampersand.
  EXPECT_EQ(read(QAccessible::Name), "Com Port");
  EXPECT_EQ(read(QAccessible::Value), "COM3   (CBX-9)");
  // The value follows the current selection.
  dialog.cmbCom->setCurrentIndex(0);
  EXPECT_EQ(read(QAccessible::Value), "COM1");
  EXPECT_EQ(read(QAccessible::Name), "Com Port");
  EXPECT_EQ(list->role(), QAccessible::ComboBox);

  // Child 0 is the popup view, as in the plain combo box.
  ASSERT_EQ(list->childCount(), toolkit->childCount());
  QAccessibleInterface* items = list->child(0);
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(items->object(), dialog.cmbCom->view());
  EXPECT_EQ(list->indexOfChild(items), 0);
  EXPECT_EQ(items->childCount(), toolkit->child(0)->childCount());

  QAccessibleActionInterface* actions = list->actionInterface();
  ASSERT_NE(actions, nullptr);
  EXPECT_EQ(actions->actionNames(), toolkit->actionInterface()->actionNames());
  dialog.show();
  ASSERT_TRUE(WaitUntil([&] { return dialog.isActiveWindow(); }));
  // The show-menu action works as a toggle: the first call opens the popup, the second closes it;
  // the dialog is made active first.
  actions->doAction(QAccessibleActionInterface::showMenuAction());
  ASSERT_TRUE(WaitUntil([&] { return dialog.cmbCom->view()->isVisible(); }));
  actions->doAction(QAccessibleActionInterface::showMenuAction());
  EXPECT_TRUE(WaitUntil([&] { return !dialog.cmbCom->view()->isVisible(); }));
}

TEST(ConfigDialog, LayoutFocusAndButtons) {
  WindowBench bench;
  TfrmMain& frm = bench.Start();
  ConfigDialogLogic logic(frm.Ui(), 1, {{1, "COM1"}});
  TfrmConfig dialog(logic, &frm);
  dialog.show();
  ASSERT_TRUE(WaitUntil([&] { return dialog.isActiveWindow(); }));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Configuration"));
  // The dialog keeps its size, and every control lies whole inside it.
  const QSize designed = dialog.size();
  // A resize is refused, so the dialog keeps the size it was designed at.
  dialog.resize(designed + QSize(40, 30));
  EXPECT_EQ(dialog.size(), designed);
  for (QWidget* control :
       {static_cast<QWidget*>(dialog.Panel2), static_cast<QWidget*>(dialog.cmbCom),
        static_cast<QWidget*>(dialog.btnOk), static_cast<QWidget*>(dialog.btnCancel)}) {
    // The control's rectangle in the dialog's coordinates, however deeply it is nested.
    const QRect place(control->mapTo(&dialog, QPoint(0, 0)), control->size());
    EXPECT_TRUE(dialog.rect().contains(place)) << control->objectName().toStdString();
  }
  EXPECT_TRUE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(dialog.Panel2->text(), QStringLiteral(" Com &Port"));
  // The panel is drawn sunken: its top edge darker than its bottom edge.
  const QImage panel = dialog.Panel2->grab().toImage();
  const int middle = panel.width() / 2;
  EXPECT_LT(panel.pixelColor(middle, 0).lightness(),
            panel.pixelColor(middle, panel.height() - 1).lightness());
  // Focus starts on Ok, and Tab goes Ok, Cancel, list, Ok.
  EXPECT_EQ(QApplication::focusWidget(), dialog.btnOk);
  for (QWidget* next :
       {static_cast<QWidget*>(dialog.btnCancel), static_cast<QWidget*>(dialog.cmbCom),
        static_cast<QWidget*>(dialog.btnOk)}) {
    PressKey(&dialog, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
  }
  dialog.hide();
}

TEST(ConfigDialog, AltPFocusesTheListAndEnterPressesOnlyAFocusedButton) {
  WindowBench bench;
  TfrmMain& frm = bench.Start();
  ConfigDialogLogic logic(frm.Ui(), 1, {{1, "COM1"}, {2, "COM2"}});
  TfrmConfig dialog(logic, &frm);
  dialog.show();
  ASSERT_TRUE(WaitUntil([&] { return dialog.btnOk->hasFocus(); }));
  // The mnemonic P in the label's " Com &Port" moves focus to the list, its buddy.
  PressKey(&dialog, Qt::Key_P, Qt::AltModifier);
  EXPECT_TRUE(dialog.cmbCom->hasFocus());
  // Typing into the list only picks among its entries: it takes no text.
  QTest::keyClicks(dialog.cmbCom, QStringLiteral("Z9"));
  EXPECT_EQ(dialog.cmbCom->count(), 2);
  EXPECT_EQ(dialog.cmbCom->currentText(), QStringLiteral("COM1"));
  PressKey(&dialog, Qt::Key_Return);
  PressKey(&dialog, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_TRUE(dialog.isVisible());
  // Return and keypad Enter with focus in the list close nothing; result 0 means the dialog has
  // not been ended.
  EXPECT_EQ(dialog.result(), 0);
  // The keypad's Enter presses the focused button as Return does.
  PressKey(&dialog, Qt::Key_Tab);
  ASSERT_TRUE(dialog.btnOk->hasFocus());
  PressKey(&dialog, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), mrOk);

  // No button is the default: Return on a focused Cancel cancels.
  ConfigDialogLogic again(frm.Ui(), 1, {{1, "COM1"}, {2, "COM2"}});
  TfrmConfig second(again, &frm);
  second.show();
  ASSERT_TRUE(WaitUntil([&] { return second.btnOk->hasFocus(); }));
  PressKey(&second, Qt::Key_Tab);
  ASSERT_TRUE(second.btnCancel->hasFocus());
  PressKey(&second, Qt::Key_Return);
  EXPECT_FALSE(second.isVisible());
  EXPECT_EQ(second.result(), mrCancel);
}

TEST(ConfigDialog, OkWithATaggedLabelSavesAndRelabels) {
  WindowBench bench;
  // The saved port is 1, and the list offers port 12 with a tag after its name.
  bench.WritePortSetting(1);
  MainWindowOptions options = WindowBench::Options();
  options.PortList = [] { return Ports{{1, "COM1"}, {12, "COM12   (CBX-7)"}}; };
  TfrmMain& frm = bench.Start(std::move(options));
  ASSERT_EQ(frm.Label3->text(), QStringLiteral("COM Port:COM1"));

  UiDriver driver;
  // The handler runs while the dialog's modal loop is open; Finished() is checked after click()
  // returns.
  driver.OnModal<TfrmConfig>([](TfrmConfig* dialog) {
    EXPECT_EQ(dialog->cmbCom->currentIndex(), 0);
    EXPECT_EQ(dialog->Logic().ChosenPort, 1);
    dialog->cmbCom->setCurrentIndex(1);
    PressKey(dialog, Qt::Key_Return);  // Enter on the focused Ok
  });
  frm.btnConfig->click();
  EXPECT_TRUE(driver.Finished());
  EXPECT_EQ(frm.State().PortNumber, 12);
  // The label is built from the port number, so the tag after COM12 never shows.
  EXPECT_EQ(frm.Label3->text(), QStringLiteral("COM Port:COM12"));
  // The settings file holds only the number.
  EXPECT_EQ(ReadText(bench.Folder() / "MORVEL.ini"), "12");
}

struct UnchangedCase {
  const char* Name;
  Ports Offered;
  int Action;  // 0: Ok, 1: Esc in the list, 2: the close box, 3: Cancel
};
// Lets gtest print a case by its name.
void PrintTo(const UnchangedCase& c, std::ostream* os) {
  *os << c.Name;
}

class ConfigureChangesNothing : public ::testing::TestWithParam<UnchangedCase> {};

TEST_P(ConfigureChangesNothing, NoSaveAndTheLabelStays) {
  const UnchangedCase& c = GetParam();
  WindowBench bench;
  bench.WritePortSetting(3);
  MainWindowOptions options = WindowBench::Options();
  options.PortList = [&] { return c.Offered; };
  TfrmMain& frm = bench.Start(std::move(options));
  std::filesystem::remove(bench.Folder() / "MORVEL.ini");  // a save would bring it back
  // A marker text, so that any relabel, even to the same "COM3", would show.
  frm.Label3->setText(QStringLiteral("unchanged"));

  UiDriver driver;
  QString errorText;
  QWindow* configDialog = nullptr;  // the dialog's window while it runs
  bool boxOwnedByDialog = false;
  driver.OnModal<TfrmConfig>([&](TfrmConfig* dialog) {
    configDialog = dialog->windowHandle();
    switch (c.Action) {
      case 0:
        dialog->btnOk->click();
        break;
      case 1:
        dialog->cmbCom->setFocus();
        PressKey(dialog, Qt::Key_Escape);
        break;
      case 2:
        CloseFromTitleBar(dialog);
        break;
      default:
        dialog->btnCancel->click();
        break;
    }
  });
  // Only Ok on an empty list raises the error box, which is answered with Return once it opens
  // after the dialog.
  if (c.Offered.empty() && c.Action == 0) {
    driver.OnModal<MessageDialog>([&](MessageDialog* box) {
      errorText = box->TextLabel()->text();
      QWindow* owner =
          box->windowHandle() != nullptr ? box->windowHandle()->transientParent() : nullptr;
      // The box counts as the dialog's only when its window is transient for the dialog's window.
      boxOwnedByDialog = owner != nullptr && owner == configDialog;
      EXPECT_EQ(box->windowTitle(), QString::fromUtf8("エラー"));
      PressKey(box, Qt::Key_Return);
    });
  }
  frm.btnConfig->click();
  EXPECT_TRUE(driver.Finished());
  // No modal window is left open after Configure returns.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(frm.State().PortNumber, 3);
  EXPECT_EQ(frm.Label3->text(), QStringLiteral("unchanged"));
  EXPECT_FALSE(std::filesystem::exists(bench.Folder() / "MORVEL.ini"));
  if (c.Offered.empty() && c.Action == 0) {
    EXPECT_EQ(errorText, QStringLiteral("COM port Setting Error"));
    // The dialog's own box belongs to the dialog, above it.
    EXPECT_TRUE(boxOwnedByDialog);
  }
}

// OkSamePort checks that Ok on the port already saved writes nothing; each case is named by its
// Name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigureChangesNothing,
    ::testing::Values(UnchangedCase{"OkSamePort", {{1, "COM1"}, {3, "COM3   (CBX-9)"}}, 0},
                      UnchangedCase{"OkEmptyList", {}, 0},
                      UnchangedCase{"EscapeInList", {{1, "COM1"}, {3, "COM3"}}, 1},
                      UnchangedCase{"CloseBox", {{1, "COM1"}, {3, "COM3"}}, 2},
                      UnchangedCase{"Cancel", {{1, "COM1"}, {3, "COM3"}}, 3}),
    [](const auto& test) { return std::string(test.param.Name); });

// Escape in the list and the close box each end the dialog with mrCancel, and the choice of COM1
// made before is dropped: ChosenPort stays 3.
TEST(ConfigDialog, EscapeAndCloseBoxEndWithCancel) {
  WindowBench bench;
  TfrmMain& frm = bench.Start();
  for (int way = 0; way < 2; ++way) {
    ConfigDialogLogic logic(frm.Ui(), 3, {{1, "COM1"}, {3, "COM3"}});
    TfrmConfig dialog(logic, &frm);
    UiDriver driver;
    driver.OnModal<TfrmConfig>([&](TfrmConfig* d) {
      // A selection made before leaving, to show that cancelling does not keep it.
      d->cmbCom->setCurrentIndex(0);
      if (way == 0) {
        d->cmbCom->setFocus();
        PressKey(d, Qt::Key_Escape);
      } else {
        CloseFromTitleBar(d);
      }
    });
    EXPECT_EQ(dialog.exec(), mrCancel);
    EXPECT_EQ(logic.ChosenPort, 3);
  }
}

}  // namespace
}  // namespace morvel::qt
