// The platform layer: everything the forms ask of the desktop (beeps, sounds, message boxes, file
// dialogs, the clock, running a modal dialog) goes through one interface, so tests can replace it
// with a fake that records what was asked and answers dialogs without an event loop.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "CoreUse.h"
#include "LogTime.h"

class QDialog;
class QPrinter;
class QWidget;

namespace vt {

enum class Answer { Yes, No, Cancel };
// What to do when the project file was changed on disk by someone else since it was opened or
// saved, before saving over it.
enum class DiskChoice { Reload, Append, Overwrite, Cancel };

struct FileDialogSetup {
  QString title, filter, defaultSuffix, initialDir, fileName;
  bool confirmOverwrite = true;
};

class Platform {
 public:
  virtual ~Platform() = default;
  // The desktop's beep.
  virtual void Beep() = 0;
  // A named sound of the desktop's sound theme, played without waiting; silent if none.
  virtual void PlaySound(const QString& name) = 0;
  // A message box with an error icon and an OK button; `details`, when given, a click away.
  virtual void ShowError(QWidget* parent, const QString& message, const QString& details = {}) = 0;
  // A question box with Yes (the default), No and Cancel.
  virtual Answer AskYesNoCancel(QWidget* parent, const QString& caption, const QString& text) = 0;
  // A question box with Yes and No (the default, as the question is about something lost);
  // true for Yes.
  virtual bool Confirm(QWidget* parent, const QString& caption, const QString& text) = 0;
  // A question box with Reload, Append, Overwrite and Cancel (the default).
  virtual DiskChoice AskChangedOnDisk(QWidget* parent, const QString& caption,
                                      const QString& text) = 0;
  // The desktop's print dialog for the printer (which may print to a PDF file); true when the
  // user chose to print.
  virtual bool ChoosePrinter(QWidget* parent, QPrinter& printer) = 0;
  // The chosen file, or nothing when the user cancelled.
  virtual std::optional<QString> OpenFileName(QWidget* parent,
                                              const FileDialogSetup& dialogSetup) = 0;
  virtual std::optional<QString> SaveFileName(QWidget* parent,
                                              const FileDialogSetup& dialogSetup) = 0;
  // The local clock.
  virtual CivilTime Now() = 0;
  // The cores of this computer and how busy they are now (ReadCoreUse).
  virtual CoreUse Cores() = 0;
  // Runs the dialog modally; QDialog::Accepted or QDialog::Rejected.
  virtual int ShowModal(QDialog& dialog) = 0;
};

// The real desktop.
Platform& QtPlatform();

// Whole decimal number of a text field; throws vt::Error("'TEXT' is not a valid integer value").
int32_t StrToInt(const QString& text);

}  // namespace vt
