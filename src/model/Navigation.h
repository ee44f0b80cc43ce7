// Navigation of a view's working span (Start, Finish) by the arrow buttons: a step of one unit or
// of the span's entered length, to the left (into the past) or to the right, in one of three modes.
//   Shift    moves both ends by the step.
//   Expand   moves the end on that side outwards: Start to the left, Finish to the right.
//   Contract moves the end on that side inwards, and is refused when it would carry one end past
//            the other; a one-unit entered span is never refused.
// The entered span (StartR, FinishR, Length) never changes; the arithmetic wraps like the 32-bit
// integers it works on. An absolute span moves the same way in buckets (AbsoluteSpan.h): its
// length is its number of buckets, and a view whose absolute span has no buckets refuses.
#pragma once

#include <cstdint>

#include "AViews.h"

namespace vt {

enum class NavMode : int32_t { Shift = 1, Expand = 2, Contract = 3 };
enum class NavSide { Left, Right };
enum class NavStep { Unit, WholeSpan };

// Applies one step to the view's working span. Returns false, changing nothing, when refused.
bool Navigate(AViews& view, NavMode mode, NavSide side, NavStep step);

// Puts the working span back to the span as entered, relative and absolute.
void RestoreEnteredSpan(AViews& view);

}  // namespace vt
