#include "PeriodScale.h"

#include "AViews.h"
#include "LogTime.h"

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
  int64_t Ordinal(int64_t t) const override { return FloorDiv(t, seconds_); }
  int64_t FixedLength() const override { return seconds_; }

 private:
  int64_t seconds_;
};

// Periods of whole months of the calendar, `months` at a time (1: calendar months, 12: years),
// counted from January of year 0. Tile 0 runs from the origin to the end of the period holding
// it, so that a span beginning mid-month has its first bucket end where the month does.
class CalendarScale final : public PeriodScale {
 public:
  explicit constexpr CalendarScale(int64_t months) : months_(months) {}

  int64_t CurrentStart(int64_t now) const override { return PeriodStart(PeriodOf(now)); }
  int64_t TileStart(int64_t origin, int64_t k) const override {
    return k == 0 ? origin : PeriodStart(PeriodOf(origin) + k);
  }
  int64_t TileOf(int64_t origin, int64_t t) const override {
    const int64_t d = PeriodOf(t) - PeriodOf(origin);
    return (d == 0 && t < origin) ? -1 : d;
  }
  int64_t Ordinal(int64_t t) const override { return PeriodOf(t); }

 private:
  // The period holding the moment, counted from the one that begins January of year 0.
  int64_t PeriodOf(int64_t seconds) const {
    const CivilTime c = Decompose(LogTime::FromSeconds(seconds));
    return FloorDiv(c.year * 12 + (c.month - 1), months_);
  }
  int64_t PeriodStart(int64_t period) const {
    const int64_t month = period * months_;
    return Compose(FloorDiv(month, 12), static_cast<int32_t>(month - FloorDiv(month, 12) * 12) + 1,
                   1, 0, 0, 0)
        .Seconds();
  }

  int64_t months_;
};

const FixedScale kHours(3600);
const FixedScale kDays(86400);
const FixedScale kWeeks(7 * 86400);
// "Months" are a fixed 28 days, not calendar months.
const FixedScale kMonths(28 * 86400);
const CalendarScale kCalendarMonths(1);
const CalendarScale kYears(12);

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
    case CalendarMonths:
      return &kCalendarMonths;
    case Years:
      return &kYears;
    default:
      return nullptr;
  }
}

}  // namespace vt
