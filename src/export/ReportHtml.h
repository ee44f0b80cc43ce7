// The report as one HTML file to share: no network and no script needed to read it (the charts
// are inline SVG, the style sheet is inside), light or dark as the reader's system prefers, a view
// per printed page at most. A small script only adds tooltips to the bars.
#pragma once

#include <string>
#include <string_view>

#include "Report.h"

namespace vt {

std::string ReportHtml(const Report& report);

// Text for HTML content and quoted attribute values: & < > " ' as character references, control
// characters other than tab and line ends and bytes that are not UTF-8 as U+FFFD, so that no text
// from a log can end an element, start one, or leave the document's encoding.
std::string HtmlText(std::string_view text);

}  // namespace vt
