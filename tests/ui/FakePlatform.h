// A platform for tests: records beeps, sounds, errors and questions, and answers every dialog from
// queues the test fills beforehand. ShowModal shows the dialog and runs the next queued callback,
// which fills and presses the dialog through its own functions and returns the modal result
// (usually dialog.result() after pressing OK or Cancel); nothing runs an event loop. A dialog with
// nothing queued for it fails the test and is answered "cancel".
#pragma once

#include <QDialog>
#include <QPrinter>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "Platform.h"

namespace vt::test {

class FakePlatform : public Platform {
 public:
  int beeps = 0;
  QStringList sounds;
  QStringList errors;
  QStringList errorDetails;   // of each error, empty when none
  QStringList questions;      // "caption|text" of each AskYesNoCancel
  QStringList confirmations;  // "caption|text" of each Confirm
  std::deque<bool> confirmAnswers;
  // Each ChoosePrinter takes the next answer; a printer chosen prints to printPdf.
  std::deque<bool> printAnswers;
  QString printPdf;
  int printDialogs = 0;
  std::vector<FileDialogSetup> openDialogs;
  std::vector<FileDialogSetup> saveDialogs;
  int modalsShown = 0;
  CivilTime now{2026, 12, 22, 12, 0, 0};
  CoreUse cores{4, 4, 0};  // an idle machine of four cores

  std::deque<std::function<int(QDialog&)>> modals;
  std::deque<std::optional<QString>> openAnswers;
  std::deque<std::optional<QString>> saveAnswers;
  std::deque<Answer> answers;
  QStringList diskQuestions;  // "caption|text" of each AskChangedOnDisk
  std::deque<DiskChoice> diskAnswers;

  // Queues an answer for the next modal dialog, which must be of type D.
  template <class D>
  void OnModal(std::function<int(D&)> answer) {
    modals.push_back([answer](QDialog& dialog) {
      auto* typed = dynamic_cast<D*>(&dialog);
      if (!typed) {
        ADD_FAILURE() << "a modal dialog of another type was shown";
        return int(QDialog::Rejected);
      }
      return answer(*typed);
    });
  }

  void Beep() override { ++beeps; }
  void PlaySound(const QString& name) override { sounds << name; }
  void ShowError(QWidget*, const QString& message, const QString& details) override {
    errors << message;
    errorDetails << details;
  }

  Answer AskYesNoCancel(QWidget*, const QString& caption, const QString& text) override {
    questions << caption + "|" + text;
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected question: " << text.toStdString();
      return Answer::Cancel;
    }
    return Pop(answers);
  }

  bool Confirm(QWidget*, const QString& caption, const QString& text) override {
    confirmations << caption + "|" + text;
    if (confirmAnswers.empty()) {
      ADD_FAILURE() << "unexpected confirmation: " << text.toStdString();
      return false;
    }
    return Pop(confirmAnswers);
  }

  DiskChoice AskChangedOnDisk(QWidget*, const QString& caption, const QString& text) override {
    diskQuestions << caption + "|" + text;
    if (diskAnswers.empty()) {
      ADD_FAILURE() << "unexpected question: " << text.toStdString();
      return DiskChoice::Cancel;
    }
    return Pop(diskAnswers);
  }

  bool ChoosePrinter(QWidget*, QPrinter& printer) override {
    ++printDialogs;
    if (printAnswers.empty()) {
      ADD_FAILURE() << "unexpected print dialog";
      return false;
    }
    if (!Pop(printAnswers)) return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printPdf);
    return true;
  }

  std::optional<QString> OpenFileName(QWidget*, const FileDialogSetup& dialogSetup) override {
    openDialogs.push_back(dialogSetup);
    if (openAnswers.empty()) {
      ADD_FAILURE() << "unexpected open dialog: " << dialogSetup.title.toStdString();
      return std::nullopt;
    }
    return Pop(openAnswers);
  }

  std::optional<QString> SaveFileName(QWidget*, const FileDialogSetup& dialogSetup) override {
    saveDialogs.push_back(dialogSetup);
    if (saveAnswers.empty()) {
      ADD_FAILURE() << "unexpected save dialog: " << dialogSetup.title.toStdString();
      return std::nullopt;
    }
    return Pop(saveAnswers);
  }

  CivilTime Now() override { return now; }
  CoreUse Cores() override { return cores; }

  int ShowModal(QDialog& dialog) override {
    ++modalsShown;
    if (modals.empty()) {
      ADD_FAILURE() << "unexpected modal dialog: " << dialog.windowTitle().toStdString();
      return QDialog::Rejected;
    }
    // Shown, as a real modal dialog is, so default buttons and focus behave as for the user.
    dialog.show();
    const int result = Pop(modals)(dialog);
    dialog.hide();
    return result;
  }

 private:
  template <class T>
  static T Pop(std::deque<T>& queue) {
    T front = std::move(queue.front());
    queue.pop_front();
    return front;
  }
};

}  // namespace vt::test
