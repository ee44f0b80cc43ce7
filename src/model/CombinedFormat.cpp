#include "CombinedFormat.h"

#include <initializer_list>
#include <limits>

#include "B23Policy.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vt {
namespace {

bool IsSkipped(char c) {
  return c == ' ' || c == '[' || c == '"';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Most tokens are short: look at their first bytes before handing the rest to memchr.
size_t FindByte(std::string_view s, char c, size_t from) {
#if defined(__SSE2__)
  // One 16-byte comparison settles most tokens; memchr takes the long ones.
  if (s.size() - from >= 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + from));
    unsigned mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
    if (mask != 0) return from + static_cast<size_t>(__builtin_ctz(mask));
    return s.find(c, from + 16);
  }
#endif
  return s.find(c, from);
}

// Whether the quote at `at` follows an odd number of backslashes after `from`.
bool EscapedAt(std::string_view line, size_t at, size_t from) {
  size_t slashes = 0;
  while (at - slashes > from && line[at - slashes - 1] == '\\') ++slashes;
  return slashes % 2 == 1;
}

}  // namespace

std::string_view NextTokenView(std::string_view line, size_t& position) {
  size_t p = position;
  while (p < line.size() && IsSkipped(line[p])) ++p;
  if (p >= line.size()) {
    position = p;
    return {};
  }
  char end = ' ';
  if (p > 0 && line[p - 1] == '"')
    end = '"';
  else if (p > 0 && line[p - 1] == '[')
    end = ']';
  size_t stop = FindByte(line, end, p);
  // Inside quotes, a quote after an odd number of backslashes is part of the text (\").
  while (end == '"' && stop != std::string_view::npos && line[stop - 1] == '\\' &&
         EscapedAt(line, stop, p))
    stop = FindByte(line, end, stop + 1);
  if (stop == std::string_view::npos) stop = line.size();
  position = stop == line.size() ? stop : stop + 1;
  return std::string_view(line.data() + p, stop - p);
}

