// vantrel-demolog OUTDIR [--now YYYY-MM-DDTHH:MM:SS]
// Writes OUTDIR/access.log, a combined-format log of made-up visits from 30 days ago up to now
// (busier by day than by night and on weekdays than at weekends), and OUTDIR/demo.vtq, a project
// with that log's path and three views: the last 7 days by day, today by hour and the last 12
// weeks by week. The same moment always gives the same files.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "Error.h"
#include "ProjectFile.h"

namespace {

// Makes up web visits, writes them as log lines and then builds a project that has already read
// them. main turns the arguments into one moment, which WriteDemo passes on to both the generator
// and the log refresh, so both work from the same "now". Generator goes hour by hour, draws a
// number of visits around MeanVisits, and lets Visit turn each into hits a few seconds or minutes
// apart. Its one random engine is shared by all the draws, so adding, dropping or reordering a
// draw changes everything generated after it. Times are in the computer's local zone throughout.
const char* const kAgents[] = {
    "Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0",
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/126.0 Safari/537.36",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/17.5 Safari/605.1.15",
    "Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like "
    "Gecko) Mobile/15E148",
    "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)",
};
const char* const kPages[] = {"/",
                              "/index.html",
                              "/products.html",
                              "/about.html",
                              "/contact.html",
                              "/blog/",
                              "/blog/2026/winter-sale.html",
                              "/faq.html",
                              "/downloads/brochure.pdf"};
const char* const kAssets[] = {"/css/site.css", "/js/site.js", "/img/logo.png", "/favicon.ico"};
// The dash, meaning no referrer, is listed twice to give it more weight: two visits in five start
// without one.
const char* const kReferrers[] = {"-", "-", "https://www.example-search.com/search?q=widgets",
                                  "https://news.example.org/widgets",
                                  "https://social.example.net/"};
// Indexed by tm_mon, which runs from 0 for Jan to 11 for Dec. The log format wants these English
// names whatever the locale.
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The time is kept beside the finished line so that hits can be sorted and cut off without parsing
// the text again.
struct Hit {
  std::time_t when;
  std::string line;
};

std::tm Local(std::time_t t) {
  std::tm parts{};
  localtime_r(&t, &parts);
  return parts;
}

// Gives text such as 21/Dec/2026:20:00:00 +0000, which is 26 characters and fits the buffer. The
// offset is the one in force at that moment, so it can change within one log when summer time
// begins or ends.
std::string LogDate(std::time_t t) {
  const std::tm c = Local(t);
  char zone[8];
  std::strftime(zone, sizeof zone, "%z", &c);
  char text[40];
  std::snprintf(text, sizeof text, "%02d/%s/%04d:%02d:%02d:%02d %s", c.tm_mday, kMonths[c.tm_mon],
                c.tm_year + 1900, c.tm_hour, c.tm_min, c.tm_sec, zone);
  return text;
}

// Visits that begin in one hour: many in the working day, few at night, fewer at weekends,
// slowly more as the month goes on.
double MeanVisits(const std::tm& hour, int dayIndex) {
  static const double kByHour[24] = {1, 0.6, 0.4, 0.3, 0.3, 0.5, 1, 2, 4, 6, 7, 7,
                                     6, 7,   7,   6,   6,   5,   4, 4, 3, 3, 2, 1.5};
  const bool weekend = hour.tm_wday == 0 || hour.tm_wday == 6;
  return kByHour[hour.tm_hour] * (weekend ? 0.55 : 1.0) * (1.0 + dayIndex / 60.0);
}

class Generator {
 public:
  // The seed is the number of whole days since the epoch, so moments within one UTC day share it.
  explicit Generator(std::time_t now) : now_(now), random_(static_cast<uint32_t>(now / 86400)) {}

  std::vector<Hit> Visits() {
    std::tm start = Local(now_);
    // The day may drop to zero or below; mktime carries it into the month before. From 5 March
    // 2026 it becomes -24, which is 4 February, and both ends together make 30 days.
    start.tm_mday -= 29;
    start.tm_hour = start.tm_min = start.tm_sec = 0;
    // Lets mktime work out whether summer time held on that earlier date, which may differ from
    // now.
    start.tm_isdst = -1;
    const std::time_t first = std::mktime(&start);
    std::vector<Hit> hits;
    // Steps are 3600 real seconds, and Local turns each into the clock hour for the mean, so the
    // daily pattern stays right across a clock change.
    for (std::time_t hour = first; hour <= now_; hour += 3600) {
      const int day = static_cast<int>((hour - first) / 86400);
      std::poisson_distribution<int> count(MeanVisits(Local(hour), day));
      for (int n = count(random_); n > 0; --n) Visit(hour + Pick(3600), hits);
    }
    // Visits overlap, so their hits come out of order. The stable sort keeps hits of the same
    // second in the order they were made.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const Hit& a, const Hit& b) { return a.when < b.when; });
    // Nothing may lie in the future of the demo's moment.
    std::erase_if(hits, [this](const Hit& h) { return h.when > now_; });
    return hits;
  }

