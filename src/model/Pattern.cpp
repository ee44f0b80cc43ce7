/*
 * Matches log values against patterns typed as text, and cuts the path out of a request and the
 * site out of a referrer. The Pattern constructor settles once which kind of match a text asks
 * for, and Matches then only dispatches on that kind to the wildcard, address block, prefix,
 * domain or substring test. Letter case is folded for ASCII only, whatever the locale.
 * HostPatternFault repeats the constructor's reading of an address block to word a message for the
 * user, so a change to what counts as a block must be made in both.
 */
#include "Pattern.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>

namespace vt {
namespace {

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameByte(char a, char b, bool ignoreCase) {
  return a == b || (ignoreCase && Lower(a) == Lower(b));
}

bool EndsWithNoCase(std::string_view value, std::string_view end) {
  return value.size() >= end.size() && EqualNoCase(value.substr(value.size() - end.size()), end);
}

// Parses an IPv4 or IPv6 address; false when the text is neither.
bool ParseAddress(std::string_view text, bool& v6, std::array<uint8_t, 16>& out) {
  // 45 characters is the longest an IPv6 address can be written, with an IPv4 tail. The copy on
  // the next line is needed because inet_pton wants a terminated string, which a view does not
  // promise.
  if (text.empty() || text.size() > 45) return false;
  std::string z(text);
  out.fill(0);
  if (inet_pton(AF_INET, z.c_str(), out.data()) == 1) {
    v6 = false;
    return true;
  }
  if (inet_pton(AF_INET6, z.c_str(), out.data()) == 1) {
    v6 = true;
    return true;
  }
  return false;
}

}  // namespace

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!SameByte(a[i], b[i], true)) return false;
  }
  return true;
}

bool ContainsNoCase(std::string_view value, std::string_view part) {
  auto hit = std::search(value.begin(), value.end(), part.begin(), part.end(),
                         [](char a, char b) { return Lower(a) == Lower(b); });
  // Searching an empty value returns its end even for an empty part, so that case is tested apart:
  // an empty part is contained in every value.
  return hit != value.end() || part.empty();
}

namespace {

// Whether a piece of a pattern without '*' matches value at `at` ('?' takes any byte).
bool PieceAt(std::string_view piece, std::string_view value, size_t at, bool ignoreCase) {
  // The subtraction is unsigned, so `at` must not exceed the value's size; the callers check this
  // before they call.
  if (value.size() - at < piece.size()) return false;
  for (size_t i = 0; i < piece.size(); ++i) {
    if (piece[i] != '?' && !SameByte(piece[i], value[at + i], ignoreCase)) return false;
  }
  return true;
}

// The first place at or after `from` where the piece matches, or npos.
size_t FindPiece(std::string_view piece, std::string_view value, size_t from, bool ignoreCase) {
  for (size_t at = from; at + piece.size() <= value.size(); ++at) {
    if (PieceAt(piece, value, at, ignoreCase)) return at;
  }
  return std::string_view::npos;
}

}  // namespace

// The pieces between the stars are placed left to right, each at the first place after the one
// before: where a match exists this one does, and the value is passed over once, so the time is
// linear in the value (times the length of the longest piece), never value x pattern.
bool WildcardMatch(std::string_view pattern, std::string_view value, bool ignoreCase) {
  size_t star = pattern.find('*');
  if (star == std::string_view::npos)
    return pattern.size() == value.size() && PieceAt(pattern, value, 0, ignoreCase);
  const std::string_view first = pattern.substr(0, star);
  const std::string_view last = pattern.substr(pattern.rfind('*') + 1);
  // The length test comes first: it keeps the subtraction below from wrapping and stops the two
  // ends from sharing bytes. "ab*ba" needs 4 bytes, so "aba" fails although it starts with "ab"
  // and ends with "ba".
  if (first.size() + last.size() > value.size() || !PieceAt(first, value, 0, ignoreCase) ||
      !PieceAt(last, value, value.size() - last.size(), ignoreCase)) {
    return false;
  }
  // The middle pieces lie between the first piece and the last.
  const std::string_view middle = value.substr(0, value.size() - last.size());
  size_t at = first.size();
  // What is left lies between the first star and the last, with the last star still on it: "a*b*c"
  // gives "b*", and a pattern with one star gives nothing. On "axbxc" the piece "b" is then sought
  // in "axbx" from 1 and found at 2.
  std::string_view rest = pattern.substr(star + 1, pattern.size() - star - 1 - last.size());
  while (!rest.empty()) {
    const size_t next = rest.find('*');
    const std::string_view piece = rest.substr(0, next);
    // Neighbouring stars leave an empty piece, which asks for nothing, so "**" acts as "*".
    if (!piece.empty()) {
      const size_t found = FindPiece(piece, middle, at, ignoreCase);
      if (found == std::string_view::npos) return false;
      at = found + piece.size();
    }
    if (next == std::string_view::npos) break;
    rest.remove_prefix(next + 1);
  }
  return true;
}

bool InDomain(std::string_view host, std::string_view name) {
  if (name.empty()) return false;
  if (EqualNoCase(host, name)) return true;
  return host.size() > name.size() && host[host.size() - name.size() - 1] == '.' &&
         EndsWithNoCase(host, name);
}

