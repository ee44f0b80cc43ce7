#include "AViews.h"

namespace vt {

std::optional<int64_t> UnitSeconds(int32_t code) {
  switch (code) {
    case Hours:
      return 3600;
    case Days:
      return 86400;
    case Weeks:
      return 604800;
    case Months:
      return 2419200;
    default:
      return std::nullopt;
  }
}

// Length wraps like the 32-bit arithmetic it stands for; entered values are far from the limits.
static int32_t SpanLength(int32_t start, int32_t finish) {
  return static_cast<int32_t>(static_cast<uint32_t>(start) - static_cast<uint32_t>(finish) + 1u);
}

void AViews::SetStartR(int32_t v) {
  StartR = v;
  Length = SpanLength(StartR, FinishR);
  Start = StartR;
}

void AViews::SetFinishR(int32_t v) {
  FinishR = v;
  Length = SpanLength(StartR, FinishR);
  Finish = FinishR;
}

}  // namespace vt
