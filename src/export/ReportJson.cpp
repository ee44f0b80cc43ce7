/*
 * Turns a report into JSON text by building a tree of values from the inside out: periods and rows
 * go into views, tables into the summary, and ReportJson joins these under one root and prints it.
 * The tree type keeps keys in the order they are inserted, so the order of the statements here is
 * the order in the output. A missing value or an empty optional text becomes null, so its key is
 * still present.
 */
#include "ReportJson.h"

#include <nlohmann/json.hpp>

#include "SeriesText.h"

namespace vt {
namespace {

using Json = nlohmann::ordered_json;

Json HeaderJson(const ReportHeader& h) {
  // Made an array explicitly: a default value would print as null instead of [] when there are no
  // logs.
  Json logs = Json::array();
  for (const ReportLog& log : h.logs)
    logs.push_back({{"path", log.path}, {"format", log.format}, {"compression", log.compression}});
  Json visits = {{"count", h.visits}, {"hits", h.hits}};
  // Both branches are wrapped in Json because the conditional operator needs one common type.
  visits["first"] = h.firstTime ? Json(IsoMoment(*h.firstTime)) : Json(nullptr);
  visits["last"] = h.lastTime ? Json(IsoMoment(*h.lastTime)) : Json(nullptr);
  Json project = {{"name", h.projectName}};
  project["file"] = h.projectFile.empty() ? Json(nullptr) : Json(h.projectFile);
  return {{"project", project},         {"logs", logs},
          {"visits", visits},           {"timeZone", h.timeZone},
          {"exclusions", h.exclusions}, {"made", IsoMoment(h.made)}};
}

Json PeriodJson(const ReportPeriod& p) {
  return {{"start", IsoMoment(p.start)}, {"end", IsoMoment(p.end)}, {"name", p.name}};
}

Json SummaryJson(const ReportSummary& summary) {
  const SpanSummary& s = summary.summary;
  Json tables = Json::array();
  for (const SummaryTable& t : s.tables) {
    Json rows = Json::array();
    for (const SummaryRow& r : t.rows)
      rows.push_back({{"caption", r.caption}, {"count", r.count}, {"share", r.share}});
    // The keys cross over the field names: "name" holds t.word and "title" holds t.name.
    Json table = {{"name", t.word}, {"title", t.name}, {"total", t.total}, {"rows", rows}};
    table["note"] = t.note.empty() ? Json(nullptr) : Json(t.note);
    tables.push_back(std::move(table));
  }
  return {{"span", summary.span},
          {"visits", s.visits},
          {"visitors", s.visitors},
          {"hits", s.hits},
          {"pages", s.pages},
          {"bytes", s.bytes},
          {"robotsLeftOut", s.robotsLeftOut},
          {"tables", std::move(tables)}};
}

Json ViewJson(const ReportView& v) {
  Json periods = Json::array();
  for (const ReportPeriod& p : v.periods) periods.push_back(PeriodJson(p));
  Json rows = Json::array();
  for (const ReportRow& r : v.rows)
    rows.push_back({{"caption", r.caption}, {"counts", r.counts}, {"total", r.total}});
  Json view = {{"name", v.name},
               {"grouping", v.grouping},
               {"entered", v.entered},
               {"span", v.span},
               {"wantedPeriods", v.wantedPeriods}};
  view["category"] = v.category.empty() ? Json(nullptr) : Json(v.category);
  view["periods"] = std::move(periods);
  view["rows"] = std::move(rows);
  view["totals"] = {{"periods", v.periodTotals}, {"total", v.total}};
  view["measure"] = v.measure;
  view["fold"] = v.fold.empty() ? Json(nullptr) : Json(v.fold);
  view["previous"] =
      v.previous ? Json{{"periods", *v.previous}, {"total", v.previousTotal}} : Json(nullptr);
  return view;
}

}  // namespace

std::string IsoMoment(LogTime t) {
  std::string text = FormatMoment(t);
  // Only the first space changes: "2015-05-17 10:05:03" becomes "2015-05-17T10:05:03". Text
  // without a space is returned as it is.
  const size_t space = text.find(' ');
  if (space != std::string::npos) text[space] = 'T';
  return text;
}

std::string ReportJson(const Report& report) {
  Json views = Json::array();
  for (const ReportView& v : report.views) views.push_back(ViewJson(v));
  Json root = {{"version", kReportVersion}};
  // Merges the header's keys into the root itself, after "version", instead of nesting them under
  // a key of their own.
  root.update(HeaderJson(report.header));
  root["views"] = std::move(views);
  root["summary"] = report.summary ? SummaryJson(*report.summary) : Json(nullptr);
  // With the default strict handler, dump would throw on text that is not UTF-8 and no report
  // would be written.
  return root.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace vt
