/*
 * Builds views and checks folds. Both builders go through the setters, which recompute Length and
 * put the working span back on the entered one; AbsoluteView overrides a relative view.
 */
#include "AViews.h"

namespace vt {

// Length wraps like the 32-bit arithmetic it stands for; entered values are far from the limits.
static int32_t SpanLength(int32_t start, int32_t finish) {
  // Both ends count: 6 back to 0 gives 7.
  return static_cast<int32_t>(static_cast<uint32_t>(start) - static_cast<uint32_t>(finish) + 1u);
}

AViews RelativeView(std::string name, int32_t grouping, int32_t period, int32_t from, int32_t to) {
  AViews v;
  v.Name = std::move(name);
  v.UseTime = true;
  v.Grouping = grouping;
  v.Relative = true;
  v.PeriodR = period;
  // FinishR is still 0 here, so 6 to 2 gives Length 7 until the next call makes it 5.
  v.SetStartR(from);
  v.SetFinishR(to);
  v.UseCat = false;
  v.Category = -1;
  v.WhichEles = 0;
  v.HowMany = 0;
  return v;
}

AViews AbsoluteView(std::string name, int32_t grouping, LogTime from, LogTime to) {
  AViews v = RelativeView(std::move(name), grouping, Days, 0, 0);
  v.Relative = false;
  v.StartA = from;
  v.FinishA = to;
  return v;
}

std::string FoldProblem(int32_t grouping, Fold fold) {
  if (fold == Fold::HoursOfDay && grouping != Hours)
    return "hours of the day need the grouping hours";
  if (fold == Fold::Weekdays && grouping != Hours && grouping != Days)
    return "days of the week need the grouping hours or days";
  return {};
}

void AViews::SetStartR(int32_t v) {
  StartR = v;
  Length = SpanLength(StartR, FinishR);
  // Drops any navigation of this end; Finish keeps its own.
  Start = StartR;
}

void AViews::SetFinishR(int32_t v) {
  FinishR = v;
  Length = SpanLength(StartR, FinishR);
  Finish = FinishR;
}

}  // namespace vt
