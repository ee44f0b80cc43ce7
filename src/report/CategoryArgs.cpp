/*
 * Parses two kinds of command text: a full category definition, and the category choice at the end
 * of a view argument. A definition is split at semicolons, its words are mapped to codes, and its
 * elements are parsed and inserted one by one into a local category. The caller's category or view
 * argument is changed only after the whole text has been accepted. Unknown words and missing parts
 * end in a thrown Error that quotes the text.
 */
#include "CategoryArgs.h"

#include <vector>

#include "Breakdown.h"
#include "Error.h"
#include "Pattern.h"
#include "ReportTool.h"

namespace vt {
namespace {

// Keeps empty parts, so positions stay meaningful: "a;;b" gives "a", "" and "b", and an empty text
// gives one empty part.
std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    size_t at = text.find(separator, from);
    parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return parts;
    from = at + 1;
  }
}

int32_t BaseCode(const std::string& word) {
  if (word == "domain") return DomainBase;
  if (word == "referer") return RefererBase;
  if (word == "agent") return AgentBase;
  if (word == "file") return FileBase;
  if (word == "browser") return BrowserBase;
  if (word == "browser:major") return BrowserMajorBase;
  if (word == "os") return OSBase;
  if (word == "os:major") return OSMajorBase;
  if (word == "device") return DeviceBase;
  if (word == "country") return CountryBase;
  if (word == "network") return NetworkBase;
  if (word == "status") return StatusBase;
  if (word == "status:class") return StatusClassBase;
  throw Error("'" + word +
              "' is not a base (domain, referer, agent, file, browser, browser:major, os, "
              "os:major, device, country, network, status or status:class)");
}

int32_t OthersCode(const std::string& word) {
  if (word == "separate") return SeparateOthers;
  if (word == "group") return GroupOthers;
  if (word == "ignore") return IgnoreOthers;
  throw Error("'" + word + "' is not a treatment of others (separate, group or ignore)");
}

// Returns an element that the caller owns. For "a=b=c=5" the first '=' is at 1 and the last at 5,
// so Text is "a", Where is "b=c" and Bytes is 5. With a single '=', all that follows it is Where.
AEles* ParseElement(const std::string& text, int32_t index) {
  size_t first = text.find('=');
  auto* e = new AEles(text.substr(0, first), index);
  if (first == std::string::npos) return e;
  size_t last = text.rfind('=');
  try {
    if (last == first) {
      e->Where = text.substr(first + 1);
    } else {
      e->Where = text.substr(first + 1, last - first - 1);
      e->Bytes = ParseInt(text.substr(last + 1), "BYTES");
    }
  } catch (...) {
    // The element is still a raw pointer here, so it must be freed before a failed number is
    // passed on.
    delete e;
    throw;
  }
  return e;
}

}  // namespace

void ParseCategoryArg(const std::string& text, ACats& cat) {
  std::vector<std::string> parts = SplitAt(text, ';');
  if (parts.size() < 3) {
    throw Error("'" + text + "' is not a category of the form NAME;BASE;OTHERS;ELEMENT;...");
  }
  ACats parsed;
  parsed.Name = parts[0];
  parsed.Base = BaseCode(parts[1]);
  parsed.Others = OthersCode(parts[2]);
  int32_t index = 0;
  for (size_t i = 3; i < parts.size(); ++i) {
    // Empty parts, such as one after a trailing semicolon, use up no index, so the elements are
    // numbered 0, 1, 2 without gaps.
    if (parts[i].empty()) continue;
    AEles* e = ParseElement(parts[i], index++);
    // Only host patterns are checked, and an element without Where is checked by its Text.
    const std::string fault =
        parsed.Base == DomainBase ? HostPatternFault(e->Where.empty() ? e->Text : e->Where) : "";
    if (!fault.empty()) {
      delete e;
      throw Error(fault);
    }
    Insert(e, parsed.Elements);
  }
  cat.AssignFrom(parsed);
}

std::optional<CategoryChoice> TakeCategoryChoice(std::string& viewArg) {
  size_t semi = viewArg.rfind(';');
  if (semi == std::string::npos || viewArg.compare(semi + 1, 4, "cat=") != 0) return std::nullopt;
  std::string field = viewArg.substr(semi + 5);
  CategoryChoice choice;
  auto endsWith = [&](const std::string& end) {
    // The strict comparison demands a name before the ending: ":all" alone fails here and ends in
    // the error below.
    return field.size() > end.size() &&
           field.compare(field.size() - end.size(), end.size(), end) == 0;
  };
  size_t colon = field.rfind(':');
  if (endsWith(":all")) {
    choice.name = field.substr(0, field.size() - 4);
    choice.which = AllRows;
  } else if (colon != std::string::npos && colon > 0) {
    // Works from the right, so a name may hold colons: "a:b:top:5" gives the head "a:b:top", the
    // word "top", the name "a:b" and howMany 5.
    std::string head = field.substr(0, colon);
    size_t kind = head.rfind(':');
    std::string word = kind == std::string::npos ? "" : head.substr(kind + 1);
    if (word != "top" && word != "bottom") {
      throw Error("'" + field + "' is not a category choice (CAT:all, CAT:top:N or CAT:bottom:N)");
    }
    choice.name = head.substr(0, kind);
    choice.which = word == "top" ? TopRows : BottomRows;
    choice.howMany = ParseInt(field.substr(colon + 1), "N");
  } else {
    throw Error("'" + field + "' is not a category choice (CAT:all, CAT:top:N or CAT:bottom:N)");
  }
  // Cuts off the choice together with its semicolon, leaving the rest of the view argument for the
  // caller to parse.
  viewArg.resize(semi);
  return choice;
}

}  // namespace vt
