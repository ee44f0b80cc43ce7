/*
 * Turns a computed bucket layout into the one-line text of a span: two dates joined by a dash,
 * then a count of periods. DescribeSpan deals with the cases that have no dates first, then finds
 * the two outer moments and leaves the wording to DateText and CountText. Both of those look their
 * words up through Tr at the time of the call.
 */
#include "SpanText.h"

#include <QCoreApplication>

namespace vt {
namespace {

QString Tr(const char* text) {
  return QCoreApplication::translate("vt::SpanText", text);
}

const char* const kMonths[12] = {
    QT_TRANSLATE_NOOP("vt::SpanText", "Jan"), QT_TRANSLATE_NOOP("vt::SpanText", "Feb"),
    QT_TRANSLATE_NOOP("vt::SpanText", "Mar"), QT_TRANSLATE_NOOP("vt::SpanText", "Apr"),
    QT_TRANSLATE_NOOP("vt::SpanText", "May"), QT_TRANSLATE_NOOP("vt::SpanText", "Jun"),
    QT_TRANSLATE_NOOP("vt::SpanText", "Jul"), QT_TRANSLATE_NOOP("vt::SpanText", "Aug"),
    QT_TRANSLATE_NOOP("vt::SpanText", "Sep"), QT_TRANSLATE_NOOP("vt::SpanText", "Oct"),
    QT_TRANSLATE_NOOP("vt::SpanText", "Nov"), QT_TRANSLATE_NOOP("vt::SpanText", "Dec")};

QString DateText(int64_t seconds, bool withHour) {
  const CivilTime c = Decompose(LogTime::FromSeconds(seconds));
  // A month outside 1 to 12 falls back to index 0, so the table is never read out of bounds.
  const int month = (c.month >= 1 && c.month <= 12) ? c.month - 1 : 0;
  QString text = QString("%1 %2 %3").arg(c.day).arg(Tr(kMonths[month])).arg(c.year);
  // The hour is padded to two digits: 7 gives "07:00".
  if (withHour) text += QString(" %1:00").arg(c.hour, 2, 10, QChar('0'));
  return text;
}

QString CountText(int64_t n, int32_t unit) {
  const char* const singular[4] = {
      QT_TRANSLATE_NOOP("vt::SpanText", "hour"), QT_TRANSLATE_NOOP("vt::SpanText", "day"),
      QT_TRANSLATE_NOOP("vt::SpanText", "week"), QT_TRANSLATE_NOOP("vt::SpanText", "month")};
  const char* const plural[4] = {
      QT_TRANSLATE_NOOP("vt::SpanText", "hours"), QT_TRANSLATE_NOOP("vt::SpanText", "days"),
      QT_TRANSLATE_NOOP("vt::SpanText", "weeks"), QT_TRANSLATE_NOOP("vt::SpanText", "months")};
  // The unit picks the word by unit - 1, so it must be 1 to 4: with unit 2, n = 1 gives "1 day"
  // and n = 7 gives "7 days".
  return QString("%1 %2").arg(n).arg(Tr(n == 1 ? singular[unit - 1] : plural[unit - 1]));
}

}  // namespace

QString DayText(LogTime time) {
  return DateText(time.Seconds(), false);
}

QString DescribeSpan(const AViews& view, const BucketLayout& b) {
  if (!view.UseTime)
    return QCoreApplication::translate("vt::SpanText",
                                       "No periods: the view does not use the time dimension");
  if (b.count == 0) return QCoreApplication::translate("vt::SpanText", "No periods");
  const bool hours = view.Grouping == Hours;
  // Needs a count of at least 1, which the return above ensures.
  const int64_t lastStart = b.Start(b.count - 1);
  // Day-sized and longer periods read as whole dates from the first day to the last day covered.
  const int64_t left = (b.step > 0 || hours) ? b.first : b.first + b.size - 1;
  // The layout may run backwards (negative step), and then the end of a period is on the left.
  // Running forwards, a last week starting 14 Dec at midnight ends at start + size - 1, the last
  // second of 20 Dec, so the text names the 20th and not the 21st.
  const int64_t right = (b.step < 0 || hours) ? lastStart : lastStart + b.size - 1;
  QString text = DateText(left, hours) + " \u2013 " + DateText(right, hours) + ", ";
  if (b.Truncated()) {
    return text + QCoreApplication::translate("vt::SpanText", "first %1 of %2 shown")
                      .arg(b.count)
                      .arg(CountText(b.wanted, view.Grouping));
  }
  return text + CountText(b.count, view.Grouping);
}

}  // namespace vt
