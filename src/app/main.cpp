// The desktop program: `vantrel [--view NAME] [FILE.vtq]` shows the main window, empty or with
// the project given (as the desktop's "open with" passes it), with the view of that name chosen,
// and runs until the window closes.
#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QStringList>

#include <exception>
#include <iostream>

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

// The arguments are read before the window system is asked for anything, so that --help and a
// wrong option answer also where there is no desktop.
int main(int argc, char** argv) {
  QStringList given;
  for (int i = 0; i < argc; ++i) given << QString::fromLocal8Bit(argv[i]);
  QCommandLineParser arguments;
  arguments.setApplicationDescription(
      "Quorvane Vantrel, a desktop analyser of web-server access logs.");
  const QCommandLineOption help = arguments.addHelpOption();
  arguments.addPositionalArgument("FILE.vtq", "The project to open.", "[FILE.vtq]");
  const QCommandLineOption view("view", "Shows the view NAME of the project.", "NAME");
  arguments.addOption(view);
  if (!arguments.parse(given)) {
    std::cerr << "vantrel: " << arguments.errorText().toStdString() << "\n";
    return 2;
  }
  if (arguments.isSet(help)) {
    // Without an application object the text cannot know the program's name.
    std::cout << arguments.helpText().replace("<executable_name>", "vantrel").toStdString();
    return 0;
  }
  QApplication app(argc, argv);
  vt::NameApplication();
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
