// Pictures of the main window and of every dialog tab for looking at the layout by eye: written
// as PNG files into the shot folder (ShotFolder.h), and only when VT_SHOT_DIR names it.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScreen>
#include <QTabWidget>
#include <QToolTip>

#include <cstdio>
#include <cstdlib>

#include "AppFixture.h"
#include "Breakdown.h"
#include "Graph.h"
#include "ModeBtn.h"
#include "Options.h"
#include "Project.h"
#include "SeriesOf.h"
#include "ShotFolder.h"
#include "Summary.h"
#include "ViewEdit.h"

namespace vt {
namespace {

class AppScreenshots : public test::AppTest {
 protected:
  void SetUp() override {
    if (!std::getenv("VT_SHOT_DIR"))
      GTEST_SKIP() << "set VT_SHOT_DIR to a folder to write the pictures";
    dir_ = test::ShotFolder();
  }

  void Save(QWidget& widget, const char* name) {
    QApplication::processEvents();  // lays out the status bar as the running program would
    ASSERT_TRUE(widget.grab().save(dir_ + "/" + name + ".png"));
  }

  // A week of visits with a few an hour, more by day than by night.
  std::string WeekLog() {
    std::vector<std::string> lines;
    for (int day = 16; day <= 22; ++day) {
      for (int hour = 0; hour < 24; ++hour) {
        const int visits = (hour >= 8 && hour < 20 ? 4 : 1) + (day * 7 + hour) % 3;
        for (int v = 0; v < visits; ++v) {
          char date[32];
          std::snprintf(date, sizeof date, "%02d/Dec/2026:%02d:%02d:00", day, hour, v * 7);
          lines.push_back(LogLine("10.1." + std::to_string(hour) + "." + std::to_string(v), date));
        }
      }
    }
    return WriteLog(lines);
  }

  // Reads the shared log into the window's project; false when this machine has none.
  bool ReadSharedLog() {
    const std::string log = std::string(VANTREL_SHARED_DATA) + "/apache_logs";
    if (!QFile::exists(QString::fromStdString(log))) return false;
    window_.project().LogFileName = log;
    RefreshAndWait();
    return true;
  }

  // A view of 17 to 20 May 2015 by days, broken down by the category.
  static AViews MayByCategory(int32_t category) {
    AViews view = AbsoluteView("May 2015 by agent", Days, Compose(2015, 5, 17, 0, 0, 0),
                               Compose(2015, 5, 20, 0, 0, 0));
    view.UseCat = true;
    view.Category = category;
    return view;
  }

