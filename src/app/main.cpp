// The desktop program: `vantrel [--view NAME] [FILE.vtq]` shows the main window, empty or with
// the project given (as the desktop's "open with" passes it), with the view of that name chosen,
// and runs until the window closes.
#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QStringList>

#include <exception>

#include "AppSettings.h"
#include "Platform.h"
#include "VTMain.h"

namespace {

// The first view of that name, or -1.
int ViewNamed(vt::TfrmVTMain& window, const QString& name) {
  const vt::Project& project = window.project();
  for (int i = 0; i < project.ViewCount; ++i) {
    if (QString::fromStdString(project.Views[i].Name) == name) return i;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  vt::NameApplication();
  QCommandLineParser arguments;
  arguments.addHelpOption();
  arguments.addPositionalArgument("FILE.vtq",
                                  QApplication::translate("main", "The project to open."));
  const QCommandLineOption view("view", QApplication::translate("main", "Shows the view NAME."),
                                "NAME");
  arguments.addOption(view);
  arguments.process(app);
  try {
    vt::TfrmVTMain window(vt::QtPlatform());
    window.show();
    const QStringList files = arguments.positionalArguments();
    if (!files.isEmpty()) window.Guarded([&] { window.OpenProjectFile(files.at(0)); });
    if (arguments.isSet(view)) {
      const int i = ViewNamed(window, arguments.value(view));
      if (i < 0) {
        window.platform().ShowError(
            &window, QApplication::translate("main", "The project has no view \"%1\".")
                         .arg(arguments.value(view)));
      } else {
        window.ChooseView(i);
      }
    }
    return QApplication::exec();
  } catch (const std::exception& error) {
    QMessageBox::critical(nullptr, "Quorvane Vantrel", QString::fromLocal8Bit(error.what()));
    return 1;
  }
}
