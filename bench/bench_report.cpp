// The report of 10 views over the 1M-line log, in process:
//
//   bench_report LOG1M [OUT.html]
//
// Times building the report's value (every view's series and breakdown), writing it as HTML and
// as JSON, each the median of its rounds, and prints the HTML's size; writes the HTML to OUT.html
// when given, to look at. Targets: the whole HTML report under 1 s and under 2 MB.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "AbsoluteSpan.h"
#include "Breakdown.h"
#include "Project.h"
#include "Report.h"
#include "ReportHtml.h"
#include "ReportJson.h"

namespace {

using Clock = std::chrono::steady_clock;
// An odd count gives Median a true middle round. The table's heading spells out the 7 as plain
// text, so change both together.
constexpr int kRounds = 7;

// Sorts its own copy, so the caller's list keeps the order of its rounds. The list must not be
// empty; an even count would give the upper of the two middle values.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Numbers the elements from 0 in the order given. An empty list, as for Hosts and Referrers, adds
// a category with no elements.
void AddCategory(vt::Project& p, const char* name, int32_t base, int32_t others,
                 std::vector<std::pair<std::string, std::string>> elements) {
  vt::ACats cat;
  cat.Name = name;
  cat.Base = base;
  cat.Others = others;
  int32_t i = 0;
  for (auto& [text, where] : elements) {
    auto* e = new vt::AEles(text, i++);
    e->Where = where;
    cat.Elements.Insert(e);
  }
  vt::AddCategory(p, cat);
}

// Works on a copy of the view, so a plain view can be built and broken down in one expression. The
// category is given by its position in the order AddViews adds them.
vt::AViews Broken(vt::AViews view, int32_t category, int32_t which, int32_t howMany) {
  view.UseCat = true;
  view.Category = category;
  view.WhichEles = which;
  view.HowMany = howMany;
  return view;
}

// Ten views a user keeps: the span by days, hours, weeks and 28 days, the last week by hours,
// breakdowns by file, agent, domain and referrer, and a quarter by hours (drawn as an area).
void AddViews(vt::Project& p) {
  using vt::RelativeView;
  // The order of these four calls matters: the breakdowns below name them by position, 0 for Files
  // up to 3 for Referrers.
  AddCategory(p, "Files", vt::FileBase, vt::GroupOthers,
              {{"Pages", "*.html"}, {"Images", "/images/"}, {"Scripts", "*.js"}, {"API", "/api/"}});
  AddCategory(
      p, "Agents", vt::AgentBase, vt::GroupOthers,
      {{"Firefox", "firefox"}, {"Chrome", "chrome"}, {"Safari", "safari"}, {"Robots", "bot"}});
  AddCategory(p, "Hosts", vt::DomainBase, vt::SeparateOthers, {});
  AddCategory(p, "Referrers", vt::RefererBase, vt::SeparateOthers, {});
  vt::AddView(p, RelativeView("Days", vt::Days, vt::Days, 39, 0));
  vt::AddView(p, RelativeView("Hours", vt::Hours, vt::Days, 39, 0));
  vt::AddView(p, RelativeView("Weeks", vt::Weeks, vt::Weeks, 5, 0));
  vt::AddView(p, RelativeView("28 days", vt::Months, vt::Months, 1, 0));
  vt::AddView(p, RelativeView("Last week", vt::Hours, vt::Days, 6, 0));
  vt::AddView(p, Broken(RelativeView("Files", vt::Days, vt::Days, 39, 0), 0, vt::AllRows, 0));
  vt::AddView(p, Broken(RelativeView("Agents", vt::Hours, vt::Days, 13, 0), 1, vt::AllRows, 0));
  vt::AddView(p, Broken(RelativeView("Top hosts", vt::Days, vt::Days, 39, 0), 2, vt::TopRows, 10));
  vt::AddView(
      p, Broken(RelativeView("Top referrers", vt::Weeks, vt::Weeks, 5, 0), 3, vt::TopRows, 10));
  // The size row's "1 area view" is fixed text that stands for this view.
  vt::AddView(p, RelativeView("Quarter by hours", vt::Hours, vt::Days, 99, 0));
}

}  // namespace

