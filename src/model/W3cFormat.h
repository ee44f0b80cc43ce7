// The W3C extended log format (IIS, CDNs): "#Fields:" directive lines name the columns of the
// lines after them, and a later "#Fields:" changes them; other directives (#Version, #Date, ...)
// are read over. Columns are cut at blanks (space or tab); "-" is a missing value. The date and
// time columns are UTC. The request is made of cs-method, cs-uri-stem, cs-uri-query and
// cs-version; cs(User-Agent) writes "+" for a space and may %-encode bytes, read back here.
#pragma once

#include "LineFormat.h"

namespace vt {

// The w3c preset: before its first #Fields: directive it reads no line.
LineFormatPtr MakeW3cFormat(HostChoice host);

}  // namespace vt
