// Breakdowns: the visits of each bucket split into rows by a category. Each element of the
// category is a row; the visits no element takes are the others, which get a row per distinct
// value (Separate), one row "Others" (Group) or none (Ignore).
//
// What a visit is matched by, per base: Domain its host, Referer its referrer, Agent its agent
// (each: the first element that matches takes the visit), File the paths of its hits (every
// element that some hit matches takes the visit once; a hit matches an element only when its
// bytes reach the element's Bytes, when that is above 0). An element's pattern is its Where, or
// its Text when Where is empty; the row's caption is its Text. See Pattern.h for the rules.
//
// Rows are listed as: the elements in their order, then the others (Separate: each value in byte
// order of its text; Group: "Others"). With All every element is a row, also one that counts
// nothing; an others row exists only when a visit of the span has it. Top N and Bottom N choose
// by total over the span (Bottom passes over rows of total 0), ties to the row listed earlier,
// and list the chosen by total (Top largest first, Bottom smallest first), ties in listed order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ACats.h"
#include "AVisits.h"
#include "Exclusions.h"
#include "Series.h"

namespace vt {

// Bases from 4 on break visits down by what the user-agent rules (AgentRules.h) and the location
// database (AddressBook.h) say of their agent and host, and hits by their status code. An element
// of such a base is a family, country code, AS number, status code or class; with no elements and
// Separate others, every value found is a row. Browser and OS rows are captioned by the family
// ("Firefox"), the Major bases by the family and its major version ("Firefox 121"); Country rows
// by the country code, "(name)" for hosts that are names and "(unknown)" for addresses the
// database does not place; Network rows by the AS number and name ("15169 GOOGLE"); Status rows
// by the code ("404"), StatusClass rows by the class ("4xx"). A Status row counts like a File
// row: hits in their own rows, a visit once in each row one of its hits falls in.
enum CategoryBase : int32_t {
  DomainBase = 0,
  RefererBase = 1,
  AgentBase = 2,
  FileBase = 3,
  BrowserBase = 4,
  OSBase = 5,
  DeviceBase = 6,
  CountryBase = 7,
  NetworkBase = 8,
  StatusBase = 9,
  BrowserMajorBase = 10,
  OSMajorBase = 11,
  StatusClassBase = 12,
  kLastBase = StatusClassBase
};
enum OthersRule : int32_t { SeparateOthers = 0, GroupOthers = 1, IgnoreOthers = 2 };
enum WhichRows : int32_t { AllRows = 0, TopRows = 1, BottomRows = 2 };

inline constexpr const char* kOthersCaption = "Others";
inline constexpr const char* kNoneCaption = "(none)";

struct RowChoice {
  int32_t which = AllRows;
  int32_t howMany = 0;
};

// Whether a category can break a view down: one of the bases above.
bool CanBreakDown(const ACats& cat);

// The series of a view broken down by the category (CanBreakDown): a row per element chosen by
// the view's WhichEles and HowMany, each row counting the view's measure (Measures.h): a File row
// the hits, pages or bytes of its file, or the visits and visitors with a hit of it; other rows
// those of the visits they match. Visitors count once per row and bucket, and once in a row's
// total. Visits the exclusions leave out count nowhere; referrers from the own domains count as
// none. Throws Error when the base's rules or database are not installed.
Series BreakDownSeries(const AViews& view, const ACats& cat, const B23Tree<AVisits>& tree,
                       LogTime now, const Exclusions& exclusions,
                       const PageRule& pages = PageRule());

// The breakdowns of one view by several categories, counted in one walk of the tree: each as
// BreakDownSeries gives it, or the message of its error (rules or database not installed), with
// an empty series.
struct Breakdown {
  Series series;
  std::string error;
};
std::vector<Breakdown> BreakDownAll(const AViews& view, const std::vector<ACats>& cats,
                                    const B23Tree<AVisits>& tree, LogTime now,
                                    const Exclusions& exclusions,
                                    const PageRule& pages = PageRule());

// The rows that All, Top or Bottom keeps of the rows listed with these totals: their positions
// in the order they are shown.
std::vector<size_t> ChooseRows(const std::vector<int64_t>& totals, RowChoice choice);

}  // namespace vt
