/*
 * Carries out the Platform interface with Qt's own dialogs, libcanberra for sounds and the system
 * clock, and adds a strict parser for whole numbers. The yes/no, cancel and error boxes all go
 * through Ask, while both file dialogs are filled by Prepare, given their mode, and then shown by
 * Run. Dialog results are reduced to plain enums, bools or optionals, with closing a question box
 * counted as the cautious answer. The one desktop object owns the sound context and keeps it from
 * the first QtPlatform call until the program ends.
 */
#include "Platform.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include <alsa/asoundlib.h>
#include <canberra.h>

#include <charconv>
#include <string>

#include "Error.h"

namespace vt {
namespace {

// ALSA reports a machine without a sound card on standard error, line after line, each time a
// sound is tried; the program plays its sounds only as a courtesy, so it says nothing.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// One libcanberra context for the program; without a sound server every call simply fails and
// the program stays silent.
class SoundPlayer {
 public:
  SoundPlayer() {
    // Installed before the context is created, so that whatever ALSA reports from then on is
    // already swallowed. The handler belongs to the whole process, not to this object.
    snd_lib_error_set_handler(&IgnoreAlsaError);
    // A null context marks sound as unavailable; Play and the destructor both test for it.
    if (ca_context_create(&context_) != CA_SUCCESS) context_ = nullptr;
  }
  ~SoundPlayer() {
    if (context_) ca_context_destroy(context_);
  }
  // The object owns the context, so a copy would destroy it a second time.
  SoundPlayer(const SoundPlayer&) = delete;
  SoundPlayer& operator=(const SoundPlayer&) = delete;

  // Plays the theme's event, or its "complete" when the theme has no such event.
  void Play(const std::string& event) {
    if (!context_) return;
    int result = ca_context_play(context_, 0, CA_PROP_EVENT_ID, event.c_str(), nullptr);
    // Only a missing event falls back; other failures are dropped. The second test keeps a missing
    // "complete" from being asked for twice.
    if (result == CA_ERROR_NOTFOUND && event != "complete") {
      ca_context_play(context_, 0, CA_PROP_EVENT_ID, "complete", nullptr);
    }
  }

 private:
  ca_context* context_ = nullptr;
};

class QtDesktop : public Platform {
 public:
  void Beep() override { QApplication::beep(); }

  void PlaySound(const QString& name) override { sound_.Play(name.toStdString()); }

  void ShowError(QWidget* parent, const QString& message, const QString& details) override {
    // OK is the only answer, so the returned button is ignored.
    Ask(parent, QMessageBox::Critical, QApplication::applicationDisplayName(), message,
        QMessageBox::Ok, QMessageBox::Ok, details);
  }

  Answer AskYesNoCancel(QWidget* parent, const QString& caption, const QString& text) override {
    const auto button =
        Ask(parent, QMessageBox::Question, caption, text,
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (button == QMessageBox::Yes) return Answer::Yes;
    if (button == QMessageBox::No) return Answer::No;
    // Closing the box or pressing Escape presses its Cancel button, so both end here.
    return Answer::Cancel;
  }

  bool Confirm(QWidget* parent, const QString& caption, const QString& text) override {
    // No is also the button that Escape and the close box stand for, so only an explicit Yes gives
    // true.
    return Ask(parent, QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
               QMessageBox::No) == QMessageBox::Yes;
  }

  DiskChoice AskChangedOnDisk(QWidget* parent, const QString& caption,
                              const QString& text) override {
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::NoButton, parent);
    // These buttons carry their own texts, so exec's result does not identify them; the pointers
    // are kept to compare with clickedButton afterwards.
    QPushButton* reload = box.addButton(QObject::tr("&Reload"), QMessageBox::DestructiveRole);
    QPushButton* append = box.addButton(QObject::tr("&Append"), QMessageBox::AcceptRole);
    QPushButton* overwrite = box.addButton(QObject::tr("&Overwrite"), QMessageBox::DestructiveRole);
    // As default and escape button, Cancel takes both a stray Enter and a closed box, and nothing
    // on disk or in memory is given up by accident.
    box.setDefaultButton(box.addButton(QMessageBox::Cancel));
    box.exec();
    if (box.clickedButton() == reload) return DiskChoice::Reload;
    if (box.clickedButton() == append) return DiskChoice::Append;
    if (box.clickedButton() == overwrite) return DiskChoice::Overwrite;
    return DiskChoice::Cancel;
  }