 private:
  // Gives 0 to n - 1, both included, so n must be at least 1.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  // Taking the array by reference lets the compiler supply its length, so a table can grow without
  // a count to update.
  template <size_t N>
  const char* PickOf(const char* const (&list)[N]) {
    return list[Pick(static_cast<int>(N))];
  }

  // One host and one agent serve the whole visit, so its hits can be recognised as one visitor's.
  // It has 1 to 5 pages, and hits may run past the hour it began in, or past now; Visits removes
  // the latter.
  void Visit(std::time_t begin, std::vector<Hit>& hits) {
    const std::string host = "192.0.2." + std::to_string(1 + Pick(250));
    const std::string agent = PickOf(kAgents);
    std::string referrer = PickOf(kReferrers);
    std::time_t t = begin;
    for (int pages = 1 + Pick(5); pages > 0; --pages) {
      const std::string page = PickOf(kPages);
      hits.push_back({t, Line(host, t, page, 200, 2000 + Pick(30000), referrer, agent)});
      // About one page in three also fetches an asset a second later, with that page as its
      // referrer. A quarter of these answer 304.
      if (Pick(3) == 0) {
        hits.push_back({t + 1, Line(host, t + 1, PickOf(kAssets), Pick(4) ? 200 : 304,
                                    300 + Pick(9000), "https://www.example.com" + page, agent)});
      }
      // The next hit, including the 404 below, names this page as where it came from, 20 to 419
      // seconds later.
      referrer = "https://www.example.com" + page;
      t += 20 + Pick(400);
    }
    if (Pick(25) == 0) {
      hits.push_back({t, Line(host, t, "/old-page.html", 404, 209, referrer, agent)});
    }
  }

  static std::string Line(const std::string& host, std::time_t t, const std::string& path,
                          int status, int bytes, const std::string& referrer,
                          const std::string& agent) {
    return host + " - - [" + LogDate(t) + "] \"GET " + path + " HTTP/1.1\" " +
           std::to_string(status) + " " + std::to_string(bytes) + " \"" + referrer + "\" \"" +
           agent + "\"";
  }

  std::time_t now_;
  std::mt19937 random_;
};

// Reads the text as local time. tm counts years from 1900 and months from 0, so 2026-12-22 is held
// as 126, 11 and 22. Fewer than six numbers found is an error.
std::time_t ParseNow(const std::string& text) {
  std::tm parts{};
  if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                  &parts.tm_hour, &parts.tm_min, &parts.tm_sec) != 6) {
    throw vt::Error("'" + text + "' is not a moment of the form YYYY-MM-DDTHH:MM:SS");
  }
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  parts.tm_isdst = -1;
  return std::mktime(&parts);
}

void WriteDemo(const std::filesystem::path& folder, std::time_t now) {
  std::filesystem::create_directories(folder);
  // The path is stored in the project, so it is made absolute to hold from any working directory.
  const std::filesystem::path log = std::filesystem::absolute(folder / "access.log");
  {
    // The inner block closes the file before RefreshLog reads it. Binary mode keeps the line ends
    // exactly as written.
    std::ofstream out(log, std::ios::binary | std::ios::trunc);
    if (!out) throw vt::Error("cannot create " + vt::Quoted(log.string()));
    for (const Hit& hit : Generator(now).Visits()) out << hit.line << "\r\n";
    // Flushing here brings out a failed write, such as a full disk, which the stream's destructor
    // would not report.
    if (!out.flush()) throw vt::Error("cannot write " + vt::Quoted(log.string()));
  }
  vt::Project project;
  project.LogFileName = log.string();
  // The span counts back from now with both ends included: 6 to 0 is seven days, 0 to 0 is today
  // alone, and 11 to 0 is twelve weeks.
  vt::AddView(project, vt::RelativeView("Last 7 days", vt::Days, vt::Days, 6, 0));
  vt::AddView(project, vt::RelativeView("Today by hour", vt::Hours, vt::Days, 0, 0));
  vt::AddView(project, vt::RelativeView("Last 12 weeks", vt::Weeks, vt::Weeks, 11, 0));
  // Read already, so that the demo opens on a chart.
  std::tm local{};
  localtime_r(&now, &local);
  // The refresh is given the demo's moment and must come before the save, so that the file holds
  // the visits read.
  vt::RefreshLog(project, vt::CivilTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                        local.tm_hour, local.tm_min, local.tm_sec});
  vt::SaveProject(project, (folder / "demo.vtq").string());
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Either the folder alone or the folder, --now and a moment. Anything else exits with 2, while a
  // failure during the work exits with 1.
  if (args.size() != 1 && !(args.size() == 3 && args[1] == "--now")) {
    std::cerr << "usage: vantrel-demolog OUTDIR [--now YYYY-MM-DDTHH:MM:SS]\n";
    return 2;
  }
  try {
    const std::time_t now = args.size() == 3 ? ParseNow(args[2]) : std::time(nullptr);
    WriteDemo(args[0], now);
  } catch (const std::exception& error) {
    std::cerr << "vantrel-demolog: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
