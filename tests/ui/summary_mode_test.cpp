// The summary display mode of the main window: reached by the mode key and the View menu, filled
// from the selected view's span and recomputed with the data, and its rows made into views.
#include <QAction>
#include <QLabel>
#include <QScrollArea>
#include <QTableWidget>
#include <QTest>

#include "AppFixture.h"
#include "Breakdown.h"
#include "Graph.h"
#include "ModeBtn.h"
#include "SeriesOf.h"
#include "Summary.h"
#include "SummaryView.h"

namespace vt {
namespace {

class SummaryModeTest : public test::AppTest {
 protected:
  // Visits of three hosts on 21 and 22 Dec 2026: 8.8.8.8 three times, 1.1.1.1 twice, a name once;
  // one of them asks for a missing page.
  std::vector<std::string> Lines() {
    return {Line("8.8.8.8", "21/Dec/2026:09:00:00", "/", 200),
            Line("8.8.8.8", "21/Dec/2026:15:00:00", "/a", 200),
            Line("8.8.8.8", "22/Dec/2026:09:00:00", "/gone", 404),
            Line("1.1.1.1", "21/Dec/2026:10:00:00", "/", 200),
            Line("1.1.1.1", "22/Dec/2026:10:00:00", "/a", 200),
            Line("www.example.com", "22/Dec/2026:11:00:00", "/", 200)};
  }
  static std::string Line(const std::string& host, const std::string& date, const char* path,
                          int status) {
    return host + " - - [" + date + " +0000] \"GET " + path + " HTTP/1.1\" " +
           std::to_string(status) + " 512 \"-\" \"Mozilla/5.0 (X11; Linux x86_64; rv:121.0) " +
           "Gecko/20100101 Firefox/121.0\"";
  }

  void LoadAndShow(const std::vector<std::string>& lines) {
    window_.project().LogFileName = WriteLog(lines);
    RefreshAndWait();
    AddViews({MakeView("Two days", Days, Days, 1, 0)});
    ClickLine(0);
  }

  TSummaryView* Summary() { return window_.summaryView(); }
  QTableWidget* Table(const char* word) {
    const SpanSummary& s = Summary()->Summary();
    for (size_t i = 0; i < s.tables.size(); ++i) {
      if (s.tables[i].word == word) return Summary()->table(static_cast<int>(i));
    }
    return nullptr;
  }
  // The desktop's order: a click, then the second press as a double click, then its release.
  static void DoubleClickCell(QTableWidget* t, int row) {
    const QPoint at = t->visualItemRect(t->item(row, 0)).center();
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(t->viewport(), Qt::LeftButton, {}, at);
  }
  static QString Cell(QTableWidget* t, int row, int column) {
    return t->item(row, column) ? t->item(row, column)->text() : QString();
  }
};

TEST_F(SummaryModeTest, ModeKeyGoesThroughChartListAndSummary) {
  struct Step {
    int glyph, graphMode;
    bool summary;
  } steps[] = {{2, 1, false}, {3, 1, true}, {1, 0, false}};
  for (const Step& s : steps) {
    window_.GraphTextClick();
    EXPECT_EQ(window_.graphText()->CurrentGlyph(), s.glyph);
    EXPECT_EQ(window_.summaryView()->isVisible(), s.summary);
    EXPECT_EQ(window_.scrollBox()->isVisible(), !s.summary);
    if (!s.summary) {
      EXPECT_EQ(window_.graph()->Mode(), s.graphMode);
    }
  }
  window_.summaryAction()->trigger();
  EXPECT_EQ(window_.graphText()->CurrentGlyph(), 3);
  EXPECT_TRUE(window_.summaryView()->isVisible());
  EXPECT_EQ(Summary()->totals()->text(), "Select a view to see the summary of its span");
  window_.summaryAction()->trigger();  // already there: stays
  EXPECT_EQ(window_.graphText()->CurrentGlyph(), 3);
}

TEST_F(SummaryModeTest, ShowsTheSelectedViewsSpanAndFollowsTheData) {
  std::vector<std::string> lines = Lines();
  LoadAndShow(lines);
  window_.SummaryClick();
  EXPECT_TRUE(Summary()->totals()->text().startsWith("6 visits, 3 visitors, 6 hits"))
      << Summary()->totals()->text().toStdString();
  QTableWidget* hosts = Table("hosts");
  ASSERT_NE(hosts, nullptr);
  ASSERT_EQ(hosts->rowCount(), 3);
  EXPECT_EQ(Cell(hosts, 0, 0), "8.8.8.8");
  EXPECT_EQ(Cell(hosts, 0, 1), "3");
  EXPECT_EQ(Cell(hosts, 0, 2), "50.0%");
  QTableWidget* missing = Table(kMissingWord);
  ASSERT_EQ(missing->rowCount(), 1);
  EXPECT_EQ(Cell(missing, 0, 0), "/gone");
  QTableWidget* browsers = Table("browsers");
  ASSERT_EQ(browsers->rowCount(), 1);
  EXPECT_EQ(Cell(browsers, 0, 0), "Firefox");

  // A span moved one day back leaves the 22nd out.
  window_.LeftClick();
  EXPECT_TRUE(Summary()->totals()->text().startsWith("3 visits"))
      << Summary()->totals()->text().toStdString();
  window_.RightClick();
  // More lines read: the summary counts them at once.
  lines.push_back(Line("9.9.9.9", "22/Dec/2026:11:30:00", "/", 200));
  WriteLog(lines);
  RefreshAndWait();
  EXPECT_TRUE(Summary()->totals()->text().startsWith("7 visits"))
      << Summary()->totals()->text().toStdString();
  EXPECT_EQ(Table("hosts")->rowCount(), 4);
}

TEST_F(SummaryModeTest, DoubleClickOnARowMakesItsView) {
  LoadAndShow(Lines());
  window_.SummaryClick();
  QTableWidget* hosts = Table("hosts");
  ASSERT_NE(hosts, nullptr);
  ASSERT_GT(hosts->rowCount(), 1);
  DoubleClickCell(hosts, 1);  // 1.1.1.1, twice

  Project& p = window_.project();
  ASSERT_EQ(p.ViewCount, 2);
  const AViews& made = p.Views[1];
  EXPECT_EQ(made.Name, "Hosts: 1.1.1.1");
  EXPECT_TRUE(made.UseCat);
  ASSERT_GE(made.Category, 0);
  EXPECT_EQ(p.Cats[made.Category].Base, DomainBase);
  EXPECT_EQ(window_.viewList()->currentRow(), 1);
  EXPECT_EQ(window_.graphText()->CurrentGlyph(), 1);  // shown as a chart
  EXPECT_FALSE(Summary()->isVisible());
  const Series& shown = window_.graph()->GetSeries();
  ASSERT_EQ(shown.Rows(), 1);
  EXPECT_EQ(shown.Caption(0), "1.1.1.1");
  EXPECT_EQ(shown.Total(0), 2);
  EXPECT_TRUE(window_.isWindowModified());

  // The same row again: another view, the category reused.
  const int32_t cats = p.CatCount;
  ClickLine(0);
  window_.SummaryClick();
  hosts = Table("hosts");
  DoubleClickCell(hosts, 1);
  EXPECT_EQ(p.ViewCount, 3);
  EXPECT_EQ(p.CatCount, cats);
}

}  // namespace
}  // namespace vt
