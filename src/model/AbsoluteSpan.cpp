/*
 * Reads and writes the dates that bound an absolute span, and counts the span in buckets of the
 * view's grouping. ParseSpanDate and SpanDateText share the convention that midnight is written as
 * a bare date. FrameOf relies on it too: it puts the two stored ends in time order, widens a bare
 * later date to the end of its day, and has the grouping's scale find the tile that holds it.
 */
#include "AbsoluteSpan.h"

#include <cstdio>

#include "PeriodScale.h"

namespace vt {
namespace {

// Ends further apart than this many buckets, or further out than kFarthest seconds, are no span
// a person entered: a damaged file. They get no buckets rather than arithmetic that overflows.
constexpr int64_t kMostBuckets = int64_t{1} << 32;
constexpr int64_t kFarthest = int64_t{1} << 56;

// A date alone, at 00:00:00, stands for its whole day: the day's last second.
int64_t WidenDateAlone(int64_t seconds) {
  const CivilTime c = Decompose(LogTime::FromSeconds(seconds));
  // Midnight typed out in full gives the same seconds as the bare date, so it is widened too.
  if (c.hour != 0 || c.minute != 0 || c.second != 0) return seconds;
  return Compose(c.year, c.month, c.day, 23, 59, 59).Seconds();
}

bool ReadDigits(std::string_view text, size_t from, size_t count, int64_t& value) {
  if (from + count > text.size()) return false;
  value = 0;
  for (size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

std::optional<LogTime> ParseSpanDate(std::string_view text) {
  const size_t dash = text.find('-');
  if (dash == std::string_view::npos || dash < 1 || dash > 4) return std::nullopt;
  // The length settles the form: with a four-digit year, dash is 4, so a date has 10 characters
  // and a date with time 19. The fixed indexes below rely on this check to stay inside the text.
  const bool dateOnly = text.size() == dash + 6;
  if (!dateOnly && text.size() != dash + 15) return std::nullopt;
  int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool ok = ReadDigits(text, 0, dash, year) && ReadDigits(text, dash + 1, 2, month) &&
            text[dash + 3] == '-' && ReadDigits(text, dash + 4, 2, day);
  if (ok && !dateOnly) {
    ok = text[dash + 6] == 'T' && ReadDigits(text, dash + 7, 2, hour) && text[dash + 9] == ':' &&
         ReadDigits(text, dash + 10, 2, minute) && text[dash + 12] == ':' &&
         ReadDigits(text, dash + 13, 2, second);
  }
  // The day has no upper bound here, as that depends on the month; the round trip through Compose
  // and Decompose settles it.
  if (!ok || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  const CivilTime typed{year,          int32_t(month),  int32_t(day),
                        int32_t(hour), int32_t(minute), int32_t(second)};
  const LogTime time = Compose(typed);
  // A day past the end of its month reads back as another date.
  if (Decompose(time) != typed) return std::nullopt;
  return time;
}

std::string SpanDateText(LogTime time) {
  const CivilTime c = Decompose(time);
  char text[64];
  if (c.hour == 0 && c.minute == 0 && c.second == 0) {
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d", static_cast<long long>(c.year), c.month,
                  c.day);
  } else {
    std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02d",
                  static_cast<long long>(c.year), c.month, c.day, c.hour, c.minute, c.second);
  }
  return text;
}

std::optional<AbsoluteFrame> FrameOf(const AViews& view) {
  const PeriodScale* scale = ScaleOf(view.Grouping);
  if (!view.UseTime || view.Relative || !scale) return std::nullopt;
  const int64_t start = view.StartA.Seconds(), finish = view.FinishA.Seconds();
  // Checked before any calendar or tile arithmetic is done on the ends.
  if (start < -kFarthest || start > kFarthest || finish < -kFarthest || finish > kFarthest) {
    return std::nullopt;
  }
  const bool forward = start <= finish;
  AbsoluteFrame frame;
  frame.earlier = forward ? start : finish;
  // Only the later end is widened. With both ends on the same date and buckets of one hour, the
  // later end becomes 23:59:59 and falls in tile 23, so Length() is 24.
  const int64_t later = WidenDateAlone(forward ? finish : start);
  frame.last = scale->TileOf(frame.earlier, later);
  if (frame.last >= kMostBuckets) return std::nullopt;
  frame.enteredStart = forward ? frame.last : 0;
  frame.enteredFinish = forward ? 0 : frame.last;
  return frame;
}

}  // namespace vt