int32_t ReadNumber(std::string_view token) {
  size_t i = 0;
  while (i < token.size() && (token[i] == ' ' || (token[i] >= '\t' && token[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  // Accumulate toward the sign so that the most negative value is reachable, then clamp.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t value = 0;
  for (; i < token.size() && IsDigit(token[i]); ++i) {
    value = value * 10 + (token[i] - '0');
    if (value > kLimit) value = kLimit;
  }
  if (negative) return static_cast<int32_t>(-value);
  return value >= kLimit ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(value);
}

namespace {

// The field at [offset, offset + length) of the token, read as atol reads it.
int64_t NumberAt(std::string_view token, size_t offset, size_t length) {
  if (offset >= token.size()) return 0;
  std::string_view field = token.substr(offset, length);
  size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  int64_t value = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
    value = value * 10 + (field[i] - '0');
  return negative ? -value : value;
}

// Month name "Jan".."Dec" to 1..12; anything else (other letter case, too short) to 0.
int32_t MonthNumber(std::string_view token, size_t offset) {
  if (offset > token.size() || token.size() - offset < 3) return 0;
  // Letters packed into one number: a switch instead of twelve string comparisons per log line.
  auto key = [](char a, char b, char c) {
    return static_cast<uint32_t>(static_cast<unsigned char>(a)) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b)) << 8 |
           static_cast<unsigned char>(c);
  };
  switch (key(token[offset], token[offset + 1], token[offset + 2])) {
    case key('J', 'a', 'n'):
      return 1;
    case key('F', 'e', 'b'):
      return 2;
    case key('M', 'a', 'r'):
      return 3;
    case key('A', 'p', 'r'):
      return 4;
    case key('M', 'a', 'y'):
      return 5;
    case key('J', 'u', 'n'):
      return 6;
    case key('J', 'u', 'l'):
      return 7;
    case key('A', 'u', 'g'):
      return 8;
    case key('S', 'e', 'p'):
      return 9;
    case key('O', 'c', 't'):
      return 10;
    case key('N', 'o', 'v'):
      return 11;
    case key('D', 'e', 'c'):
      return 12;
    default:
      return 0;
  }
}

// Digits in every numeric field: the layout a log writes, read without the general field reader.
bool HasDigitFields(std::string_view t) {
  if (t.size() < 20) return false;
  for (size_t i : {0, 1, 7, 8, 9, 10, 12, 13, 15, 16, 18, 19}) {
    if (t[i] < '0' || t[i] > '9') return false;
  }
  return true;
}

// The time of a token with digit fields, by fixed offsets.
LogTime DigitFieldsTime(std::string_view t, int32_t month) {
  auto two = [&](size_t i) { return (t[i] - '0') * 10 + (t[i + 1] - '0'); };
  return Compose(two(7) * 100 + two(9), month, two(0), two(12), two(15), two(18));
}

}  // namespace

bool ReadLogDate(std::string_view t, LogTime& time) {
  if (!HasDigitFields(t) || t[2] != '/' || t[6] != '/' || t[11] != ':' || t[14] != ':' ||
      t[17] != ':') {
    return false;
  }
  int32_t month = MonthNumber(t, 3);
  if (month == 0) return false;
  time = DigitFieldsTime(t, month);
  return true;
}

LogTime ParseLogDate(std::string_view token) {
  if (HasDigitFields(token)) return DigitFieldsTime(token, MonthNumber(token, 3));
  // A zero byte ends the token, as it ends a C string.
  token = token.substr(0, token.find('\0'));
  int64_t day = NumberAt(token, 0, 2), year = NumberAt(token, 7, 4), hour = NumberAt(token, 12, 2),
          minute = NumberAt(token, 15, 2), second = NumberAt(token, 18, 2);
  return Compose(year, MonthNumber(token, 3), static_cast<int32_t>(day), static_cast<int32_t>(hour),
                 static_cast<int32_t>(minute), static_cast<int32_t>(second));
}

namespace {

// The tokens of a line at the places of the fields; `tokens`: how many it has, up to 9 counted.
struct Tokens {
  int tokens = 0;
  std::string_view host, date, request, status, bytes, referrer, agent;
};

// A zero byte ends a line, as it ends a C string.
std::string_view UpToZero(std::string_view line) {
  return line.substr(0, line.find('\0'));
}

Tokens SplitLine(std::string_view line) {
  line = UpToZero(line);
  Tokens f;
  size_t position = 0;
  for (int index = 0; index < 9; ++index) {
    std::string_view token = NextTokenView(line, position);
    if (token.empty()) break;
    f.tokens = index + 1;
    switch (index) {
      case 0:
        f.host = token;
        break;
      case 3:
        f.date = token;
        break;
      case 4:
        f.request = token;
        break;
      case 5:
        f.status = token;
        break;
      case 6:
        f.bytes = token;
        break;
      case 7:
        f.referrer = token;
        break;
      case 8:
        f.agent = token;
        break;
      default:
        break;
    }
  }
  return f;
}

// The offset after a log date's clock (" -0700"), when the token has one.
void ReadZone(std::string_view date, LineTime& time) {
  if (date.size() < 26 || date[20] != ' ' || (date[21] != '+' && date[21] != '-')) return;
  int32_t digits[4];
  for (int i = 0; i < 4; ++i) {
    if (!IsDigit(date[22 + i])) return;
    digits[i] = date[22 + i] - '0';
  }
  const int32_t seconds = (digits[0] * 10 + digits[1]) * 3600 + (digits[2] * 10 + digits[3]) * 60;
  time.basis = TimeBasis::Offset;
  time.offsetSeconds = date[21] == '-' ? -seconds : seconds;
}

// The quick reading of the line almost every log is written in: host, two plain tokens, the date
// with its zone in brackets, the quoted request, status, bytes, the quoted referrer and agent, one
// space between each. It checks the shape as it goes, in one pass and without the token rules'
// general search, and turns the line down (false) at anything else: a double blank, an empty or
// odd token, a quote after a backslash, a zero byte. Every line it reads it reads as
// ReadCombinedPlain does.
class QuickLine {
 public:
  explicit QuickLine(std::string_view line) : s_(line.data()), n_(line.size()) {}

  bool Read(LineFields& f) {
    size_t at = 0;
    if (!Plain(at, f.host) || !Plain(at, ignored_) || !Plain(at, ignored_)) return false;
    if (!Date(at, f.time)) return false;
    if (!Quoted(at, f.request) || !Blank(at) || !Number(at, f.status, false) ||
        !Number(at, f.bytes, true))
      return false;
    // What follows the agent is no field: the token rules read nine tokens at most.
    return Quoted(at, f.referrer) && Blank(at) && Quoted(at, f.agent);
  }

  // The host alone, as Read finds it (false where Read would turn the line down there).
  bool Host(std::string_view& host) {
    size_t at = 0;
    return Plain(at, host);
  }

 private:
  static bool Starts(char c) { return c != ' ' && c != '[' && c != '"' && c != '\0'; }

  // The first `c` or zero byte from `at` on; n_ when neither comes.
  size_t Find(size_t at, char c) const {
#if defined(__SSE2__)
    const __m128i want = _mm_set1_epi8(c), zero = _mm_setzero_si128();
    auto matches = [&](size_t from) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s_ + from));
      return static_cast<unsigned>(_mm_movemask_epi8(
          _mm_or_si128(_mm_cmpeq_epi8(bytes, want), _mm_cmpeq_epi8(bytes, zero))));
    };
    for (; at + 16 <= n_; at += 16) {
      if (const unsigned mask = matches(at)) return at + static_cast<size_t>(__builtin_ctz(mask));
    }
    // The last bytes, in the 16 that end the line (the agent's quote mostly ends it), leaving
    // out those already looked at.
    if (at < n_ && n_ >= 16) {
      const size_t from = n_ - 16;
      const unsigned mask = matches(from) >> (at - from);
      return mask != 0 ? at + static_cast<size_t>(__builtin_ctz(mask)) : n_;
    }
#endif
    for (; at < n_; ++at)
      if (s_[at] == c || s_[at] == '\0') return at;
    return n_;
  }

  // A token at `at` that ends at a blank; `at` moves past the blank.
  bool Plain(size_t& at, std::string_view& token) {
    if (at >= n_ || !Starts(s_[at])) return false;
    const size_t stop = at + 1 < n_ && s_[at + 1] == ' ' ? at + 1 : Find(at + 1, ' ');
    if (stop >= n_ || s_[stop] != ' ') return false;
    token = std::string_view(s_ + at, stop - at);
    at = stop + 1;
    return true;
  }

  // "[DD/Mon/YYYY:HH:MM:SS +hhmm] ": every byte of it is checked by its place, so none is a
  // bracket or zero byte and the token is those 26 bytes.
  bool Date(size_t& at, LineTime& time) {
    constexpr size_t kToken = 26;
    if (at + kToken + 3 > n_ || s_[at] != '[' || s_[at + kToken + 1] != ']' ||
        s_[at + kToken + 2] != ' ')
      return false;
    const char* t = s_ + at + 1;
#if defined(__SSE2__)
    if (!HasDateLayout(t)) return false;
    const int32_t month = MonthNumber(std::string_view(t, kToken), 3);
    if (month == 0) return false;
    auto two = [t](size_t i) { return (t[i] - '0') * 10 + (t[i + 1] - '0'); };
    time.clock = Compose(two(7) * 100 + two(9), month, two(0), two(12), two(15), two(18));
    const int32_t offset = two(22) * 3600 + two(24) * 60;
    time.basis = TimeBasis::Offset;
    time.offsetSeconds = t[21] == '-' ? -offset : offset;
#else
    const std::string_view token(t, kToken);
    if (!ReadLogDate(token, time.clock)) return false;
    ReadZone(token, time);
    if (time.basis != TimeBasis::Offset) return false;
#endif
    at += kToken + 3;
    return true;
  }

#if defined(__SSE2__)
  // Whether the 26 bytes at t have a digit at every digit place of "DD/Mon/YYYY:HH:MM:SS +hhmm"
  // and its separators at theirs (the month's letters are not looked at): the checks of
  // ReadLogDate and ReadZone, two loads of 16 bytes at a time.
  static bool HasDateLayout(const char* t) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));        // t[0, 16)
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 10));  // t[10, 26)
    auto notDigits = [](__m128i bytes) {
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
          _mm_cmplt_epi8(bytes, _mm_set1_epi8('0')), _mm_cmpgt_epi8(bytes, _mm_set1_epi8('9')))));
    };
    auto equal = [](__m128i bytes, __m128i want) {
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, want)));
    };
    auto bits = [](std::initializer_list<int> places) {
      unsigned b = 0;
      for (int p : places) b |= 1u << p;
      return b;
    };
    const unsigned lowDigits = bits({0, 1, 7, 8, 9, 10, 12, 13, 15});
    const unsigned lowSeparators = bits({2, 6, 11, 14});
    const __m128i lowWant = _mm_setr_epi8(0, 0, '/', 0, 0, 0, '/', 0, 0, 0, 0, ':', 0, 0, ':', 0);
    // Places in t[10, 26): t[16], t[18], t[19], t[22..25] and again those t[0, 16) holds.
    const unsigned highDigits = bits({0, 2, 3, 5, 6, 8, 9, 12, 13, 14, 15});
    const unsigned highSeparators = bits({1, 4, 7, 10});
    const __m128i highWant = _mm_setr_epi8(0, ':', 0, 0, ':', 0, 0, ':', 0, 0, ' ', 0, 0, 0, 0, 0);
    return (notDigits(low) & lowDigits) == 0 && (notDigits(high) & highDigits) == 0 &&
           (~equal(low, lowWant) & lowSeparators) == 0 &&
           (~equal(high, highWant) & highSeparators) == 0 && (t[21] == '+' || t[21] == '-');
  }
