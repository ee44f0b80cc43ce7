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

enum CategoryBase : int32_t { DomainBase = 0, RefererBase = 1, AgentBase = 2, FileBase = 3 };
enum OthersRule : int32_t { SeparateOthers = 0, GroupOthers = 1, IgnoreOthers = 2 };
enum WhichRows : int32_t { AllRows = 0, TopRows = 1, BottomRows = 2 };

inline constexpr const char* kOthersCaption = "Others";
inline constexpr const char* kNoneCaption = "(none)";

struct RowChoice {
  int32_t which = AllRows;
  int32_t howMany = 0;
};

// Whether a category can break a view down: a base of the four.
bool CanBreakDown(const ACats& cat);

// The series of a view broken down by the category (CanBreakDown): a row per element chosen by
// the view's WhichEles and HowMany, each row counting the view's measure (Measures.h): a File row
// the hits, pages or bytes of its file, or the visits and visitors with a hit of it; other rows
// those of the visits they match. Visitors count once per row and bucket, and once in a row's
// total. Visits the exclusions leave out count nowhere; referrers from the own domains count as
// none.
Series BreakDownSeries(const AViews& view, const ACats& cat, const B23Tree<AVisits>& tree,
                       LogTime now, const Exclusions& exclusions,
                       const PageRule& pages = PageRule());

// The rows that All, Top or Bottom keeps of the rows listed with these totals: their positions
// in the order they are shown.
std::vector<size_t> ChooseRows(const std::vector<int64_t>& totals, RowChoice choice);

}  // namespace vt
