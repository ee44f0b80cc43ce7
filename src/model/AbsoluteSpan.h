// Absolute spans: a view with Relative false covers StartA to FinishA, both included. A date alone
// (00:00:00) at the later end stands for the whole day, up to its 23:59:59. The buckets tile the
// span from the earlier end in steps of the view's grouping, the last one holding the later end;
// when StartA is later than FinishA the same buckets are listed newest first.
//
// Navigation works on an absolute span as on a relative one whose unit is one bucket, counted
// back from the bucket holding the later end: a forward span is entered as "from m to 0 buckets
// ago", a backward one as "from 0 to m", m being the index of the later end's bucket.
// StartMovedA and FinishMovedA hold how far navigation has moved each end from there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "AViews.h"
#include "LogTime.h"

namespace vt {

// A date as typed: YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS (a year of 1 to 4 digits), a day of the
// program's calendar. Nothing for any other text.
std::optional<LogTime> ParseSpanDate(std::string_view text);
// The form ParseSpanDate reads: the date alone at 00:00:00, else the date and the time.
std::string SpanDateText(LogTime time);

// The frame of an absolute view in whole buckets of its grouping, tiled from the earlier end
// (PeriodScale.h); nothing when the view has no usable absolute span (the time dimension off, a
// grouping of no size, or ends too far apart to count).
struct AbsoluteFrame {
  int64_t earlier = 0;       // first second of the earliest bucket
  int64_t enteredStart = 0;  // the ends as stored, in buckets before the later end's bucket
  int64_t enteredFinish = 0;
  int64_t last = 0;  // tile of the bucket holding the later end, from `earlier`

  // The big step: the number of buckets, negative for a span listed newest first, so that a
  // big step moves the span by its whole width either way.
  int64_t Length() const { return enteredStart >= enteredFinish ? last + 1 : -(last + 1); }
};
std::optional<AbsoluteFrame> FrameOf(const AViews& view);

}  // namespace vt
