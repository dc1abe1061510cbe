// Helpers of the window tests: a driver that answers modal boxes and dialogs
// from inside their own modal loops, waits that keep the event loop running,
// a scoped current directory, and files with chosen last-write times.
#pragma once

#include <gtest/gtest.h>
#include <sys/time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/scoped_current_dir.h"

namespace morvel::qt_testing {

// Runs the event loop until the condition holds. The limit only guards
// against a hang: reaching it fails the calling test.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > limit.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return true;
}

// Acts on the program's windows from a 10 ms timer, which keeps firing inside
// the modal loops of boxes and dialogs and inside the waits of a write. Steps
// run one after the other: a step for a modal window runs once, when a modal
// window of that type becomes active that no earlier step has handled; a
// polling step runs on every tick until it returns true (it must not open a
// modal window itself).
class UiDriver {
 public:
  UiDriver() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    clock_.start();
    timer_.start();
  }
  ~UiDriver() { timer_.stop(); }
  UiDriver(const UiDriver&) = delete;
  UiDriver& operator=(const UiDriver&) = delete;

  template <class Window>
  UiDriver& OnModal(std::function<void(Window*)> action) {
    steps_.push_back([this, action](QWidget* modal) {
      auto* window = qobject_cast<Window*>(modal);
      if (window == nullptr || modal == handled_.data()) return false;
      handled_ = modal;
      // A timer is not re-entered while its own slot runs: the action runs
      // from the event loop instead, so that ticks go on inside any modal
      // window it opens.
      QPointer<Window> target(window);
      QMetaObject::invokeMethod(
          qApp,
          [target, action] {
            if (target) action(target.data());
          },
          Qt::QueuedConnection);
      return true;
    });
    return *this;
  }

  UiDriver& Poll(std::function<bool()> step) {
    steps_.push_back([step](QWidget*) { return step(); });
    return *this;
  }

  bool Finished() const { return steps_.empty(); }
  // Forgets the steps still to come.
  void Clear() { steps_.clear(); }
  std::size_t StepsLeft() const { return steps_.size(); }

 private:
  void Tick() {
    if (steps_.empty()) return;
    QWidget* modal = QApplication::activeModalWidget();
    if (steps_.front()(modal)) {
      steps_.pop_front();
      clock_.restart();
      return;
    }
    // A step that never comes would leave a modal loop running for ever: end it.
    if (clock_.elapsed() > 30000) {
      ADD_FAILURE() << "the UI driver waited in vain; " << steps_.size() << " steps left";
      steps_.clear();
      if (modal != nullptr) modal->close();
    }
  }

  QTimer timer_;
  QElapsedTimer clock_;
  std::deque<std::function<bool(QWidget*)>> steps_;
  QPointer<QWidget> handled_;
};

// A key pressed on the window's focused control (the window itself when none).
inline void PressKey(QWidget* window, Qt::Key key,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* target = window->focusWidget() != nullptr ? window->focusWidget() : window;
  QTest::keyClick(target, key, modifiers);
}

// The window system's close request (title-bar close button, Alt+F4).
inline void CloseFromTitleBar(QWidget* window) {
  window->winId();
  window->windowHandle()->close();
}

// Moves the mouse (no button held) to a point of a control, in the window's coordinates.
inline void MoveMouseOver(QWidget* control, QPoint local = {}) {
  QWidget* top = control->window();
  if (local.isNull()) local = control->rect().center();
  QTest::mouseMove(top->windowHandle(), control->mapTo(top, local));
}

using testing_support::ScopedCurrentDir;

inline void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Sets a file's last-write time to a local wall-clock time.
inline void SetLocalWriteTime(const std::filesystem::path& path, int year, int month, int day,
                              int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  const timeval times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimes(path.c_str(), times), 0) << path;
}

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace morvel::qt_testing
