/*
 * Writes a report as one HTML page that carries its style and script inline, by appending piece
 * after piece to a single string. ReportHtml sets the order: head, header, contents, a section per
 * view, the summary, the footer and last the script. The pieces are tied together by ids: "view1"
 * is the target of a contents link, and "view1-table" leads from a chart to the table its tooltips
 * are read from. Names, captions and paths pass through HtmlText on their way into the page.
 */
#include "ReportHtml.h"

#include <algorithm>
#include <cstdio>

#include "ReportChart.h"
#include "SeriesText.h"

namespace vt {
namespace {

constexpr const char* kReplacement = "\xef\xbf\xbd";  // U+FFFD

// The length of the UTF-8 sequence at text[i], or 0 when the bytes there are not one (an
// overlong form, a surrogate, past U+10FFFF, cut short).
size_t Utf8Length(std::string_view text, size_t i) {
  // Unsigned, because a plain char may be signed and 0xe2 would then compare as negative. The
  // caller must pass an i inside the text, as the first byte is read before any length check.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i);
  // 0x80 to 0xbf only continue a sequence, 0xc0 and 0xc1 could only start overlong forms, and
  // leads above 0xf4 lie past U+10FFFF, so all of these give 0.
  size_t n = c < 0x80                 ? 1
             : c >= 0xc2 && c <= 0xdf ? 2
             : c >= 0xe0 && c <= 0xef ? 3
             : c >= 0xf0 && c <= 0xf4 ? 4
                                      : 0;
  if (n == 0 || i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((byte(i + k) & 0xc0) != 0x80) return 0;
  // 0xe0 0xa0 begins at U+0800, the first character that needs three bytes, and 0xed 0x9f ends
  // just before the surrogates, which start at U+D800.
  if (n == 3 && ((c == 0xe0 && byte(i + 1) < 0xa0) || (c == 0xed && byte(i + 1) >= 0xa0))) return 0;
  // Likewise 0xf0 0x90 begins at U+10000 and 0xf4 0x8f ends at U+10FFFF.
  if (n == 4 && ((c == 0xf0 && byte(i + 1) < 0x90) || (c == 0xf4 && byte(i + 1) >= 0x90))) return 0;
  return n;
}

// Both quotes are replaced too, so the result can also stand inside a quoted attribute, as in the
// chart's aria-label; nullptr means the character has no reference and goes on to the UTF-8 check.
const char* Reference(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&#39;";
    default:
      return nullptr;
  }
}

// The colours are variables, so the dark scheme redefines them in one place. The classes s0 to s7
// serve twice: as a fill in the chart and, under .legend, as a background, so a colour added to
// one needs the other. In print the height limit of the table boxes is lifted, because a scrolled
// box would print only the part in sight, and a view that follows another starts a new page.
constexpr const char* kStyle = R"(<style>
:root{color-scheme:light dark;--fg:#1b1f24;--muted:#5b6470;--bg:#fff;--panel:#f4f6f8;--line:#d5dae0;
--s0:#2f6fb5;--s1:#d9822b;--s2:#3a9b5c;--s3:#c2423f;--s4:#7d5bb5;--s5:#8c6d46;--s6:#c75a9e;--s7:#6c7a89}
@media (prefers-color-scheme:dark){:root{--fg:#e6e9ed;--muted:#9aa4af;--bg:#16191d;--panel:#20252b;
--line:#3a424b;--s0:#5b9be0;--s1:#f0a050;--s2:#5fc07f;--s3:#ec6b67;--s4:#a68ae0;--s5:#c09a6b;--s6:#e887c2;--s7:#9aa7b5}}
body{margin:0 auto;max-width:1100px;padding:16px 24px;font:14px/1.45 system-ui,sans-serif;color:var(--fg);background:var(--bg)}
h1{font-size:22px;margin:0 0 8px}h2{font-size:18px;margin:0 0 4px}
.about{display:grid;grid-template-columns:max-content 1fr;gap:2px 16px;margin:0 0 12px}
.about dt{color:var(--muted)}.about dd{margin:0;overflow-wrap:anywhere}
.about ul{margin:0;padding:0;list-style:none}
nav ul{margin:0 0 12px;padding-left:20px}
.view{border-top:1px solid var(--line);padding:12px 0}
.span{color:var(--muted);margin:0 0 8px}
svg.chart{display:block;width:100%;height:auto;background:var(--panel);border-radius:4px}
.grid line{stroke:var(--line);stroke-width:1}.grid text{fill:var(--muted);font-size:11px;text-anchor:end}
.captions text{fill:var(--muted);font-size:11px;text-anchor:middle}
rect.prev{fill:none;stroke:var(--fg);stroke-width:1.5;stroke-dasharray:4 3}
rect.bar,.s0{fill:var(--s0)}.s1{fill:var(--s1)}.s2{fill:var(--s2)}.s3{fill:var(--s3)}
.s4{fill:var(--s4)}.s5{fill:var(--s5)}.s6{fill:var(--s6)}.s7{fill:var(--s7)}
path.area{fill-opacity:.85}
.legend{margin:6px 0;padding:0;list-style:none;display:flex;flex-wrap:wrap;gap:4px 14px}
.legend i{display:inline-block;width:10px;height:10px;margin-right:5px;border-radius:2px}
.legend .s0{background:var(--s0)}.legend .s1{background:var(--s1)}.legend .s2{background:var(--s2)}
.legend .s3{background:var(--s3)}.legend .s4{background:var(--s4)}.legend .s5{background:var(--s5)}
.legend .s6{background:var(--s6)}.legend .s7{background:var(--s7)}
details{margin-top:8px}.tablebox{display:inline-block;max-width:100%;max-height:360px;overflow:auto}summary{cursor:pointer;color:var(--muted)}
table{border-collapse:collapse;margin-top:6px;font-variant-numeric:tabular-nums}
th,td{padding:2px 10px;border-bottom:1px solid var(--line);text-align:right;white-space:nowrap}
th:first-child,td:first-child{text-align:left;white-space:normal;overflow-wrap:anywhere;min-width:10em;max-width:32em}thead th{position:sticky;top:0;background:var(--bg)}
tfoot th,tfoot td{font-weight:600;border-top:2px solid var(--line);position:sticky;bottom:0;background:var(--bg)}
.tops{display:flex;flex-wrap:wrap;gap:12px 24px}table.top caption{text-align:left;font-weight:600;padding:4px 0}
footer{color:var(--muted);border-top:1px solid var(--line);padding-top:8px;margin-top:8px}
@media print{body{max-width:none;padding:0}nav,summary{display:none}details{display:block}.tablebox{max-height:none;overflow:visible}
.view{border:0}.view+.view{break-before:page}svg.chart{background:none;break-inside:avoid}thead{display:table-header-group}}
</style>
)";

// Each bar gets a tooltip from the table: its period and its counts (of a breakdown, those that
// are not 0), whichever way the table runs. The report reads the same without it.
constexpr const char* kScript = R"(<script>
document.querySelectorAll('svg.chart[data-drawn="bars"]').forEach(function(svg){
var table=document.getElementById(svg.getAttribute('data-table'));if(!table)return;
var byRows=table.getAttribute('data-by')==='rows';
var head=table.tHead.rows[0].cells,body=table.tBodies[0].rows;
function add(lines,caption,value,always){if(always||value!=='0')lines.push(caption+': '+value);}
svg.querySelectorAll('.bar').forEach(function(bar,i){var lines=[];
if(byRows){lines.push(head[i+1].textContent);
for(var r=0;r<body.length;r++)add(lines,body[r].cells[0].textContent,body[r].cells[i+1].textContent);}
else{var row=body[i];if(!row)return;lines.push(row.cells[0].textContent);
for(var c=1;c<row.cells.length;c++)add(lines,head[c].textContent,row.cells[c].textContent,row.cells.length<3);}
var title=document.createElementNS('http://www.w3.org/2000/svg','title');
title.textContent=lines.join('\n');bar.appendChild(title);});});
</script>
)";

void AppendHeader(std::string& out, const ReportHeader& h, size_t viewCount) {
  out += "<header><h1>" + HtmlText(h.projectName) + "</h1><dl class=\"about\">";
  if (!h.projectFile.empty())
    out += "<dt>Project file</dt><dd>" + HtmlText(h.projectFile) + "</dd>";
  out += "<dt>Logs</dt><dd><ul>";
  for (const ReportLog& log : h.logs)
    out += "<li>" + HtmlText(log.path) + " (" + HtmlText(log.format) + ", " +
           HtmlText(log.compression) + ")</li>";
  if (h.logs.empty()) out += "<li>none set</li>";
  out += "</ul></dd><dt>Visits</dt><dd>" + std::to_string(h.visits) + " visits, " +
         std::to_string(h.hits) + " hits";
  if (h.firstTime && h.lastTime)
    out += ", from " + FormatMoment(*h.firstTime) + " to " + FormatMoment(*h.lastTime);
  out += "</dd><dt>Times</dt><dd>" + HtmlText(h.timeZone) + "</dd><dt>Exclusions</dt><dd><ul>";
  for (const std::string& line : h.exclusions) out += "<li>" + HtmlText(line) + "</li>";
  if (h.exclusions.empty()) out += "<li>none: every visit counts</li>";
  out += "</ul></dd><dt>Made</dt><dd>" + FormatMoment(h.made) + "</dd><dt>Views</dt><dd>" +
         std::to_string(viewCount) + "</dd></dl></header>\n";
}

void AppendContents(std::string& out, const Report& report) {
  // One view plus a summary makes 2 and gets a list; a page with a single section needs no links.
  if (report.views.size() + (report.summary ? 1 : 0) < 2) return;
  out += "<nav><ul>";
  // The numbers start at 1 to match those ReportHtml passes to AppendView for the ids; changing
  // one side alone breaks the links.
  for (size_t i = 0; i < report.views.size(); ++i)
    out += "<li><a href=\"#view" + std::to_string(i + 1) + "\">" + HtmlText(report.views[i].name) +
           "</a></li>";
  if (report.summary) out += "<li><a href=\"#summary\">Summary of the visits</a></li>";
  out += "</ul></nav>\n";
}

// The rows' colours, for as many rows as a reader can tell apart; the table has them all.
constexpr size_t kMostLegend = 16;

void AppendLegend(std::string& out, const ReportView& view) {
  if (view.category.empty()) return;
  out += "<ul class=\"legend\">";
  // With 20 rows, 16 are listed and the closing line says "and 4 more rows, in the table".
  const size_t shown = std::min(view.rows.size(), kMostLegend);
  // The colour repeats after eight rows, row 8 being s0 again. The 8 has to agree with the classes
  // in kStyle and with the count the chart uses, or the legend shows other colours than the bars.
  for (size_t r = 0; r < shown; ++r)
    out += "<li><i class=\"s" + std::to_string(r % 8) + "\"></i>" + HtmlText(view.rows[r].caption) +
           "</li>";
  if (view.rows.size() > shown)
    out += "<li>and " + std::to_string(view.rows.size() - shown) + " more rows, in the table</li>";
  out += "</ul>";
}

// A line per period: its name, each row's count and, for a breakdown, the visits of the period;
// the foot holds the totals.
void AppendLinesByPeriod(std::string& out, const ReportView& view, const std::string& id) {
  // Head, body and foot add their columns in the same order under the same conditions: a breakdown
  // of 3 rows with a previous span has 6 cells in each line. The script pairs head and body cells
  // by position, so a new column must go into all three.
  const bool breakdown = !view.category.empty();
  out += "<table id=\"" + id + "\"><thead><tr><th>Period";
  for (const ReportRow& row : view.rows) out += "<th>" + HtmlText(row.caption);
  if (breakdown) out += "<th>All " + view.measure;
  if (view.previous) out += "<th>Previous span";
  out += "</thead><tbody>\n";
  // Line k belongs to bar k of the chart, so periods that count nothing are listed too. The rows,
  // the period totals and the previous counts must each hold a number for every period.
  for (size_t k = 0; k < view.periods.size(); ++k) {
    out += "<tr><td>" + HtmlText(view.periods[k].name);
    for (const ReportRow& row : view.rows) out += "<td>" + std::to_string(row.counts[k]);
    if (breakdown) out += "<td>" + std::to_string(view.periodTotals[k]);
    if (view.previous) out += "<td>" + std::to_string((*view.previous)[k]);
    out += '\n';
  }
  out += "</tbody><tfoot><tr><th>Total";
  for (const ReportRow& row : view.rows) out += "<td>" + std::to_string(row.total);
  // Taken from the view, since the column need not add up to it: when visitors are counted, one
  // seen on two days is 1 in both lines and still 1 here.
  if (breakdown) out += "<td>" + std::to_string(view.total);
  if (view.previous) out += "<td>" + std::to_string(view.previousTotal);
  out += "</tfoot></table>";
}

// A breakdown of more rows than periods: a line per row, a column per period, its total last; the
// foot holds the visits of each period.
void AppendLinesByRow(std::string& out, const ReportView& view, const std::string& id) {
  // The data-by mark tells the script that bars are columns here: bar i reads cell i + 1 of head
  // and body, after the caption. The total comes last so that it does not shift them.
  out += "<table id=\"" + id + "\" data-by=\"rows\"><thead><tr><th>" + HtmlText(view.category);
  for (const ReportPeriod& period : view.periods) out += "<th>" + HtmlText(period.name);
  out += "<th>Total</thead><tbody>\n";
  for (const ReportRow& row : view.rows) {
    out += "<tr><td>" + HtmlText(row.caption);
    for (int64_t n : row.counts) out += "<td>" + std::to_string(n);
    out += "<td>" + std::to_string(row.total) + '\n';
  }
  out += "</tbody><tfoot><tr><th>All visits";
  for (int64_t n : view.periodTotals) out += "<td>" + std::to_string(n);
  out += "<td>" + std::to_string(view.total) + "</tfoot></table>";
}

// The table of periods, whole; its lines leave out their end tags, which HTML allows, to keep
// long tables small.
void AppendTable(std::string& out, const ReportView& view, const std::string& id) {
  out += "<details open><summary>Table of " + std::to_string(view.periods.size()) + " periods";
  if (!view.category.empty()) out += " and " + std::to_string(view.rows.size()) + " rows";
  out += "</summary><div class=\"tablebox\">";
  // 40 rows over 4 periods become 40 lines of 6 cells rather than 4 lines of more than 40. The
  // category is tested as well, because a plain view's one row would outnumber an empty list of
  // periods.
  const bool byRow = !view.category.empty() && view.rows.size() > view.periods.size();
  byRow ? AppendLinesByRow(out, view, id) : AppendLinesByPeriod(out, view, id);
  out += "</div></details>";
}

// Takes the share as a fraction: 0.256 gives "25.6%".
std::string Percent(double share) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f%%", share * 100.0);
  return text;
}

// The summary of the visits' span: its totals in a line, then each top table with its rows'
// shares, side by side.
void AppendSummary(std::string& out, const ReportSummary& summary) {
  const SpanSummary& s = summary.summary;
  out += "<section class=\"view\" id=\"summary\"><h2>Summary of the visits</h2><p class=\"span\">" +
         HtmlText(summary.span) + " \u00b7 " + std::to_string(s.visits) + " visits \u00b7 " +
         std::to_string(s.visitors) + " visitors \u00b7 " + std::to_string(s.hits) +
         " hits \u00b7 " + std::to_string(s.pages) + " pages \u00b7 " + std::to_string(s.bytes) +
         " bytes";
  if (s.robotsLeftOut > 0)
    out += " \u00b7 " + std::to_string(s.robotsLeftOut) + " robot visits left out";
  out += "</p><div class=\"tops\">";
  for (const SummaryTable& t : s.tables) {
    // The table marked kMissingWord counts hits where the others count visits, and its rows are
    // headed as paths, like those of tables based on FileBase.
    out += "<table class=\"top\"><caption>" + HtmlText(t.name) + "</caption><thead><tr><th>" +
           (t.base == FileBase || t.word == kMissingWord ? "path" : "row") + "<th>" +
           (t.word == kMissingWord ? "hits" : "visits") + "<th>share</thead><tbody>";
    if (!t.note.empty()) out += "<tr><td colspan=\"3\">" + HtmlText(t.note);
    for (const SummaryRow& r : t.rows) {
      out += "<tr><td>" + HtmlText(r.caption) + "<td>" + std::to_string(r.count) + "<td>" +
             Percent(r.share);
    }
    out += "</tbody></table>";
  }
  out += "</div></section>\n";
}

void AppendView(std::string& out, const ReportView& view, size_t number) {
  const std::string id = "view" + std::to_string(number);
  out += "<section class=\"view\" id=\"" + id + "\"><h2>" + HtmlText(view.name) +
         "</h2><p class=\"span\">" + HtmlText(view.span) + " \u00b7 " + HtmlText(view.entered) +
         ", by " + view.grouping;
  if (!view.category.empty()) out += " \u00b7 by category " + HtmlText(view.category);
  out += " \u00b7 " + std::to_string(view.total) + " " + view.measure;
  if (view.fold == "hours") out += " \u00b7 by hour of the day";
  if (view.fold == "weekdays") out += " \u00b7 by day of the week";
  if (view.previous) {
    out += " \u00b7 previous span " + std::to_string(view.previousTotal) + " " + view.measure +
           " (outlined)";
  }
  out += "</p>";
  // Chart and table must be given the same id: the script finds the table through the chart's
  // data-table and skips a chart whose table is not there.
  AppendChart(out, view, id + "-table");
  AppendLegend(out, view);
  AppendTable(out, view, id + "-table");
  out += "</section>\n";
}

}  // namespace

std::string HtmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    // This can be tested byte by byte ahead of the UTF-8 check, because these characters are ASCII
    // and the bytes of longer sequences are 0x80 or more.
    if (const char* ref = Reference(c)) {
      out += ref;
      ++i;
      continue;
    }
    const auto u = static_cast<unsigned char>(c);
    const size_t n = Utf8Length(text, i);
    // Control characters are valid UTF-8 but are replaced as well, apart from tab, line feed and
    // carriage return. Just one byte is passed over, so that a broken start does not swallow what
    // follows: 0xe2 before "<" gives the replacement character and then "&lt;".
    if (n == 0 || (u < 0x20 && c != '\t' && c != '\n' && c != '\r') || u == 0x7f) {
      out += kReplacement;
      ++i;
      continue;
    }
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

std::string ReportHtml(const Report& report) {
  std::string out;
  out.reserve(64 * 1024);
  out +=
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
      "<meta name=\"generator\" content=\"Quorvane Vantrel\"><title>" +
      HtmlText(report.header.projectName) + " \u2013 visits report</title>\n";
  out += kStyle;
  out += "</head><body>\n";
  AppendHeader(out, report.header, report.views.size());
  AppendContents(out, report);
  for (size_t i = 0; i < report.views.size(); ++i) AppendView(out, report.views[i], i + 1);
  if (report.views.empty()) out += "<p>The project has no views.</p>\n";
  if (report.summary) AppendSummary(out, *report.summary);
  out += "<footer>Made by Quorvane Vantrel, report version " + std::to_string(kReportVersion) +
         ".</footer>\n";
  // Placed after the sections, because it runs as soon as it is parsed and looks up the charts and
  // tables at once.
  out += kScript;
  out += "</body></html>\n";
  return out;
}

}  // namespace vt
