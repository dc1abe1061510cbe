// Creating a window's controls from its layout table (app/window_layout.h):
// the Qt widget for each kind, its place, caption, font, start-up state and
// the keyboard order. A window takes its widgets from here and adds only
// what its controls do.
#pragma once

#include <QFrame>
#include <QPlainTextEdit>
#include <QWidget>
#include <map>
#include <string>
#include <string_view>

#include "app/window_layout.h"

namespace morvel::qt {

// A panel with a single border, a lowered outer bevel and a raised inner bevel;
// its children are laid out in Client().
class BevelPanel : public QFrame {
  Q_OBJECT

 public:
  explicit BevelPanel(QWidget* parent);
  QWidget* Client() const { return client_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* client_ = nullptr;
};

// A memo (multi-line text box) whose frame shows at every scale. At a
// fractional scale (1.25, 1.5, 1.75) the text area inside the frame is placed
// on whole device pixels and covers a row or column of the frame, which the
// frame draws at its own fractional place: at 1.5 the bottom line is lost.
// The frame is drawn once more, above the text area, scaled from its drawing
// at 1:1, so that each side keeps at least one device pixel.
class FramedMemo : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit FramedMemo(QWidget* parent);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  class FrameOverlay;
  FrameOverlay* overlay_ = nullptr;
};

// The font of a table entry ("System" is the toolkit's own face).
QFont LayoutFont(const layout::FontSpec& spec);

// The window flags of a table's window: its title-bar buttons and whether it
// stays on top; `type` is Qt::Window or Qt::Dialog.
Qt::WindowFlags LayoutWindowFlags(const layout::WindowSpec& spec, Qt::WindowType type);

// The widgets of one window by their names in the table; the window owns them.
class ControlSet {
 public:
  QWidget* Get(std::string_view name) const;
  template <class T>
  T* As(std::string_view name) const {
    return dynamic_cast<T*>(Get(name));
  }
  void Add(std::string_view name, QWidget* widget);

 private:
  std::map<std::string, QWidget*, std::less<>> widgets_;
};

// Gives the window the table's name, client size, font, design caption and
// role for assistive technology, creates every control of the table as its
// child (or its parent control's) with the table's accessible name, and
// orders the controls for the keyboard.
ControlSet CreateControls(QWidget* window, const layout::WindowSpec& spec);

}  // namespace morvel::qt
