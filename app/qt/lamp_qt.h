// The pictures of the main window in Qt: the logo and the three status lamps,
// drawn from the program's own pixel data (app/pictures.h).
#pragma once

#include <QPixmap>
#include <QWidget>

#include "app/pictures.h"

namespace morvel::qt {

// A pixmap of the picture's pixels.
QPixmap ToPixmap(const PixelPicture& picture);

// A picture control: draws its pixmap at its top-left corner on a transparent
// ground, in its own colours whether or not its window is enabled.
class PictureBox : public QWidget {
 public:
  explicit PictureBox(QWidget* parent = nullptr);
  void SetPicture(const QPixmap& picture);
  const QPixmap& Picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap picture_;
};

}  // namespace morvel::qt
