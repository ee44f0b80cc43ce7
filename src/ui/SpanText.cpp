#include "SpanText.h"

namespace vt {
namespace {

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

QString DateText(int64_t seconds, bool withHour) {
  const CivilTime c = Decompose(LogTime::FromSeconds(seconds));
  const int month = (c.month >= 1 && c.month <= 12) ? c.month - 1 : 0;
  QString text = QString("%1 %2 %3").arg(c.day).arg(kMonths[month]).arg(c.year);
  if (withHour) text += QString(" %1:00").arg(c.hour, 2, 10, QChar('0'));
  return text;
}

QString CountText(int64_t n, int32_t unit) {
  const char* const singular[4] = {"hour", "day", "week", "month"};
  QString word = singular[unit - 1];
  return QString("%1 %2").arg(n).arg(n == 1 ? word : word + "s");
}

}  // namespace

QString DescribeSpan(const AViews& view, const BucketLayout& b) {
  if (!view.UseTime) return "No periods: the view does not use the time dimension";
  if (!view.Relative) return "No periods: absolute spans are not counted";
  if (b.count == 0) return "No periods";
  const bool hours = view.Grouping == Hours;
  const int64_t lastStart = b.Start(b.count - 1);
  // Day-sized and longer periods read as whole dates from the first day to the last day covered.
  const int64_t left = (b.step > 0 || hours) ? b.first : b.first + b.size - 1;
  const int64_t right = (b.step < 0 || hours) ? lastStart : lastStart + b.size - 1;
  QString text = DateText(left, hours) + " \u2013 " + DateText(right, hours) + ", ";
  if (b.Truncated()) {
    return text +
           QString("first %1 of %2 shown").arg(b.count).arg(CountText(b.wanted, view.Grouping));
  }
  return text + CountText(b.count, view.Grouping);
}

}  // namespace vt
