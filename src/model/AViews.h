// AViews: a view, a named span of time counted back from now in PeriodR units and cut into
// buckets of Grouping units. Start and Finish are the working span that navigation moves;
// StartR and FinishR are the span as entered. Length is always StartR - FinishR + 1 (also when
// negative); the setters keep it and the working span in step.
#pragma once

#include <cstdint>
#include <string>

#include "LogTime.h"

namespace vt {

// The unit code shared by a view's grouping and its span; its arithmetic is its scale's
// (PeriodScale.h). Months are a fixed 28 days ("28 days" on screen); CalendarMonths and Years
// follow the calendar. Other codes have no size.
enum PeriodUnit : int32_t {
  Hours = 1,
  Days = 2,
  Weeks = 3,
  Months = 4,
  CalendarMonths = 5,
  Years = 6,
};
inline constexpr int32_t kLastPeriodUnit = Years;

// What a view counts in each period (Series.h says how each is counted).
enum class Measure : int32_t { Visits = 0, Visitors = 1, Hits = 2, Pages = 3, Bytes = 4 };
inline constexpr int32_t kLastMeasure = static_cast<int32_t>(Measure::Bytes);

// A view's span folded into the hours of a day or the days of a week: each bucket sums its hour or
// weekday over the span's periods.
enum class Fold : int32_t { None = 0, HoursOfDay = 1, Weekdays = 2 };
inline constexpr int32_t kLastFold = static_cast<int32_t>(Fold::Weekdays);

struct AViews {
  int32_t StartR = 0;
  int32_t FinishR = 0;
  std::string Name;
  bool UseTime = false;
  int32_t Grouping = 0;
  bool Relative = false;
  int32_t Start = 0;
  int32_t Finish = 0;
  int32_t PeriodR = 0;
  int32_t Length = 0;
  LogTime StartA;
  LogTime FinishA;
  bool UseCat = false;
  int32_t Category = 0;
  int32_t WhichEles = 0;
  int32_t HowMany = 0;
  // How far navigation has moved an absolute span's ends, in buckets into the past (see
  // AbsoluteSpan.h); working values like Start and Finish, never stored.
  int64_t StartMovedA = 0;
  int64_t FinishMovedA = 0;
  // What is counted, whether the span is folded, and whether the previous span is counted too.
  // Kept in the view's options record; a view without one counts visits, unfolded, alone.
  Measure Count = Measure::Visits;
  Fold FoldBy = Fold::None;
  bool Compare = false;

  // Whether the view has options beyond those of its own record.
  bool HasOptions() const { return Count != Measure::Visits || FoldBy != Fold::None || Compare; }

  void SetStartR(int32_t v);
  void SetFinishR(int32_t v);
};

// A view of the time dimension over a relative span, with no category, as the view editor's New
// and OK store it for these choices: buckets of `grouping`, from `from` to `to` units of `period`
// ago.
AViews RelativeView(std::string name, int32_t grouping, int32_t period, int32_t from, int32_t to);
// The same over the absolute span `from` to `to`; the relative fields hold 0 Days to 0.
AViews AbsoluteView(std::string name, int32_t grouping, LogTime from, LogTime to);

// Why a view of this grouping cannot be folded so (a few words for a message), or nothing when it
// can: hours of the day need hourly buckets, days of the week hourly or daily ones.
std::string FoldProblem(int32_t grouping, Fold fold);

}  // namespace vt