  bool ChoosePrinter(QWidget* parent, QPrinter& printer) override {
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
  }

  std::optional<QString> OpenFileName(QWidget* parent,
                                      const FileDialogSetup& dialogSetup) override {
    QFileDialog dialog(parent);
    Prepare(dialog, dialogSetup);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return Run(dialog);
  }

  std::optional<QString> SaveFileName(QWidget* parent,
                                      const FileDialogSetup& dialogSetup) override {
    QFileDialog dialog(parent);
    Prepare(dialog, dialogSetup);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt's option is the negative of the setup's flag, hence the negation.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !dialogSetup.confirmOverwrite);
    return Run(dialog);
  }

  CivilTime Now() override {
    // Date and time come from one reading. Two separate readings around midnight could pair the
    // old date with the new time.
    QDateTime now = QDateTime::currentDateTime();
    QDate date = now.date();
    QTime time = now.time();
    return {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
  }

  CoreUse Cores() override { return ReadCoreUse(); }

  int ShowModal(QDialog& dialog) override { return dialog.exec(); }

 private:
  // A message box with a close box only: without CustomizeWindowHint a window manager gives a
  // dialog minimise and maximise buttons too.
  static QMessageBox::StandardButton Ask(QWidget* parent, QMessageBox::Icon icon,
                                         const QString& caption, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton preferred,
                                         const QString& details = {}) {
    QMessageBox box(icon, caption, text, buttons, parent);
    // Setting a detailed text makes Qt add a button that unfolds it, so the box goes without one
    // when there are no details.
    if (!details.isEmpty()) box.setDetailedText(details);
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint);
    box.setDefaultButton(preferred);
    // The cast holds because the box has standard buttons only, for which exec returns the
    // button's own value.
    return static_cast<QMessageBox::StandardButton>(box.exec());
  }

  // An empty field leaves the dialog's own default in place.
  static void Prepare(QFileDialog& dialog, const FileDialogSetup& dialogSetup) {
    if (!dialogSetup.title.isEmpty()) dialog.setWindowTitle(dialogSetup.title);
    if (!dialogSetup.filter.isEmpty()) dialog.setNameFilter(dialogSetup.filter);
    if (!dialogSetup.defaultSuffix.isEmpty()) dialog.setDefaultSuffix(dialogSetup.defaultSuffix);
    if (!dialogSetup.initialDir.isEmpty()) dialog.setDirectory(dialogSetup.initialDir);
    if (!dialogSetup.fileName.isEmpty()) dialog.selectFile(dialogSetup.fileName);
  }

  // Cancelling and accepting without a file both give nothing, so a caller has one case to handle.
  static std::optional<QString> Run(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
      return std::nullopt;
    }
    return dialog.selectedFiles().first();
  }

  SoundPlayer sound_;
};

}  // namespace

// Built on the first call and shared by every caller, who must not delete it.
Platform& QtPlatform() {
  static QtDesktop desktop;
  return desktop;
}

// std::from_chars takes a leading minus but neither a plus nor blanks, so these are removed first:
// " +42 " becomes "42" and gives 42.
int32_t StrToInt(const QString& text) {
  std::string bytes = text.trimmed().toStdString();
  const char* first = bytes.data();
  const char* last = first + bytes.size();
  bool plus = first != last && *first == '+';
  if (plus) ++first;
  int32_t value = 0;
  auto [end, error] = std::from_chars(first, last, value);
  // Refuses empty text or a lone "+", a number outside int32_t such as 2147483648, and trailing
  // characters as in "12x". The last test catches "+-5", which would otherwise pass as -5 once its
  // plus is skipped.
  if (first == last || error != std::errc() || end != last || (plus && *first == '-')) {
    throw Error(QCoreApplication::translate("vt::Platform", "'%1' is not a valid integer value")
                    .arg(text)
                    .toStdString());
  }
  return value;
}

}  // namespace vt
