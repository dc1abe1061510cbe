// The signals that would end the window program (the terminal that started it
// closed, a log-out, Ctrl-C or Ctrl-\ in that terminal, kill) taken the way
// the window's own controls would: during a write as its Cancel, the window
// closing once the write has ended; at rest as its close box. Either way the
// port is put back the normal way (line settings, exclusive mark, adapter).
//
// A handler may do next to nothing, so it sets the write's Cancel flag and
// writes the signal into a pipe; the window's event loop (which runs during a
// write too) reads the pipe and acts. A second Ctrl-C while that is under way
// ends the program at once, the ports put back first (as on the command line);
// so do the signals that end a program without being asked to cancel (abort,
// a fault), before they take their course.
#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace morvel::qt {

class TfrmMain;

// The signals that cancel: SIGHUP, SIGTERM, SIGINT, SIGQUIT.
class SignalsToWindow final : public QObject {
 public:
  // Catches the signals for the window until it ends; the window must
  // outlive it. One at a time.
  explicit SignalsToWindow(TfrmMain& window);
  ~SignalsToWindow() override;
  SignalsToWindow(const SignalsToWindow&) = delete;
  SignalsToWindow& operator=(const SignalsToWindow&) = delete;

  // True when it could catch them (a pipe could be made).
  bool Catching() const { return notifier_ != nullptr; }

 private:
  // The pipe has a signal: cancel the write, or close.
  void SignalArrived();
  // After a signal: closes the window once no write runs.
  void CloseWhenIdle();

  TfrmMain& window_;
  QSocketNotifier* notifier_ = nullptr;
  QTimer* closing_ = nullptr;
};

}  // namespace morvel::qt