// Returns 0 when both targets are met, 1 when either is missed or an exception ends the run, and 2
// on wrong usage.
int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: bench_report LOG1M [OUT.html]\n");
    return 2;
  }
  try {
    vt::Project p;
    p.LogFileName = argv[1];
    // A fixed time, not the clock's, keeps the relative views over the same stretch of the log on
    // every run.
    const vt::CivilTime now{2026, 12, 20, 23, 0, 0};
    // The log is read once, before the rounds, so loading is in none of the figures.
    vt::RefreshLog(p, now, {});
    AddViews(p);
    std::vector<double> build, html, json;
    std::string page, data;
    size_t periods = 0, bars = 0;
    for (int round = 0; round < kRounds; ++round) {
      // Each clock reading ends one stage and starts the next. The report is destroyed at the end
      // of the round, after the last reading, so freeing it is not timed.
      auto start = Clock::now();
      const vt::Report report = vt::BuildReport(p, now);
      auto built = Clock::now();
      page = vt::ReportHtml(report);
      auto paged = Clock::now();
      data = vt::ReportJson(report);
      auto written = Clock::now();
      build.push_back(std::chrono::duration<double, std::milli>(built - start).count());
      html.push_back(std::chrono::duration<double, std::milli>(paged - built).count());
      json.push_back(std::chrono::duration<double, std::milli>(written - paged).count());
      // Starts again each round; otherwise the total would be seven times one report's periods.
      periods = 0;
      for (const vt::ReportView& v : report.views) periods += v.periods.size();
    }
    // Searches the last round's page, outside the timings, and counts only class attributes that
    // are exactly "bar".
    for (size_t at = page.find("class=\"bar\""); at != std::string::npos;
         at = page.find("class=\"bar\"", at + 1))
      ++bars;
    // The temporary stream closes at the end of this statement, before the table is printed.
    if (argc == 3) std::ofstream(argv[2], std::ios::binary) << page;
    // A sum of two medians, which may come from different rounds; JSON is left out. Medians of 300
    // and 120 ms give 420 ms, a pass.
    const double whole = Median(build) + Median(html);
    // A megabyte here is 1,048,576 bytes, so a page of 2,097,152 bytes is exactly 2 and fails the
    // strict limit.
    const double mb = static_cast<double>(page.size()) / (1 << 20);
    std::printf("| %-52s | %-10s | %12s | %-4s |\n", "report of 10 views (median of 7 rounds)",
                "target", "measured", "");
    std::printf("| %-52s | %-10s | %9.2f ms |      |\n", "building the report (the views' counts)",
                "", Median(build));
    std::printf("| %-52s | %-10s | %9.2f ms |      |\n", "writing it as HTML", "", Median(html));
    std::printf("| %-52s | %-10s | %9.2f ms |      |\n", "writing it as JSON", "", Median(json));
    std::printf("| %-52s | %-10s | %9.2f ms | %-4s |\n", "HTML report, built and written", "< 1 s",
                whole, whole < 1000 ? "pass" : "FAIL");
    // The fixed text takes 40 characters and two 64-bit counts at most 20 digits each, so 96 bytes
    // hold the longest label.
    char figure[96];
    std::snprintf(figure, sizeof figure, "HTML size (%zu periods, %zu bars, 1 area view)", periods,
                  bars);
    std::printf("| %-52s | %-10s | %9.2f MB | %-4s |\n", figure, "< 2 MB", mb,
                mb < 2 ? "pass" : "FAIL");
    std::printf("| %-52s | %-10s | %9.2f MB |      |\n", "JSON size", "",
                static_cast<double>(data.size()) / (1 << 20));
    return whole < 1000 && mb < 2 ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_report: %s\n", e.what());
    return 1;
  }
}
