// TfrmOptions: the modal options dialog, on which the user sets the path of the access log that
// Refresh reads. "Log File" holds the path and a Browse button; "Domain" is empty. The dialog
// keeps the path only in its edit: the main window puts the current path in before showing it and
// takes the text back after OK.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace vt {

class Platform;

class TfrmOptions : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmOptions(Platform& platform, QWidget* parent = nullptr);

  QTabWidget* optionPages() const { return optionPages_; }
  QWidget* logFilePage() const { return logFilePage_; }
  QWidget* domainPage() const { return domainPage_; }
  QLabel* label1() const { return label1_; }
  QLineEdit* logFile() const { return logFile_; }
  QPushButton* button1() const { return button1_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }

 public slots:
  // Browses for the log file ("Select Log File"); a confirmed file's full name goes into LogFile,
  // a cancel keeps its text.
  void Button1Click();

 private:
  Platform& platform_;
  QString lastChosen_;

  QTabWidget* optionPages_ = nullptr;
  QWidget* logFilePage_ = nullptr;
  QWidget* domainPage_ = nullptr;
  QLabel* label1_ = nullptr;
  QLineEdit* logFile_ = nullptr;
  QPushButton* button1_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace vt
