// The Qt windows against the layout tables that the Win32 windows are made
// from too: every control of a table stands where the table puts it, with its
// caption, font, start-up state and keyboard order.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cmath>
#include <string>
#include <vector>

#include "app/qt/U_Config_qt.h"
#include "app/qt/controls_qt.h"
#include "app/qt/frmMsg_qt.h"
#include "app/qt/text_qt.h"
#include "app/window_layout.h"
#include "window_bench.h"

namespace morvel::qt {
namespace {

using qt_testing::WindowBench;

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
    EXPECT_EQ((widget->focusPolicy() & Qt::TabFocus) != 0, c.TabIndex >= 0);
  }
  // Tab goes round the table's keyboard order.
  const std::vector<const layout::ControlSpec*> order = layout::TabOrder(spec);
  for (std::size_t i = 0; i < order.size(); ++i) {
    QWidget* from = window.findChild<QWidget*>(FromUtf8(order[i]->Name));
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

// The window drawn at a scale, as the screen shows it at that scale.
QImage DrawnAt(QWidget& window, double scale) {
  QImage image(QSize(static_cast<int>(std::ceil(window.width() * scale)),
                     static_cast<int>(std::ceil(window.height() * scale))),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::magenta);
  window.render(&image);
  return image;
}

// Each of the memo's four frame lines shows at every scale: among the device
// pixels that the line's pixel covers, at the middle of the side, at least one
// has the frame's colour (1.5 used to lose the bottom line, 1.25 and 1.75 the
// top one, under the text area).
TEST(Layout, TheMemoKeepsItsFrameAtEveryScale) {
  WindowBench bench;
  TfrmMain& frm = bench.Start();
  auto* memo = frm.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
  ASSERT_NE(memo, nullptr);
  const QRect r(memo->mapTo(&frm, QPoint(0, 0)), memo->size());
  const int midX = r.left() + r.width() / 2;
  const int midY = r.top() + r.height() / 2;
  struct Side {
    const char* Name;
    QPoint Pixel;  // the frame line's pixel at 1:1
    bool Across;   // a horizontal line: rows vary
  };
  const Side sides[] = {
      {"top", {midX, r.top()}, true},
      {"bottom", {midX, r.bottom()}, true},
      {"left", {r.left(), midY}, false},
      {"right", {r.right(), midY}, false},
  };
  const QImage plain = DrawnAt(frm, 1.0);
  for (const Side& side : sides) {
    const QRgb line = plain.pixel(side.Pixel);
    // A line that differs from the text area inside it.
    ASSERT_NE(line, plain.pixel(midX, midY)) << side.Name;
    for (const double scale : {1.25, 1.5, 1.75, 2.0}) {
      const QImage image = DrawnAt(frm, scale);
      const int along = side.Across ? side.Pixel.y() : side.Pixel.x();
      const int first = static_cast<int>(std::floor(along * scale));
      const int last = static_cast<int>(std::ceil((along + 1) * scale)) - 1;
      bool shown = false;
      for (int at = first; at <= last; ++at) {
        const QPoint device = side.Across ? QPoint(static_cast<int>(side.Pixel.x() * scale), at)
                                          : QPoint(at, static_cast<int>(side.Pixel.y() * scale));
        shown = shown || image.pixel(device) == line;
      }
      EXPECT_TRUE(shown) << side.Name << " at " << scale;
    }
  }
}

TEST(Layout, TheProgressWindowIsTheTables) {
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
  ConfigDialogLogic logic(frm.Ui(), 1, {{1, "COM1"}});
  TfrmConfig dialog(logic, &frm);
  ExpectLaidOutAsTheTable(dialog, layout::ConfigDialog());
  EXPECT_EQ(dialog.Panel2->buddy(), static_cast<QWidget*>(dialog.cmbCom));
}

}  // namespace
}  // namespace morvel::qt
