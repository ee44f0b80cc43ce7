#include "Options.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "FormKit.h"
#include "Platform.h"

namespace vt {

TfrmOptions::TfrmOptions(Platform& platform, QWidget* parent)
    : QDialog(parent), platform_(platform) {
  setWindowTitle("frmOptions");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
  setFixedSize(417, 271);
  setFont(FormFont(11));

  optionPages_ = new QTabWidget(this);
  optionPages_->setGeometry(0, 0, 417, 233);
  optionPages_->setFont(FormFont(13));
  logFilePage_ = new QWidget;
  domainPage_ = new QWidget;
  optionPages_->addTab(logFilePage_, tr("Log File"));
  optionPages_->addTab(domainPage_, tr("Domain"));
  optionPages_->setCurrentWidget(logFilePage_);

  label1_ = MakeHeading(logFilePage_, {8, 136, 57, 19}, tr("Log File"), FormFont(16));
  logFile_ = new QLineEdit(logFilePage_);
  logFile_->setGeometry(72, 136, 249, 23);
  button1_ = new QPushButton(tr("&Browse..."), logFilePage_);
  button1_->setGeometry(328, 136, 75, 25);
  button1_->setFont(FormFont(13));
  button1_->setAutoDefault(false);

  ok_ = new QPushButton(tr("&OK"), this);
  ok_->setGeometry(240, 240, 81, 25);
  ok_->setDefault(true);
  cancel_ = new QPushButton(tr("&Cancel"), this);
  cancel_->setGeometry(328, 240, 81, 25);
  cancel_->setAutoDefault(false);

  connect(button1_, &QPushButton::clicked, this, &TfrmOptions::Button1Click);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  logFile_->setFocus();
}

void TfrmOptions::Button1Click() {
  FileDialogSpec dialogSpec;
  dialogSpec.title = tr("Select Log File");
  dialogSpec.fileName = lastChosen_;
  const QFileInfo current(logFile_->text());
  if (!logFile_->text().isEmpty() && current.dir().exists()) {
    dialogSpec.initialDir = current.absolutePath();
  }
  const std::optional<QString> chosen = platform_.OpenFileName(this, dialogSpec);
  if (!chosen) return;
  lastChosen_ = QFileInfo(*chosen).absoluteFilePath();
  logFile_->setText(lastChosen_);
}

}  // namespace vt
