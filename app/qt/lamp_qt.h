// The pictures of the main window that the program draws itself: the three
// status lamps (16 x 16, round, on a transparent ground) and the logo (141 x 24).
#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

namespace morvel {

// A round lamp of the given colour, lit from the upper left.
QPixmap DrawLampPicture(const QColor& colour);
QPixmap DrawGreenLamp();
QPixmap DrawRedLamp();
QPixmap DrawYellowLamp();

// The product logo shown under the version label.
QPixmap DrawLogoPicture();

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

inline constexpr int LampPictureSize = 16;
inline constexpr int LogoWidth = 141;
inline constexpr int LogoHeight = 24;

}  // namespace morvel
