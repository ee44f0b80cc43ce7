// The combined log format, and the common one it reads too: the first implementation of the
// line-format door (LineFormat.h).
//
// A line is cut into tokens. A token starts at the first character that is not a blank, "[" or
// double quote. When the character just before it is a double quote the token runs to the next
// double quote; after "[" to the next "]"; otherwise to the next blank. A blank is the space
// character (a tab belongs to a token). The closing character is passed over and is not part of
// the token. A line's text ends at its first zero byte.
//
// Token 0 is the host, 3 the date (DD/Mon/YYYY:HH:MM:SS, anything may follow: the zone is not
// read), 4 the request, 5 the status, 6 the bytes, 7 the referrer and 8 the agent; a missing token
// reads as empty (a number as 0). A line is a request when it has 7 tokens or more and token 3 is
// a log date. The time of a line that is not a request is read from fixed offsets as
// ParseLogDate reads any token (0 with 3 tokens or fewer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "LineFormat.h"
#include "LogTime.h"

namespace vt {

const LineFormat& CombinedFormat();

// A line read by the token rules alone, as CombinedFormat().Read reads it: the format reads most
// lines by a quicker way that gives the same fields, and every other line this way.
LineFields ReadCombinedPlain(std::string_view line);

// The next token of the line as a view into it, empty when the line has no more; `position` is
// kept by the caller between calls (0 at the start of the line).
std::string_view NextTokenView(std::string_view line, size_t& position);

// A number field read as atol reads it (blanks, sign, digits), clamped to the 32-bit range.
int32_t ReadNumber(std::string_view token);

// Reads a log date token laid out as DD/Mon/YYYY:HH:MM:SS (anything may follow) into `time`;
// false, leaving `time` alone, for any other token. One pass both checks and reads it.
bool ReadLogDate(std::string_view token, LogTime& time);

// Reads any token as a log date by fixed offsets, each field as atol reads it; an unknown month
// reads as January. A zero byte ends the token.
LogTime ParseLogDate(std::string_view token);

}  // namespace vt