#endif

  // A quoted token at `at` (its opening quote), whose closing quote follows no backslash; `at`
  // moves past the closing quote.
  bool Quoted(size_t& at, std::string_view& token) {
    if (at + 1 >= n_ || s_[at] != '"' || !Starts(s_[at + 1])) return false;
    const size_t from = at + 1;
    const size_t stop =
        s_[from] == '-' && from + 1 < n_ && s_[from + 1] == '"' ? from + 1 : Find(from, '"');
    if (stop >= n_ || s_[stop] != '"' || s_[stop - 1] == '\\') return false;
    token = std::string_view(s_ + from, stop - from);
    at = stop + 1;
    return true;
  }

  bool Blank(size_t& at) const {
    if (at >= n_ || s_[at] != ' ') return false;
    ++at;
    return true;
  }

  // A number of at most 9 digits ended by a blank (or, with `dash`, a lone "-", which reads 0);
  // `at` moves past the blank.
  bool Number(size_t& at, int32_t& value, bool dash) {
    if (dash && at + 1 < n_ && s_[at] == '-' && s_[at + 1] == ' ') {
      value = 0;
      at += 2;
      return true;
    }
    int32_t v = 0;
    size_t i = at;
    for (; i < n_ && i - at < 9 && IsDigit(s_[i]); ++i) v = v * 10 + (s_[i] - '0');
    if (i == at || i >= n_ || s_[i] != ' ') return false;  // a tenth digit is no blank
    value = v;
    at = i + 1;
    return true;
  }

  const char* s_;
  size_t n_;
  std::string_view ignored_;
};