  QString dir_;
};

TEST_F(AppScreenshots, MainWindowAndDialogs) {
  window_.project().LogFileName = WeekLog();
  RefreshAndWait();
  AddViews({MakeView("Last 7 days", Days, Days, 6, 0), MakeView("Today by hour", Hours, Days, 0, 0),
            MakeView("Last 12 weeks", Weeks, Weeks, 11, 0)});
  ClickLine(0);
  for (int tick = 0; tick < 20; ++tick) window_.AnimateTimer();
  Save(window_, "main-chart");
  ClickLine(1);
  for (int tick = 0; tick < 20; ++tick) window_.AnimateTimer();
  Save(window_, "main-hours");
  window_.GraphTextClick();
  ClickLine(0);
  window_.AnimateTimer();
  Save(window_, "main-list");

  window_.project().CatCount = 2;
  window_.project().Cats[0].Name = "Domains";
  window_.project().Cats[1].Name = "Search engines";
  TfrmViewEdit editor(window_.project(), platform_, &window_);
  editor.LoadView(window_.project().Views[0]);
  editor.show();
  const char* tabs[] = {"viewedit-display", "viewedit-time", "viewedit-category"};
  for (int i = 0; i < 3; ++i) {
    editor.pageControl()->setCurrentIndex(i);
    Save(editor, tabs[i]);
  }
  TfrmOptions options(platform_, &window_);
  options.logFile()->setText("/var/log/apache2/access.log");
  options.SetMoreLogTexts({"/var/log/apache2/access.log.*", "/srv/old-site/logs/*.gz"});
  options.show();
  Save(options, "options-logfile");
  options.optionPages()->setCurrentIndex(1);
  Save(options, "options-domain");
  options.optionPages()->setCurrentIndex(2);
  Save(options, "options-loading");
}

// A dark desktop palette, as a dark theme gives it.
QPalette DarkPalette() {
  QPalette p;
  p.setColor(QPalette::Window, QColor(45, 45, 50));
  p.setColor(QPalette::WindowText, QColor(225, 225, 225));
  p.setColor(QPalette::Base, QColor(30, 30, 34));
  p.setColor(QPalette::AlternateBase, QColor(40, 40, 45));
  p.setColor(QPalette::Text, QColor(230, 230, 230));
  p.setColor(QPalette::Button, QColor(55, 55, 60));
  p.setColor(QPalette::ButtonText, QColor(225, 225, 225));
  p.setColor(QPalette::Highlight, QColor(42, 130, 218));
  p.setColor(QPalette::HighlightedText, Qt::white);
  return p;
}

// The chart and the list of a long view, and the window on a dark palette.
// The summary of the shared log's four days, on the light and the dark palette.
TEST_F(AppScreenshots, SummaryLightAndDark) {
  if (!ReadSharedLog()) GTEST_SKIP() << "the shared log is not here";
  AViews view =
      AbsoluteView("May 2015", Days, Compose(2015, 5, 17, 0, 0, 0), Compose(2015, 5, 20, 0, 0, 0));
  AddViews({view});
  window_.resize(1020, 860);
  ClickLine(0);
  window_.SummaryClick();
  Save(window_, "main-summary");
  const QPalette light = QApplication::palette();
  QApplication::setPalette(DarkPalette());
  Save(window_, "main-summary-dark");
  QApplication::setPalette(light);
}

TEST_F(AppScreenshots, LongViewAndDarkPalette) {
  window_.project().LogFileName = WeekLog();
  RefreshAndWait();
  AddViews(
      {MakeView("Last 7 days", Days, Days, 6, 0), MakeView("60 days by hour", Hours, Days, 60, 0)});
  ClickLine(1);
  for (int tick = 0; tick < 20; ++tick) window_.AnimateTimer();
  Save(window_, "main-long");
  const QPalette light = QApplication::palette();
  QApplication::setPalette(DarkPalette());
  ClickLine(0);
  for (int tick = 0; tick < 20; ++tick) window_.AnimateTimer();
  Save(window_, "main-chart-dark");
  window_.GraphTextClick();
  ClickLine(0);
  window_.AnimateTimer();
  Save(window_, "main-list-dark");
  QApplication::setPalette(light);
  QApplication::processEvents();
}

// The demo project as the program opens it (VT_DEMO_PROJECT names its file), with the clock of
// the fake set to the moment of the log's last line.
TEST_F(AppScreenshots, DemoProject) {
  const char* demo = std::getenv("VT_DEMO_PROJECT");
  if (!demo) GTEST_SKIP() << "set VT_DEMO_PROJECT to the demo's project file";
  const QDateTime now = QDateTime::currentDateTime();
  platform_.now = {now.date().year(), now.date().month(),  now.date().day(),
                   now.time().hour(), now.time().minute(), now.time().second()};
  window_.OpenProjectFile(demo);
  // As `vantrel --view "Last 7 days"` opens it: read already, its first view shown.
  window_.ChooseView(0);
  for (int tick = 0; tick < 20; ++tick) window_.AnimateTimer();
  Save(window_, "demo-opened");
  RefreshAndWait();
  for (int row = 0; row < 3; ++row) {
    ClickLine(row);
    for (int tick = 0; tick < 20; ++tick) window_.AnimateTimer();
    Save(window_, ("demo-view" + std::to_string(row)).c_str());
  }
}

}  // namespace
}  // namespace vt

namespace vt {
namespace {

// Four days of the shared log by dates, the editor's Absolute fields, and the window at its
// smallest size.
TEST_F(AppScreenshots, DatesViewOfTheSharedLog) {
  if (!ReadSharedLog()) GTEST_SKIP() << "no shared log";
  AddViews(
      {AbsoluteView("May 2015", Days, Compose(2015, 5, 17, 0, 0, 0), Compose(2015, 5, 20, 0, 0, 0)),
       MakeView(std::string(300, 'L') + " long name", Days, Days, 6, 0)});
  ClickLine(0);
  for (int tick = 0; tick < 20; ++tick) window_.AnimateTimer();
  Save(window_, "main-dates");
  TfrmViewEdit editor(window_.project(), platform_, &window_);
  editor.LoadView(window_.project().Views[0]);
  editor.show();
  editor.pageControl()->setCurrentIndex(1);
  Save(editor, "viewedit-dates");
  window_.resize(window_.minimumSizeHint());
  Save(window_, "main-smallest");
}

}  // namespace
}  // namespace vt

