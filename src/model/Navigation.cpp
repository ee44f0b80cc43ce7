#include "Navigation.h"

#include <type_traits>

#include "AbsoluteSpan.h"

namespace vt {
namespace {

// Sums that wrap like the integers the span is kept in, never overflowing.
template <class Int>
Int Add(Int a, Int b) {
  using U = std::make_unsigned_t<Int>;
  return static_cast<Int>(static_cast<U>(a) + static_cast<U>(b));
}
template <class Int>
Int Sub(Int a, Int b) {
  using U = std::make_unsigned_t<Int>;
  return static_cast<Int>(static_cast<U>(a) - static_cast<U>(b));
}

// A span counted in units back from a fixed point: its ends as entered and as moved so far.
template <class Int>
struct Span {
  Int enteredStart, enteredFinish, length;
  Int start, finish;
};

// True when contracting by d would carry one end past the other. The direction of the entered
// span says which way is inwards; a one-unit span has none and always contracts.
template <class Int>
bool ContractionRefused(const Span<Int>& span, Int d) {
  if (span.enteredFinish < span.enteredStart) return Add(span.finish, d) > span.start;
  if (span.enteredFinish > span.enteredStart) return Add(span.finish, d) < span.start;
  return false;
}

template <class Int>
bool Step(Span<Int>& span, NavMode mode, NavSide side, NavStep step) {
  const Int d = step == NavStep::WholeSpan ? span.length : Int{1};
  const bool left = side == NavSide::Left;
  switch (mode) {
    case NavMode::Shift:
      span.start = left ? Add(span.start, d) : Sub(span.start, d);
      span.finish = left ? Add(span.finish, d) : Sub(span.finish, d);
      return true;
    case NavMode::Expand:
      if (left) {
        span.start = Add(span.start, d);
      } else {
        span.finish = Sub(span.finish, d);
      }
      return true;
    case NavMode::Contract:
      if (ContractionRefused(span, d)) return false;
      if (left) {
        span.start = Sub(span.start, d);
      } else {
        span.finish = Add(span.finish, d);
      }
      return true;
  }
  return false;
}

bool NavigateRelative(AViews& view, NavMode mode, NavSide side, NavStep step) {
  Span<int32_t> span{view.StartR, view.FinishR, view.Length, view.Start, view.Finish};
  if (!Step(span, mode, side, step)) return false;
  view.Start = span.start;
  view.Finish = span.finish;
  return true;
}

// An absolute span moves in buckets, counted back from the bucket of its later end.
bool NavigateAbsolute(AViews& view, NavMode mode, NavSide side, NavStep step) {
  const std::optional<AbsoluteFrame> frame = FrameOf(view);
  if (!frame) return false;
  Span<int64_t> span{frame->enteredStart, frame->enteredFinish, frame->Length(),
                     Add(frame->enteredStart, view.StartMovedA),
                     Add(frame->enteredFinish, view.FinishMovedA)};
  if (!Step(span, mode, side, step)) return false;
  view.StartMovedA = Sub(span.start, frame->enteredStart);
  view.FinishMovedA = Sub(span.finish, frame->enteredFinish);
  return true;
}

}  // namespace

bool Navigate(AViews& view, NavMode mode, NavSide side, NavStep step) {
  return view.Relative ? NavigateRelative(view, mode, side, step)
                       : NavigateAbsolute(view, mode, side, step);
}

void RestoreEnteredSpan(AViews& view) {
  view.Start = view.StartR;
  view.Finish = view.FinishR;
  view.StartMovedA = 0;
  view.FinishMovedA = 0;
}

}  // namespace vt