std::string HostPatternFault(std::string_view text) {
  const size_t slash = text.find('/');
  // Only a text with a slash and no wildcard is read as a block; for others there is no fault to
  // tell, and the empty result means just that.
  if (slash == std::string_view::npos || text.find_first_of("*?") != std::string_view::npos)
    return {};
  const std::string shown = "'" + std::string(text) + "'";
  bool v6 = false;
  std::array<uint8_t, 16> address{};
  if (!ParseAddress(text.substr(0, slash), v6, address)) {
    return shown + " is not an address block: before the / comes an IPv4 or IPv6 address" +
           (text.substr(0, slash).find('%') != std::string_view::npos ? ", without a zone" : "");
  }
  const std::string_view length = text.substr(slash + 1);
  int bits = -1;
  auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), bits);
  const int most = v6 ? 128 : 32;
  // from_chars stops at the first character it cannot use, so `end` is checked too: "24x" would
  // otherwise pass as 24.
  if (ec != std::errc() || end != length.data() + length.size() || bits < 0 || bits > most) {
    return shown + " is not an address block: after the / comes a length of 0 to " +
           std::to_string(most) + " bits";
  }
  return {};
}

Pattern::Pattern(std::string_view text, MatchRule rule) : text_(text) {
  if (text.empty()) return;
  // Only the wildcard and substring tests look at this flag; the prefix and domain tests ignore
  // case whatever it says.
  ignoreCase_ = rule != MatchRule::Text;
  // The order of these tests decides the kind. Wildcards come first under every rule, so a host
  // text with both a star and a slash is a wildcard, not a block.
  if (text.find_first_of("*?") != std::string_view::npos) {
    kind_ = Kind::Wildcard;
  } else if (rule != MatchRule::Host) {
    kind_ = Kind::Contains;
  } else if (size_t slash = text.find('/'); slash != std::string_view::npos) {
    std::string_view length = text.substr(slash + 1);
    auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), bits_);
    bool ok = ec == std::errc() && end == length.data() + length.size() && !length.empty() &&
              ParseAddress(text.substr(0, slash), v6_, address_);
    // The limit depends on v6_, which ParseAddress has just set, so the address must be parsed
    // before the length is judged. A text that fails either test leaves kind_ as it was.
    if (ok && bits_ >= 0 && bits_ <= (v6_ ? 128 : 32)) kind_ = Kind::Block;
  } else if (text.back() == '.' || text.back() == ':') {
    kind_ = Kind::Prefix;
  } else {
    kind_ = Kind::Domain;
  }
}

bool Pattern::InBlock(std::string_view host) const {
  bool v6 = false;
  std::array<uint8_t, 16> a;
  // A host that is a name, or an address of the other family, is in no block, not even one of
  // length 0.
  if (!ParseAddress(host, v6, a) || v6 != v6_) return false;
  // Whole bytes are compared first, then the leading bits of the next one. A length of 20 gives 2
  // whole bytes and 4 bits, mask 0xF0, so a third byte of 31 agrees with 16 but 32 does not.
  int whole = bits_ / 8, rest = bits_ % 8;
  if (!std::equal(a.begin(), a.begin() + whole, address_.begin())) return false;
  // Besides ending the test for whole-byte lengths, this keeps a length of 128 from reading a[16],
  // past the array.
  if (rest == 0) return true;
  uint8_t mask = static_cast<uint8_t>(0xFF << (8 - rest));
  return (a[whole] & mask) == (address_[whole] & mask);
}

bool Pattern::Matches(std::string_view value) const {
  switch (kind_) {
    case Kind::Nothing:
      return false;
    case Kind::Wildcard:
      return WildcardMatch(text_, value, ignoreCase_);
    case Kind::Block:
      return InBlock(value);
    case Kind::Prefix:
      return value.size() >= text_.size() && EqualNoCase(value.substr(0, text_.size()), text_);
    case Kind::Domain:
      return InDomain(value, text_);
    case Kind::Contains:
      return ignoreCase_ ? ContainsNoCase(value, text_)
                         : value.find(text_) != std::string_view::npos;
  }
  return false;
}

std::string_view RequestPath(std::string_view request) {
  size_t blank = request.find(' ');
  // The path is what follows the first blank, so a request without one has no path. "GET /a/b?x=1
  // HTTP/1.1" gives "/a/b", a view that lives only as long as the request's text.
  if (blank == std::string_view::npos) return {};
  std::string_view rest = request.substr(blank + 1);
  // A plain loop: find_first_of looks each byte up in its set, several times the work, and a load
  // asks this of every distinct request.
  size_t end = 0;
  while (end < rest.size() && rest[end] != '?' && rest[end] != ' ') ++end;
  return rest.substr(0, end);
}

std::string ReferrerSite(std::string_view referrer) {
  size_t scheme = referrer.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = referrer.substr(scheme + 3);
  // A port, path, query or fragment ends the site, and with none of them the whole rest is taken.
  // "Host.Example:8080/x" after the scheme gives "host.example"; lower case makes spellings of one
  // site equal.
  std::string site(rest.substr(0, rest.find_first_of("/?#:")));
  for (char& c : site) c = Lower(c);
  return site;
}

}  // namespace vt
