// Tests of the series leaving the program: Edit > Copy's clipboard lines, File > Export > Series
// as CSV (names with commas and quotes) and as a picture, the HTML report of every view, and the
// refusals and errors of each.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>

#include "AppFixture.h"
#include "Graph.h"

namespace vt {
namespace {

// Loads a small log into the main window, shows a view of it, triggers the export commands and
// compares the clipboard text or the written file with exact expected contents. Save dialogs are
// answered from the platform's queue, which must be filled before the action runs. ShowDays has to
// come first in tests that need a shown series; the tests of empty windows leave it out and expect
// a beep.
class ExportTest : public test::AppTest {
 protected:
  // Three days with visits on the last two, shown in the view of the given name.
  void ShowDays(const std::string& name) {
    window_.project().LogFileName = WriteLog({LogLine("10.0.0.1", "22/Dec/2026:10:00:00"),
                                              LogLine("10.0.0.2", "21/Dec/2026:23:00:00"),
                                              LogLine("10.0.0.3", "22/Dec/2026:11:00:00")});
    // The log must be read completely before the view is shown, or its counts could be partial.
    // The days then hold 0, 1 and 2 visits.
    RefreshAndWait();
    AddViews({MakeView(name, Days, Days, 2, 0)});
    ClickLine(0);
  }

  static std::string Read(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives this text, so a failed comparison tells it apart from an
    // empty file. Reading without text mode keeps the \r\n endings for the CSV check.
    if (!file.open(QIODevice::ReadOnly)) return "(missing)";
    return file.readAll().toStdString();
  }
};

TEST_F(ExportTest, CopyPutsThePeriodLinesOnTheClipboard) {
  ShowDays("Days");
  window_.copyAction()->trigger();
  // Each line is the period's start, a tab and the count. The day without visits is listed with 0,
  // not skipped.
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
            "2026-12-20 00:00:00\t0\n2026-12-21 00:00:00\t1\n2026-12-22 00:00:00\t2\n");
  EXPECT_EQ(window_.copyAction()->shortcut(), QKeySequence(QKeySequence::Copy));
}

TEST_F(ExportTest, CsvQuotesTheViewNameAndHasAHeader) {
  // A comma or a quote in the name puts the field in quotes, and inner quotes are doubled, so
  // "best" becomes ""best"" inside the quoted field. A plain name stays bare.
  struct Case {
    const char* name;
    const char* field;
  } cases[] = {
      {"Days", "Days"},
      {"Days, recent", "\"Days, recent\""},
      {"The \"best\" days", "\"The \"\"best\"\" days\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window_.project().ViewCount = 0;
    ShowDays(c.name);
    const QString path = dir_.filePath("days.csv");
    platform_.saveAnswers.push_back(path);
    window_.exportAction()->trigger();
    ASSERT_EQ(platform_.saveDialogs.size(), 1u);
    EXPECT_TRUE(platform_.saveDialogs.back().filter.contains("*.png"));
    // Cleared so that the check for exactly one dialog holds in the next round too.
    platform_.saveDialogs.clear();
    const std::string f = c.field;
    EXPECT_EQ(Read(path), "view,period,row,count\r\n" + f + ",2026-12-20 00:00:00,Visits,0\r\n" +
                              f + ",2026-12-21 00:00:00,Visits,1\r\n" + f +
                              ",2026-12-22 00:00:00,Visits,2\r\n");
    EXPECT_TRUE(platform_.errors.empty());
  }
}

TEST_F(ExportTest, PngHoldsTheChartAsDrawn) {
  ShowDays("Days");
  // The ticks are run by hand, so the chart moves on without waiting for real time to pass.
  for (int tick = 0; tick < 20; ++tick) window_.AnimateTimer();
  const QString path = dir_.filePath("chart.png");
  // The path is passed directly, so no save answer is queued.
  window_.ExportTo(path);
  const QImage saved(path);
  ASSERT_FALSE(saved.isNull());
  // The picture has device pixels: with a ratio of 2, a graph of 400 by 300 would be saved as 800
  // by 600.
  EXPECT_EQ(saved.size(), window_.graph()->size() * window_.graph()->devicePixelRatioF());
  // The comparison needs both images in one pixel format, and a PNG may load in another.
  EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32),
            window_.graph()->Picture(window_.graph()->rect(), 1));
}

TEST_F(ExportTest, NothingShownOnlyBeepsAndAFailedWriteIsShown) {
  window_.copyAction()->trigger();
  window_.exportAction()->trigger();
  // One beep for each command, and the export stops before it asks for a file name.
  EXPECT_EQ(platform_.beeps, 2);
  EXPECT_TRUE(platform_.saveDialogs.empty());

  ShowDays("Days");
  const QString missing = dir_.filePath("no/such/folder/days.csv");
  platform_.saveAnswers.push_back(missing);
  window_.exportAction()->trigger();
  ASSERT_EQ(platform_.errors.size(), 1);
  EXPECT_TRUE(platform_.errors[0].contains("no/such/folder/days.csv"));
}

// The report holds every view, not only the one shown, counted at the platform's now.
TEST_F(ExportTest, HtmlReportHoldsEveryViewAndAFailedWriteIsShown) {
  ShowDays("Days <shown>");
  // This view is added but not clicked, so its heading proves that the report goes beyond the view
  // on display. Both names also hold characters that HTML needs escaped.
  AddViews({MakeView("Hours & more", Hours, Days, 2, 0)});
  const QString path = dir_.filePath("report.html");
  platform_.saveAnswers.push_back(path);
  window_.htmlReportAction()->trigger();
  ASSERT_EQ(platform_.saveDialogs.size(), 1u);
  EXPECT_TRUE(platform_.saveDialogs.back().filter.contains("*.html"));
  EXPECT_EQ(platform_.saveDialogs.back().fileName, "report");
  const std::string html = Read(path);
  EXPECT_NE(html.find("<h2>Days &lt;shown&gt;</h2>"), std::string::npos);
  EXPECT_NE(html.find("<h2>Hours &amp; more</h2>"), std::string::npos);
  EXPECT_NE(html.find("data-periods=\"3\""), std::string::npos);
  // The second view covers the same three days by the hour: 3 * 24 = 72 periods.
  EXPECT_NE(html.find("data-periods=\"72\""), std::string::npos);
  EXPECT_TRUE(platform_.errors.empty());

  platform_.saveAnswers.push_back(dir_.filePath("no/such/folder/report.html"));
  window_.htmlReportAction()->trigger();
  ASSERT_EQ(platform_.errors.size(), 1);
  EXPECT_TRUE(platform_.errors[0].contains("no/such/folder/report.html"));
}

TEST_F(ExportTest, HtmlReportOfNoViewsOnlyBeeps) {
  // With no view to report, the command ends before the save dialog and no file name is asked for.
  window_.htmlReportAction()->trigger();
  EXPECT_EQ(platform_.beeps, 1);
  EXPECT_TRUE(platform_.saveDialogs.empty());
}

}  // namespace
}  // namespace vt
