/*
 * Shows a span's summary as a line of totals above a grid of small tables, all inside a scroll
 * area. The constructor builds a fixed set of labels and tables once; SetSummary then only refills
 * them, passing each table through FillTable. A table's position in the grid, in the summary and
 * in the rowChosen signal is the same index. Clear reuses the same path with an empty summary.
 */
#include "SummaryView.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "FormKit.h"
#include "SeriesText.h"

namespace vt {
namespace {

constexpr int kColumns = 3;  // tables side by side
constexpr int kTableWidth = 240;

QString Amount(int64_t value, Measure measure) {
  return QString::fromStdString(AmountText(value, measure));
}

// Takes a fraction, not a percentage: 0.125 gives "12.5%".
QString Share(double share) {
  return QString::number(share * 100.0, 'f', 1) + "%";
}

QTableWidgetItem* Cell(const QString& text, Qt::Alignment align) {
  auto* item = new QTableWidgetItem(text);
  // Leaving out the editable flag keeps the cell read-only. The caller must hand the item to a
  // table, which then owns it.
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  item->setTextAlignment(align | Qt::AlignVCenter);
  return item;
}

}  // namespace

TSummaryView::TSummaryView(QWidget* parent) : QScrollArea(parent) {
  setFrameStyle(QFrame::NoFrame);
  // Lets the sheet follow the width of the area, so the tables stretch with the window and
  // scrolling starts only below their minimum sizes.
  setWidgetResizable(true);
  auto* sheet = new QWidget;
  setWidget(sheet);
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(6, 6, 6, 6);
  totals_ = new QLabel(sheet);
  totals_->setObjectName("SummaryTotals");
  totals_->setFont(FormFont(13, true));
  totals_->setWordWrap(true);
  totals_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(totals_);
  auto* grid = new QGridLayout;
  grid->setSpacing(8);
  layout->addLayout(grid, 1);
  for (int i = 0; i < kSummaryTables; ++i) {
    auto* box = new QVBoxLayout;
    auto* heading = new QLabel(sheet);
    heading->setFont(FormFont(13, true));
    auto* table = new QTableWidget(0, 3, sheet);
    table->setObjectName(QString("SummaryTable%1").arg(i));
    table->setHorizontalHeaderLabels({tr("Row"), tr("Count"), tr("Share")});
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(false);
    table->setToolTip(tr("Double-click a row to make a view of it"));
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    // Room for the header and kSummaryRows rows, with 4 pixels to spare. The row height must be
    // set before this, as it is read back here.
    table->setMinimumSize(kTableWidth,
                          table->horizontalHeader()->sizeHint().height() +
                              kSummaryRows * table->verticalHeader()->defaultSectionSize() + 4);
    // The index is captured by value because the loop variable is gone when the signal fires. The
    // column is dropped: a double-click anywhere in the row counts.
    connect(table, &QTableWidget::cellDoubleClicked, this,
            [this, i](int row, int) { emit rowChosen(i, row); });
    box->addWidget(heading);
    box->addWidget(table, 1);
    // With 3 columns, table 4 lands in row 1, column 1.
    grid->addLayout(box, i / kColumns, i % kColumns);
    headings_.push_back(heading);
    tables_.push_back(table);
  }
}

void TSummaryView::SetSummary(const SpanSummary& summary, Measure measure) {
  summary_ = summary;
  QString totals = tr("%1 visits, %2 visitors, %3 hits, %4 pages, %5")
                       .arg(summary.visits)
                       .arg(summary.visitors)
                       .arg(summary.hits)
                       .arg(summary.pages)
                       .arg(Amount(summary.bytes, Measure::Bytes));
  if (summary.robotsLeftOut > 0)
    totals += tr("; %1 robot visits left out").arg(summary.robotsLeftOut);
  totals_->setText(totals);
  for (int i = 0; i < kSummaryTables; ++i) {
    // Stands in when the summary has fewer tables than the grid, so that the spare ones are
    // emptied and do not keep old rows.
    const SummaryTable empty;
    const SummaryTable& table =
        i < static_cast<int>(summary.tables.size()) ? summary.tables[i] : empty;
    // The table for kMissingWord is worded in hits whatever measure the caller chose.
    FillTable(i, table, table.word == kMissingWord ? Measure::Hits : measure);
  }
}

void TSummaryView::Clear(const QString& note) {
  SetSummary(SpanSummary(), Measure::Visits);
  // Must follow SetSummary, which has just written a line of zero totals here.
  totals_->setText(note);
}

void TSummaryView::FillTable(int index, const SummaryTable& table, Measure measure) {
  headings_[index]->setText(QString::fromStdString(table.name));
  QTableWidget* widget = tables_[index];
  // Deletes the old items but keeps the headers and the row count, which is set afresh below.
  widget->clearContents();
  // A note takes the place of the rows, as a single line that can't be selected.
  if (!table.note.empty()) {
    widget->setRowCount(1);
    widget->setItem(0, 0, Cell(QString::fromStdString(table.note), Qt::AlignLeft));
    widget->item(0, 0)->setToolTip(QString::fromStdString(table.note));
    widget->item(0, 0)->setFlags(Qt::ItemIsEnabled);
    return;
  }
  widget->setRowCount(static_cast<int>(table.rows.size()));
  for (int r = 0; r < static_cast<int>(table.rows.size()); ++r) {
    const SummaryRow& row = table.rows[r];
    const QString caption = QString::fromStdString(row.caption);
    widget->setItem(r, 0, Cell(caption, Qt::AlignLeft));
    widget->item(r, 0)->setToolTip(caption);
    widget->setItem(r, 1, Cell(Amount(row.count, measure), Qt::AlignRight));
    widget->setItem(r, 2, Cell(Share(row.share), Qt::AlignRight));
  }
}

}  // namespace vt
