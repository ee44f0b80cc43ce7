// Reading an access-log line: the tokenizer and the fields a line supplies to a visit.
//
// A token starts at the first character that is not a blank, "[" or double quote. When the
// character just before it is a double quote the token runs to the next double quote; after "["
// to the next "]"; otherwise to the next blank. A blank is the space character (a tab belongs to
// a token). The closing character is passed over and is not part of the token.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "LogTime.h"

namespace vt {

// The next token of the line as a view into it, empty when the line has no more; `position` is
// kept by the caller between calls (0 at the start of the line).
std::string_view NextTokenView(std::string_view line, size_t& position);

// The same, copying the token into `buffer`; returns its length (0: no more tokens).
size_t NextToken(std::string_view line, std::string& buffer, size_t& position);

// A number field read as atol reads it (blanks, sign, digits), clamped to the 32-bit range.
int32_t ReadNumber(std::string_view token);

// The fields of a log line as views into it.
struct LineFields {
  int tokens = 0;  // how many tokens the line has, up to 10 counted
  std::string_view host, date, request, status, bytes, referrer, agent;
};
LineFields SplitLine(std::string_view line);

// Whether a date token has the layout DD/Mon/YYYY:HH:MM:SS (anything may follow).
bool IsLogDate(std::string_view token);

// A line read once, for both a visit made from it and the loader: its fields, whether it is a
// request (7 tokens or more, token 3 a log date) and its time. The time of a line that is not a
// request is read from fixed offsets as ParseLogDate reads any token (0 with 3 tokens or fewer).
struct ParsedLine {
  LineFields fields;
  bool request = false;
  LogTime time;
};
ParsedLine ParseLine(std::string_view line);

}  // namespace vt
