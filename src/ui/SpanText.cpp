/*
 * Words periods and spans in the user's language. The public functions break moments into calendar
 * fields and pass them to small helpers for hours, dates, months and counts, so the list, the
 * captions and the status bar spell them alike. A folded period, an hour of the day or a day of
 * the week, is handled before any unit is looked at, since its date means nothing to the reader.
 * The name tables hold untranslated text that is translated at each use.
 */
#include "SpanText.h"

#include <QCoreApplication>

#include "SeriesText.h"

namespace vt {
namespace {

// Takes texts from the tables below, which QT_TRANSLATE_NOOP marks for the translation tools, as
// they cannot see through a variable.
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
  // A month outside 1 to 12 reads as "Jan" instead of indexing past the table.
  return Tr(kMonths[(month >= 1 && month <= 12) ? month - 1 : 0]);
}

// Built by concatenation rather than arg(): the list words every line it paints.
QString HourText(const CivilTime& c) {
  // Hour 9 gives "09:00" and hour 14 gives "14:00".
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
  // Both tables are indexed by unit - 1, so their order must follow the unit constants, and a new
  // unit needs an entry in each.
  const char* const singular[kLastPeriodUnit] = {
      QT_TRANSLATE_NOOP("vt::SpanText", "hour"),
      QT_TRANSLATE_NOOP("vt::SpanText", "day"),
      QT_TRANSLATE_NOOP("vt::SpanText", "week"),
      QT_TRANSLATE_NOOP("vt::SpanText", "period of 28 days"),
      QT_TRANSLATE_NOOP("vt::SpanText", "calendar month"),
      QT_TRANSLATE_NOOP("vt::SpanText", "year")};
  const char* const plural[kLastPeriodUnit] = {
      QT_TRANSLATE_NOOP("vt::SpanText", "hours"),
      QT_TRANSLATE_NOOP("vt::SpanText", "days"),
      QT_TRANSLATE_NOOP("vt::SpanText", "weeks"),
      QT_TRANSLATE_NOOP("vt::SpanText", "periods of 28 days"),
      QT_TRANSLATE_NOOP("vt::SpanText", "calendar months"),
      QT_TRANSLATE_NOOP("vt::SpanText", "years")};
  // An unknown unit leaves the bare number and keeps the index within the tables.
  if (unit < 1 || unit > kLastPeriodUnit) return QString::number(n);
  return QString("%1 %2").arg(n).arg(Tr(n == 1 ? singular[unit - 1] : plural[unit - 1]));
}

const char* const kWeekdayNames[7] = {
    QT_TRANSLATE_NOOP("vt::SpanText", "Monday"),    QT_TRANSLATE_NOOP("vt::SpanText", "Tuesday"),
    QT_TRANSLATE_NOOP("vt::SpanText", "Wednesday"), QT_TRANSLATE_NOOP("vt::SpanText", "Thursday"),
    QT_TRANSLATE_NOOP("vt::SpanText", "Friday"),    QT_TRANSLATE_NOOP("vt::SpanText", "Saturday"),
    QT_TRANSLATE_NOOP("vt::SpanText", "Sunday")};

QString MonthYearText(const CivilTime& c) {
  return MonthText(c.month) + QLatin1Char(' ') + QString::number(c.year);
}

}  // namespace

QString DayText(LogTime time) {
  return DateText(Decompose(time));
}

QString PeriodName(const Period& period) {
  const CivilTime& c = period.start;
  // The folds must be tested first: a folded period still has a unit, and the switch would give it
  // a date.
  if (period.fold == Fold::HoursOfDay) return HourText(c);
  if (period.fold == Fold::Weekdays) return Tr(kWeekdayNames[period.weekday % 7]);
  switch (period.unit) {
    case Hours:
      return DateText(c, true);
    case Days:
      return Tr(kWeekdays[period.weekday]) + " " + DateText(c);
    case Weeks:
      return Tr("week from %1").arg(DateText(c));
    case Months:
      return Tr("28 days from %1").arg(DateText(c));
    case CalendarMonths:
      return MonthYearText(c);
    case Years:
      return QString::number(c.year);
    default:
      return DateText(c, true);
  }
}

QString PeriodCaption(const Period& period) {
  const CivilTime& c = period.start;
  if (period.fold == Fold::HoursOfDay) return HourText(c);
  if (period.fold == Fold::Weekdays) return Tr(kWeekdays[period.weekday % 7]);
  if (period.unit == CalendarMonths) return MonthYearText(c);
  if (period.unit == Years) return QString::number(c.year);
  // Hour 0 falls through to the date, so a row of hour bars reads "23:00", "21 Dec", "01:00" and
  // shows where each day begins.
  if (period.unit == Hours && c.hour != 0) return HourText(c);
  return QString::number(c.day) + QLatin1Char(' ') + MonthText(c.month);
}

QString DescribeSpan(const AViews& view, const BucketLayout& b) {
  if (!view.UseTime)
    return QCoreApplication::translate("vt::SpanText",
                                       "No periods: the view does not use the time dimension");
  // Must come before the unfolded case below, which asks for the periods at 0 and Count() - 1 and
  // so needs at least one.
  if (b.Count() == 0) return QCoreApplication::translate("vt::SpanText", "No periods");
  const bool hours = view.Grouping == Hours;
  // Folded buckets are hours or weekdays and carry no span of their own, so the dates come from
  // the layout's bounds.
  if (b.Folding() != Fold::None) {
    const CivilTime from = Decompose(LogTime::FromSeconds(b.Low()));
    const CivilTime to = Decompose(LogTime::FromSeconds(b.High()));
    return DateText(from, hours) + " \u2013 " + DateText(to, hours) + ", " +
           (b.Folding() == Fold::HoursOfDay ? Tr("by hour of the day") : Tr("by day of the week"));
  }
  const Period first = b.PeriodOf(0), last = b.PeriodOf(b.Count() - 1);
  // Day-sized and longer periods read as whole dates from the first day to the last day covered.
  const CivilTime& left = (b.Forward() || hours) ? first.start : first.last;
  // The ends follow the graph's order. Weeks from 7 Dec and 14 Dec read "7 Dec – 20 Dec" forward;
  // backward, the later week is bucket 0, and they read "20 Dec – 7 Dec". Hours use the start of
  // both end periods in either direction.
  const CivilTime& right = (!b.Forward() || hours) ? last.start : last.last;
  QString text = DateText(left, hours) + " \u2013 " + DateText(right, hours) + ", ";
  // Count() is what the graph holds and Wanted() what the span would need: 500 and 800 days give
  // "first 500 of 800 days shown".
  if (b.Truncated()) {
    return text + QCoreApplication::translate("vt::SpanText", "first %1 of %2 shown")
                      .arg(b.Count())
                      .arg(CountText(b.Wanted(), b.Grouping()));
  }
  return text + CountText(b.Count(), b.Grouping());
}

QString SpanTotalText(const Series& series, const std::optional<Series>& previous) {
  // No buckets give an empty text, even when there is a previous series.
  if (series.Buckets() == 0) return {};
  const auto amount = [&](int64_t n) {
    // Both totals are worded in the current series' measure, so that they can be compared.
    return QString::fromStdString(AmountText(n, series.Counted()));
  };
  QString text = Tr("total %1").arg(amount(series.GrandTotal()));
  if (previous)
    text += QStringLiteral(", ") + Tr("previous %1").arg(amount(previous->GrandTotal()));
  return text;
}

}  // namespace vt
