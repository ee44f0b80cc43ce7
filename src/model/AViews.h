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
// (PeriodScale.h). Months are a fixed 28 days. Other codes have no size.
enum PeriodUnit : int32_t { Hours = 1, Days = 2, Weeks = 3, Months = 4 };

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

  void SetStartR(int32_t v);
  void SetFinishR(int32_t v);
};

// A view of the time dimension over a relative span, with no category, as the view editor's New
// and OK store it for these choices: buckets of `grouping`, from `from` to `to` units of `period`
// ago.
AViews RelativeView(std::string name, int32_t grouping, int32_t period, int32_t from, int32_t to);
// The same over the absolute span `from` to `to`; the relative fields hold 0 Days to 0.
AViews AbsoluteView(std::string name, int32_t grouping, LogTime from, LogTime to);

}  // namespace vt
