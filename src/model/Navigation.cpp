#include "Navigation.h"

namespace vt {
namespace {

int32_t Add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t Sub32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// True when contracting by d would carry one end past the other. The direction of the entered
// span says which way is inwards; a one-unit span has none and always contracts.
bool ContractionRefused(const AViews& view, int32_t d) {
  if (view.FinishR < view.StartR) return Add32(view.Finish, d) > view.Start;
  if (view.FinishR > view.StartR) return Add32(view.Finish, d) < view.Start;
  return false;
}

}  // namespace

bool Navigate(AViews& view, NavMode mode, NavSide side, NavStep step) {
  const int32_t d = step == NavStep::WholeSpan ? view.Length : 1;
  const bool left = side == NavSide::Left;
  switch (mode) {
    case NavMode::Shift:
      view.Start = left ? Add32(view.Start, d) : Sub32(view.Start, d);
      view.Finish = left ? Add32(view.Finish, d) : Sub32(view.Finish, d);
      return true;
    case NavMode::Expand:
      if (left) {
        view.Start = Add32(view.Start, d);
      } else {
        view.Finish = Sub32(view.Finish, d);
      }
      return true;
    case NavMode::Contract:
      if (ContractionRefused(view, d)) return false;
      if (left) {
        view.Start = Sub32(view.Start, d);
      } else {
        view.Finish = Add32(view.Finish, d);
      }
      return true;
  }
  return false;
}

void RestoreEnteredSpan(AViews& view) {
  view.Start = view.StartR;
  view.Finish = view.FinishR;
}

}  // namespace vt
