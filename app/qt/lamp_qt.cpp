/*
 * Turns the program's ARGB pixel pictures into Qt pixmaps, and lets PictureBox draw one unscaled
 * at its origin, repainting whenever SetPicture replaces it.
 */
#include "app/qt/lamp_qt.h"

#include <QImage>
#include <QPainter>

namespace morvel::qt {

QPixmap ToPixmap(const PixelPicture& picture) {
  const QImage image(reinterpret_cast<const uchar*>(picture.Pixels.data()), picture.Width,
                     picture.Height, picture.Width * 4, QImage::Format_ARGB32);
  // copy() gives the pixmap its own pixels, since the QImage only reads the picture's buffer.
  return QPixmap::fromImage(image.copy());
}

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
}

void PictureBox::SetPicture(const QPixmap& picture) {
  picture_ = picture;
  update();
}

void PictureBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, picture_);
}

}  // namespace morvel::qt
