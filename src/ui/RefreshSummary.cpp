/*
 * Builds one translated status sentence from a Refresh's counts, adding the parts on files, skip
 * reason and zone only where they apply.
 */
#include "RefreshSummary.h"

#include <QCoreApplication>

namespace vt {
namespace {

// The reason most of the Refresh's skipped lines were skipped for, over all its files.
LineFault CommonestSkip(const RefreshOutcome& r) {
  SkipTally all;
  // Counts are summed before choosing: with 3 A and 2 B in one file and 4 B in another, B wins by
  // 6 to 3.
  for (const FileSkips& file : r.files)
    for (size_t f = 0; f < kLineFaults; ++f) all.count[f] += file.tally.count[f];
  return all.Commonest();
}

}  // namespace

QString RefreshSummary(const RefreshOutcome& r, const std::string& zone) {
  // Translations are looked up under this context; texts filed under another are not found.
  auto tr = [](const char* text) { return QCoreApplication::translate("TfrmVTMain", text); };
  QString files;
  if (r.filesMatched > 1) {
    files = tr("%1 files read, %2 unchanged; ").arg(r.filesRead).arg(r.filesUnchanged);
  }
  QString summary = files + tr("%1 lines read, %2 new, %3 skipped")
                                .arg(r.lines.read)
                                .arg(r.lines.added)
                                .arg(r.lines.skipped);
  const LineFault commonest = CommonestSkip(r);
  if (r.lines.skipped > 0 && commonest != LineFault::None)
    summary += tr(" (mostly %1)").arg(QString::fromUtf8(FaultText(commonest)));
  if (r.lines.unzoned > 0) {
    summary += tr("; lines without a zone: %1, taken as %2 time")
                   .arg(r.lines.unzoned)
                   .arg(QString::fromStdString(zone));
  }
  return summary;
}

}  // namespace vt
