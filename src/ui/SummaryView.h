// The summary display mode: the totals of the selected view's span, then its top tables (pages,
// referrers, hosts, browsers, systems, countries, networks, status codes, missing pages) side by
// side, each row with its count by the view's measure and its share. A double click on a row
// asks for the breakdown view of that row (rowChosen). The tables keep their room; a window too
// small for them scrolls.
#pragma once

#include <QScrollArea>

#include <vector>

#include "Measures.h"
#include "Summary.h"

class QLabel;
class QTableWidget;

namespace vt {

class TSummaryView : public QScrollArea {
  Q_OBJECT
 public:
  explicit TSummaryView(QWidget* parent = nullptr);

  // Shows the summary, its counts as the measure reads (bytes as kB, MB...).
  void SetSummary(const SpanSummary& summary, Measure measure);
  // Shows no summary, the note in its place.
  void Clear(const QString& note);
  const SpanSummary& Summary() const { return summary_; }

  QLabel* totals() const { return totals_; }
  // The table of the summary's table `index` (in SpanSummary::tables order).
  QTableWidget* table(int index) const { return tables_.at(index); }
  int Tables() const { return static_cast<int>(tables_.size()); }

 signals:
  // The row `row` of table `table` was double-clicked.
  void rowChosen(int table, int row);

 private:
  void FillTable(int index, const SummaryTable& table, Measure measure);

  SpanSummary summary_;
  QLabel* totals_ = nullptr;
  std::vector<QLabel*> headings_;
  std::vector<QTableWidget*> tables_;
};

}  // namespace vt
