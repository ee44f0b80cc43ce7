/*
 * Cuts an access-log line into views of its fields and reads its numbers and date. NextTokenView
 * does the cutting: SplitLine calls it with one running position and files the tokens by index,
 * and ParseLine then has the date token checked and read. Apart from NextToken, nothing copies
 * text, so the line's characters must outlive the fields taken from it.
 */
#include "LogLine.h"

#include <limits>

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
    // The size test keeps this load inside the line. Its subtraction is unsigned, so `from` must
    // not exceed the size; NextTokenView returns early at the line's end.
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + from));
    unsigned mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
    if (mask != 0) return from + static_cast<size_t>(__builtin_ctz(mask));
    return s.find(c, from + 16);
  }
#endif
  return s.find(c, from);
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
  // For `"GET / HTTP/1.0" 200` from position 0, p is 1, the closing quote is found at 15 and the
  // next call starts at 16. Without a closing character the token takes the rest of the line.
  size_t stop = FindByte(line, end, p);
  if (stop == std::string_view::npos) stop = line.size();
  position = stop == line.size() ? stop : stop + 1;
  return std::string_view(line.data() + p, stop - p);
}

size_t NextToken(std::string_view line, std::string& buffer, size_t& position) {
  std::string_view token = NextTokenView(line, position);
  buffer.assign(token);
  return token.size();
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
    // Clamping at every digit keeps the next multiplication within 64 bits, however long the
    // number. "2147483648" ends as 2147483647, and with a minus sign as -2147483648.
    if (value > kLimit) value = kLimit;
  }
  if (negative) return static_cast<int32_t>(-value);
  return value >= kLimit ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(value);
}

LineFields SplitLine(std::string_view line) {
  line = line.substr(0, line.find('\0'));
  LineFields f;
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
      // Tokens 1 and 2 are counted but not kept.
      default:
        break;
    }
  }
  return f;
}

bool IsLogDate(std::string_view t) {
  LogTime ignored;
  return ReadLogDate(t, ignored);
}

ParsedLine ParseLine(std::string_view line) {
  ParsedLine p;
  p.fields = SplitLine(line);
  p.request = p.fields.tokens >= 7 && ReadLogDate(p.fields.date, p.time);
  // ReadLogDate leaves the time alone when it fails, and is not called below 7 tokens, so the time
  // is still 0 here.
  if (!p.request && p.fields.tokens > 3) p.time.ParseLogDate(p.fields.date);
  return p;
}

}  // namespace vt
