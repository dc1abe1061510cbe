#include "app/qt/lamp_qt.h"

#include "app/qt/fonts_qt.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace morvel {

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

QPixmap DrawLampPicture(const QColor& colour) {
  QPixmap picture(LampPictureSize, LampPictureSize);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF body(1.0, 1.0, LampPictureSize - 2.0, LampPictureSize - 2.0);
  QRadialGradient glow(QPointF(6.0, 5.5), 9.0);
  glow.setColorAt(0.0, colour.lighter(175));
  glow.setColorAt(0.45, colour);
  glow.setColorAt(1.0, colour.darker(160));
  painter.setBrush(glow);
  painter.setPen(QPen(colour.darker(220), 1.0));
  painter.drawEllipse(body);
  // A small highlight, as on a glass lamp.
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 255, 255, 150));
  painter.drawEllipse(QRectF(4.0, 3.5, 4.5, 3.0));
  return picture;
}

QPixmap DrawGreenLamp() {
  return DrawLampPicture(QColor(40, 190, 40));
}
QPixmap DrawRedLamp() {
  return DrawLampPicture(QColor(225, 30, 30));
}
QPixmap DrawYellowLamp() {
  return DrawLampPicture(QColor(240, 200, 20));
}

QPixmap DrawLogoPicture() {
  QPixmap picture(LogoWidth, LogoHeight);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);

  // A rounded plate with a blue sheen.
  const QRectF plate(0.5, 0.5, LogoWidth - 1.0, LogoHeight - 1.0);
  QLinearGradient sheen(plate.topLeft(), plate.bottomLeft());
  sheen.setColorAt(0.0, QColor(70, 120, 200));
  sheen.setColorAt(0.5, QColor(20, 60, 150));
  sheen.setColorAt(1.0, QColor(10, 35, 95));
  painter.setPen(QPen(QColor(8, 25, 70), 1.0));
  painter.setBrush(sheen);
  painter.drawRoundedRect(plate, 5.0, 5.0);

  // Three short waves at the left end, for the radio.
  painter.setBrush(Qt::NoBrush);
  for (int i = 0; i < 3; ++i) {
    const double r = 4.0 + 3.5 * i;
    painter.setPen(QPen(QColor(255, 210, 60, 255 - 60 * i), 1.6));
    painter.drawArc(QRectF(12.0 - r, 12.0 - r, 2 * r, 2 * r), -50 * 16, 100 * 16);
  }
  painter.setBrush(QColor(255, 210, 60));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(QPointF(12.0, 12.0), 2.0, 2.0);

  // The product name in white italic capitals.
  QFont font = WindowFont(QStringLiteral("Arial"), 17, true);
  font.setItalic(true);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
  painter.setFont(font);
  painter.setPen(QColor(0, 0, 0, 110));
  const QRectF textArea(30.0, 0.0, LogoWidth - 34.0, LogoHeight);
  painter.drawText(textArea.translated(1.0, 1.0), Qt::AlignCenter, QStringLiteral("MORVEL"));
  painter.setPen(Qt::white);
  painter.drawText(textArea, Qt::AlignCenter, QStringLiteral("MORVEL"));
  return picture;
}

}  // namespace morvel
