// The main window's ways out for the series shown: the clipboard, CSV files and pictures; and the
// HTML report of every view. Files are written through QSaveFile, so a failed export leaves an
// older file of the name untouched.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>

#include "Error.h"
#include "Graph.h"
#include "Platform.h"
#include "Report.h"
#include "ReportHtml.h"
#include "SeriesText.h"
#include "VTMain.h"

namespace vt {
namespace {

// The largest picture side exported whole; a longer chart or list exports the part in sight.
constexpr int kLargestPicture = 16384;

// The file takes its final name only in commit(), so that comes last. A write error returns -1 and
// a short write returns fewer bytes; the comparison catches both, and the uncommitted data is
// dropped when the exception leaves.
void WriteWhole(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    throw Error("Cannot write " + QFile::encodeName(path).toStdString() + ": " +
                file.errorString().toStdString());
  }
}

}  // namespace

// With no view selected or no buckets in the series it only beeps, and the clipboard keeps what it
// had.
void TfrmVTMain::CopyClick() {
  if (SelectedView() < 0 || view_->GetSeries().Buckets() == 0) {
    platform_.Beep();
    return;
  }
  const bool breakdown = BreaksDown(project_, project_.Views[SelectedView()]);
  QApplication::clipboard()->setText(
      QString::fromStdString(SeriesTable(view_->GetSeries(), breakdown)));
}

// Only asks for the path; ExportTo does the writing. A cancelled dialog writes nothing.
void TfrmVTMain::ExportClick() {
  if (SelectedView() < 0 || view_->GetSeries().Buckets() == 0) {
    platform_.Beep();
    return;
  }
  FileDialogSetup dialogSetup;
  dialogSetup.title = tr("Export");
  dialogSetup.filter = tr("CSV table (*.csv);;PNG picture (*.png)");
  dialogSetup.defaultSuffix = "csv";
  dialogSetup.initialDir = ProjectFolder(project_);
  dialogSetup.fileName = QString::fromStdString(project_.Views[SelectedView()].Name);
  const std::optional<QString> chosen = platform_.SaveFileName(this, dialogSetup);
  if (chosen) ExportTo(*chosen);
}

void TfrmVTMain::ExportTo(const QString& path) {
  const int i = SelectedView();
  if (i < 0) throw Error("No view is shown to export");
  // The file's suffix alone decides the format, not the filter picked in the dialog: "week.PNG"
  // becomes a picture, while "week.txt" or a name without a suffix becomes CSV.
  if (QFileInfo(path).suffix().compare("png", Qt::CaseInsensitive) == 0) {
    // Both sides must be within the limit: 16384 by 900 is exported whole, 20000 by 900 only as
    // the part in sight.
    const bool whole = view_->width() <= kLargestPicture && view_->height() <= kLargestPicture;
    const QImage picture =
        view_->Picture(whole ? view_->rect() : view_->AreaInSight(), view_->devicePixelRatioF());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The picture is encoded in memory first, so a null picture or a failed encoding throws before
    // the target file is opened.
    buffer.open(QIODevice::WriteOnly);
    if (picture.isNull() || !picture.save(&buffer, "PNG")) {
      throw Error("Cannot draw the picture for " + QFile::encodeName(path).toStdString());
    }
    WriteWhole(path, bytes);
    return;
  }
  const std::string csv =
      CsvHeader(false, project_.TimeZone) + CsvLines(project_.Views[i].Name, view_->GetSeries());
  WriteWhole(path, QByteArray::fromStdString(csv));
}

void TfrmVTMain::HtmlReportClick() {
  if (project_.ViewCount == 0) {
    Refuse(tr("The project has no views to report"));
    return;
  }
  FileDialogSetup dialogSetup;
  dialogSetup.title = tr("HTML report");
  dialogSetup.filter = tr("HTML page (*.html *.htm)");
  dialogSetup.defaultSuffix = "html";
  const QFileInfo project(QString::fromStdString(project_.ProjectFileName));
  // completeBaseName() removes only the last suffix, so a project "week.2.vtq" suggests "week.2".
  dialogSetup.fileName =
      project_.ProjectFileName.empty() ? tr("report") : project.completeBaseName();
  const std::optional<QString> chosen = platform_.SaveFileName(this, dialogSetup);
  if (chosen) HtmlReportTo(*chosen);
}

// The report is built from project_ and not from the series on show, so no view needs to be
// selected. The page is complete in memory before WriteWhole opens the file.
void TfrmVTMain::HtmlReportTo(const QString& path) {
  const std::string html = ReportHtml(BuildReport(project_, Now()));
  WriteWhole(path, QByteArray::fromStdString(html));
}

}  // namespace vt
