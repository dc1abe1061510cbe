// Creating a window's controls from its layout table (app/window_layout.h):
// the Qt widget for each kind, its place, caption, font, start-up state and
// the keyboard order. A window takes its widgets from here and adds only
// what its controls do.
#pragma once

#include <QFrame>
#include <QWidget>
#include <map>
#include <string>
#include <string_view>

#include "app/window_layout.h"

namespace morvel {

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

// The font of a table entry ("System" is the toolkit's own face).
QFont LayoutFont(const layout::FontSpec& spec);

// The window flags of a table's window: its title-bar buttons and whether it
// stays on top; `type` is Qt::Window or Qt::Dialog.
Qt::WindowFlags LayoutWindowFlags(const layout::WindowSpec& spec, Qt::WindowType type);

// The widgets of one window by their names in the table; the window owns them.
class LayoutWidgets {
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

// Gives the window the table's name, client size, font and design caption,
// creates every control of the table as its child (or its parent control's),
// and orders the controls for the keyboard.
LayoutWidgets CreateLayoutControls(QWidget* window, const layout::WindowSpec& spec);

}  // namespace morvel
