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

const char* const kWeekdays[7] = {
    QT_TRANSLATE_NOOP("vt::SpanText", "Mon"), QT_TRANSLATE_NOOP("vt::SpanText", "Tue"),
    QT_TRANSLATE_NOOP("vt::SpanText", "Wed"), QT_TRANSLATE_NOOP("vt::SpanText", "Thu"),
    QT_TRANSLATE_NOOP("vt::SpanText", "Fri"), QT_TRANSLATE_NOOP("vt::SpanText", "Sat"),
    QT_TRANSLATE_NOOP("vt::SpanText", "Sun")};

QString MonthText(int32_t month) {
  return Tr(kMonths[(month >= 1 && month <= 12) ? month - 1 : 0]);
}

// Built by concatenation rather than arg(): the list words every line it paints.
QString HourText(const CivilTime& c) {
  return (c.hour < 10 ? QStringLiteral("0") : QString()) + QString::number(c.hour) +
         QStringLiteral(":00");
}

QString DateText(const CivilTime& c, bool withHour = false) {
  QString text = QString::number(c.day) + QLatin1Char(' ') + MonthText(c.month) + QLatin1Char(' ') +
                 QString::number(c.year);
  if (withHour) text += QLatin1Char(' ') + HourText(c);
  return text;
}

QString CountText(int64_t n, int32_t unit) {
  const char* const singular[4] = {
      QT_TRANSLATE_NOOP("vt::SpanText", "hour"), QT_TRANSLATE_NOOP("vt::SpanText", "day"),
      QT_TRANSLATE_NOOP("vt::SpanText", "week"), QT_TRANSLATE_NOOP("vt::SpanText", "month")};
  const char* const plural[4] = {
      QT_TRANSLATE_NOOP("vt::SpanText", "hours"), QT_TRANSLATE_NOOP("vt::SpanText", "days"),
      QT_TRANSLATE_NOOP("vt::SpanText", "weeks"), QT_TRANSLATE_NOOP("vt::SpanText", "months")};
  if (unit < 1 || unit > 4) return QString::number(n);
  return QString("%1 %2").arg(n).arg(Tr(n == 1 ? singular[unit - 1] : plural[unit - 1]));
}

}  // namespace

QString DayText(LogTime time) {
  return DateText(Decompose(time));
}

QString PeriodName(const Period& period) {
  const CivilTime& c = period.start;
  switch (period.unit) {
    case Hours:
      return DateText(c, true);
    case Days:
      return Tr(kWeekdays[period.weekday]) + " " + DateText(c);
    case Weeks:
      return Tr("week from %1").arg(DateText(c));
    case Months:
      return Tr("28 days from %1").arg(DateText(c));
    default:
      return DateText(c, true);
  }
}

QString PeriodCaption(const Period& period) {
  const CivilTime& c = period.start;
  if (period.unit == Hours && c.hour != 0) return HourText(c);
  return QString::number(c.day) + QLatin1Char(' ') + MonthText(c.month);
}

QString DescribeSpan(const AViews& view, const BucketLayout& b) {
  if (!view.UseTime)
    return QCoreApplication::translate("vt::SpanText",
                                       "No periods: the view does not use the time dimension");
  if (b.Count() == 0) return QCoreApplication::translate("vt::SpanText", "No periods");
  const bool hours = view.Grouping == Hours;
  const Period first = b.PeriodOf(0), last = b.PeriodOf(b.Count() - 1);
  // Day-sized and longer periods read as whole dates from the first day to the last day covered.
  const CivilTime& left = (b.Forward() || hours) ? first.start : first.last;
  const CivilTime& right = (!b.Forward() || hours) ? last.start : last.last;
  QString text = DateText(left, hours) + " \u2013 " + DateText(right, hours) + ", ";
  if (b.Truncated()) {
    return text + QCoreApplication::translate("vt::SpanText", "first %1 of %2 shown")
                      .arg(b.Count())
                      .arg(CountText(b.Wanted(), b.Grouping()));
  }
  return text + CountText(b.Count(), b.Grouping());
}

}  // namespace vt
