// The window program: one copy at a time, the main window, the message loop.
#include <QApplication>
#include <string>
#include <vector>

#include "app/qt/fw_qt.h"
#include "app/single_instance.h"
#include "base/message_box.h"

int main(int argc, char* argv[]) {
  morvel::SingleInstanceGuard guard;
  if (!guard.TryAcquire(morvel::SingleInstanceName)) return 0;  // another copy runs

  // The arguments as given, before the toolkit takes its own options out.
  morvel::MainWindowOptions options;
  for (int i = 1; i < argc; ++i) options.Arguments.emplace_back(argv[i]);

  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(
      morvel::ApplicationTitle.data(), static_cast<qsizetype>(morvel::ApplicationTitle.size())));
  morvel::TfrmMain frmMain(std::move(options));
  frmMain.FormCreate();
  frmMain.show();
  QApplication::exec();
  return 0;
}
