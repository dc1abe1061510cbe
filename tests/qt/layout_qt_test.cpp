// The Qt windows against the layout tables that the Win32 windows are made
// from too: every control of a table stands where the table puts it, with its
// caption, font, start-up state and keyboard order.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QPushButton>
#include <string>
#include <vector>

#include "app/qt/U_Config_qt.h"
#include "app/qt/frmMsg_qt.h"
#include "app/qt/layout_qt.h"
#include "app/qt/text_qt.h"
#include "app/window_layout.h"
#include "window_bench.h"

namespace morvel {
namespace {

using qt_testing::WindowBench;

// Checks one window against its table. It checks the name, the fixed client size (minimum equals
// maximum) and the font. Then, for each control, it checks the place, font, state, caption and tab
// stop, and last of all the tab order.
void ExpectLaidOutAsTheTable(QWidget& window, const layout::WindowSpec& spec) {
  SCOPED_TRACE(std::string(spec.Name));
  EXPECT_EQ(window.objectName(), FromUtf8(spec.Name));
  EXPECT_EQ(window.size(), QSize(spec.ClientWidth, spec.ClientHeight));
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  EXPECT_EQ(window.font().pixelSize(), spec.Font.PixelHeight);
  for (const layout::ControlSpec& c : spec.Controls) {
    SCOPED_TRACE(std::string(c.Name));
    auto* widget = window.findChild<QWidget*>(FromUtf8(c.Name));
    ASSERT_NE(widget, nullptr);
    // Its rectangle in the window's client area, parents and bevel borders added.
    const layout::Rect want = *layout::ClientRect(spec, c.Name);
    const QPoint at = widget->mapTo(&window, QPoint(0, 0));
    EXPECT_EQ(QRect(at, widget->size()), QRect(want.Left, want.Top, want.Width, want.Height));
    EXPECT_EQ(widget->font().pixelSize(), c.Font.PixelHeight);
    EXPECT_EQ(widget->font().bold(), c.Font.Bold);
    EXPECT_EQ(widget->isEnabled(), c.Enabled);
    EXPECT_EQ(widget->isVisibleTo(&window), c.Visible);
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      EXPECT_EQ(button->text(), FromUtf8(c.Caption));
    }
    // Only controls with a TabIndex of zero or more may take focus by Tab.
    EXPECT_EQ((widget->focusPolicy() & Qt::TabFocus) != 0, c.TabIndex >= 0);
  }
  // Tab goes round the table's keyboard order.
  const std::vector<const layout::ControlSpec*> order = layout::TabOrder(spec);
  for (std::size_t i = 0; i < order.size(); ++i) {
    QWidget* from = window.findChild<QWidget*>(FromUtf8(order[i]->Name));
    // The walk skips widgets that Tab cannot reach. The modulo wraps the last control back to the
    // first, so this checks that Tab goes all the way round.
    QWidget* next = from->nextInFocusChain();
    while (next != from && (next->focusPolicy() & Qt::TabFocus) == 0)
      next = next->nextInFocusChain();
    EXPECT_EQ(next->objectName(), FromUtf8(order[(i + 1) % order.size()]->Name))
        << "after " << order[i]->Name;
  }
}

TEST(Layout, TheMainWindowIsTheTables) {
  WindowBench bench;
  ExpectLaidOutAsTheTable(bench.Start(), layout::MainWindow());
}

TEST(Layout, TheProgressWindowIsTheTables) {
  // Built at screen point (10, 20), the window must sit PlacementOffset further along both axes,
  // stay on top and have no close button.
  TfrmMsg frmMsg(ScreenPoint{10, 20}, [] {});
  ExpectLaidOutAsTheTable(frmMsg, layout::ProgressWindow());
  EXPECT_TRUE(frmMsg.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(frmMsg.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(frmMsg.pos(), QPoint(10 + layout::ProgressWindow().PlacementOffset,
                                 20 + layout::ProgressWindow().PlacementOffset));
}

TEST(Layout, TheConfigDialogIsTheTables) {
  WindowBench bench;
  TfrmMain& frm = bench.Start();
  ConfigDialogLogic logic(frm.Ui(), 1, {"COM1"});
  TfrmConfig dialog(logic, &frm);
  ExpectLaidOutAsTheTable(dialog, layout::ConfigDialog());
  // The label is the buddy of cmbCom, so its mnemonic moves focus to that combo box.
  EXPECT_EQ(dialog.Panel2->buddy(), static_cast<QWidget*>(dialog.cmbCom));
}

}  // namespace
}  // namespace morvel
