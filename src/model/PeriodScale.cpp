#include "PeriodScale.h"

#include "AViews.h"

namespace vt {
namespace {

int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Periods of one length in seconds, counted in whole lengths from the calendar's origin.
class FixedScale final : public PeriodScale {
 public:
  explicit constexpr FixedScale(int64_t seconds) : seconds_(seconds) {}

  // Truncated toward zero: before the origin a period is counted toward it.
  int64_t CurrentStart(int64_t now) const override { return now / seconds_ * seconds_; }
  int64_t TileStart(int64_t origin, int64_t k) const override { return origin + k * seconds_; }
  int64_t TileOf(int64_t origin, int64_t t) const override {
    return FloorDiv(t - origin, seconds_);
  }
  int64_t FixedLength() const override { return seconds_; }

 private:
  int64_t seconds_;
};

const FixedScale kHours(3600);
const FixedScale kDays(86400);
const FixedScale kWeeks(7 * 86400);
// "Months" are a fixed 28 days, not calendar months.
const FixedScale kMonths(28 * 86400);

}  // namespace

const PeriodScale* ScaleOf(int32_t unit) {
  switch (unit) {
    case Hours:
      return &kHours;
    case Days:
      return &kDays;
    case Weeks:
      return &kWeeks;
    case Months:
      return &kMonths;
    default:
      return nullptr;
  }
}

}  // namespace vt