class Combined final : public LineFormat {
 public:
  std::string_view Name() const override { return "combined"; }

  bool FindsHostAlone() const override { return true; }
  std::string_view HostOf(std::string_view line) const override {
    std::string_view host;
    if (b23switch::kQuickLines && QuickLine(line).Host(host)) return host;
    size_t position = 0;
    return NextTokenView(UpToZero(line), position);
  }

  LineFields Read(std::string_view line, LineScratch&) const override {
    LineFields f;
    if (b23switch::kQuickLines && QuickLine(line).Read(f)) return f;
    return ReadCombinedPlain(line);
  }
};

}  // namespace

LineFields ReadCombinedPlain(std::string_view line) {
  Tokens t = SplitLine(line);
  LineFields f;
  f.host = t.host;
  f.request = t.request;
  f.referrer = t.referrer;
  f.agent = t.agent;
  f.status = ReadNumber(t.status);
  f.bytes = ReadNumber(t.bytes);
  if (t.tokens < 7) {
    f.fault = LineFault::TooFewFields;
  } else if (!ReadLogDate(t.date, f.time.clock)) {
    f.fault = LineFault::NoDate;
  } else {
    ReadZone(t.date, f.time);
  }
  if (f.fault != LineFault::None && t.tokens > 3) f.time.clock = ParseLogDate(t.date);
  return f;
}

const LineFormat& CombinedFormat() {
  static const Combined format;
  return format;
}

}  // namespace vt
