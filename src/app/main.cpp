// The desktop program: `vantrel [FILE.vtq]` shows the main window, empty or with the project
// given (as the desktop's "open with" passes it), and runs until the window closes.
#include <QApplication>
#include <QMessageBox>
#include <QStringList>

#include <exception>

#include "AppSettings.h"
#include "Platform.h"
#include "VTMain.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  vt::NameApplication();
  try {
    vt::TfrmVTMain window(vt::QtPlatform());
    window.show();
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1) {
      window.Guarded([&] { window.OpenProjectFile(arguments.at(1)); });
    }
    return QApplication::exec();
  } catch (const std::exception& error) {
    QMessageBox::critical(nullptr, "Quorvane Vantrel", QString::fromLocal8Bit(error.what()));
    return 1;
  }
}