namespace vt {
namespace {

// Four days of the shared log broken down by agent, with robots left out of a second view's
// counts: the stacked chart with its legend, and the list with its total column.
TEST_F(AppScreenshots, BreakdownOfTheSharedLog) {
  if (!ReadSharedLog()) GTEST_SKIP() << "no shared log";
  Project& p = window_.project();
  ACats agents;
  agents.Name = "Agents";
  agents.Base = AgentBase;
  agents.Others = GroupOthers;
  int32_t index = 0;
  for (const char* text : {"Googlebot", "Firefox", "Chrome", "Feed readers"}) {
    auto* e = new AEles(text, index++);
    if (std::string(text) == "Feed readers") e->Where = "feed";
    agents.Elements.Insert(e);
  }
  AddCategory(p, agents);
  AddViews({MayByCategory(0)});
  ClickLine(0);
  for (int tick = 0; tick < 20; ++tick) window_.AnimateTimer();
  Save(window_, "main-breakdown");
  window_.GraphTextClick();
  ClickLine(0);
  window_.AnimateTimer();
  Save(window_, "main-breakdown-list");
}

}  // namespace
}  // namespace vt

namespace vt {
namespace {

// The shared log as a user reads it: agents' whole texts as a breakdown's captions, hours over
// several days, a large newest bar among narrow ones, the focus on a button and the buttons
// while a Refresh runs; each on the light and the dark palette.
TEST_F(AppScreenshots, ReadsWellOnRealData) {
  if (!ReadSharedLog()) GTEST_SKIP() << "no shared log";
  Project& p = window_.project();
  ACats agents;
  agents.Name = "Agents";
  agents.Base = AgentBase;
  agents.Others = SeparateOthers;
  AddCategory(p, agents);
  AViews byAgent = MayByCategory(0);
  byAgent.WhichEles = TopRows;
  byAgent.HowMany = 6;
  AddViews({byAgent, AbsoluteView("Four days by hour", Hours, Compose(2015, 5, 17, 0, 0, 0),
                                  Compose(2015, 5, 20, 23, 0, 0))});
  const QPalette light = QApplication::palette();
  for (const char* look : {"light", "dark"}) {
    if (std::string(look) == "dark") QApplication::setPalette(DarkPalette());
    const std::string suffix = std::string("-") + look;
    ClickLine(0);
    for (int tick = 0; tick < 20; ++tick) window_.AnimateTimer();
    Save(window_, ("legend-agents" + suffix).c_str());
    TvtGraph* graph = window_.graph();
    const QString tip = graph->ToolTipAt({8, 4});
    QToolTip::showText(graph->mapToGlobal(QPoint(8, 4)),
                       WrapLines(tip, QFontMetrics(QToolTip::font()),
                                 graph->screen()->availableGeometry().width() * 9 / 10),
                       graph);
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->inherits("QTipLabel") && w->isVisible()) Save(*w, ("legend-tooltip" + suffix).c_str());
    }
    QToolTip::hideText();
    ClickLine(1);
    for (int tick = 0; tick < 20; ++tick) window_.AnimateTimer();
    Save(window_, ("hours-captions" + suffix).c_str());

    std::vector<int32_t> counts;
    for (int h = 0; h < 47; ++h) counts.push_back(300 + (h * 137) % 800);
    counts.push_back(1595);
    TvtGraph kept;
    kept.resize(610, 155);
    kept.SetSeries(test::SeriesOf(counts));
    kept.SetStep(100);
    kept.show();
    Save(kept, ("labels-kept" + suffix).c_str());

    TfrmOptions options(platform_, &window_);
    Exclusions exclusions;
    exclusions.LeaveOutRobots = true;
    exclusions.RobotAgents = {"facebookexternalhit", "Googlebot", "bingbot", "AhrefsBot"};
    exclusions.OwnDomains = {"www.example.com"};
    options.LoadExclusions(exclusions);
    options.optionPages()->setCurrentIndex(1);
    options.show();
    Save(options, ("options-domain-smallest" + suffix).c_str());
    options.resize(720, 420);
    Save(options, ("options-domain-wide" + suffix).c_str());
    options.hide();

    window_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    window_.refreshButton()->setFocus();
    Save(window_, ("focus-refresh" + suffix).c_str());
    window_.RefreshClick();
    if (window_.Loading()) Save(window_, ("refresh-running" + suffix).c_str());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window_.Loading(); }, 60000));
  }
  QApplication::setPalette(light);
  QApplication::processEvents();
}

}  // namespace
}  // namespace vt
