// Patterns of category elements and exclusions, and the values of a visit they are matched
// against.
//
// A pattern with `*` (any run of bytes) or `?` (one byte) must match the whole value. Without a
// wildcard the rule depends on what is matched:
//   host:  "a/b" is an address block (CIDR, IPv4 or IPv6) holding the host's address; a pattern
//          ending in '.' or ':' is a prefix of the host; anything else is the host itself or a
//          name it is a subdomain of ("example.com" takes "www.example.com").
//   other: the value contains the pattern.
// Hosts and agents compare without regard to ASCII case; referrers and files byte for byte. An
// empty pattern matches nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vt {

enum class MatchRule { Host, Text, TextNoCase };

// Whether the wildcard pattern matches the whole value.
bool WildcardMatch(std::string_view pattern, std::string_view value, bool ignoreCase);
bool ContainsNoCase(std::string_view value, std::string_view part);
bool EqualNoCase(std::string_view a, std::string_view b);

// Why a host pattern can never match, for the one who enters it: an address block whose address
// is none (or carries a zone, "%eth0") or whose length is past the address's bits ("/33",
// "/129"). Empty when the pattern is sound.
std::string HostPatternFault(std::string_view text);

// A pattern read once and matched against many values.
class Pattern {
 public:
  Pattern() = default;
  Pattern(std::string_view text, MatchRule rule);
  bool Matches(std::string_view value) const;

 private:
  enum class Kind { Nothing, Wildcard, Block, Prefix, Domain, Contains };
  bool InBlock(std::string_view host) const;

  Kind kind_ = Kind::Nothing;
  bool ignoreCase_ = false;
  std::string text_;
  // An address block: the address in network order (IPv4 in the first four bytes), and the
  // number of leading bits that must agree.
  bool v6_ = false;
  std::array<uint8_t, 16> address_{};
  int bits_ = 0;
};

// Whether host is name or one of its subdomains, without regard to case.
bool InDomain(std::string_view host, std::string_view name);

// The request's path: the part after the method up to the first '?' or blank.
std::string_view RequestPath(std::string_view request);
// The host part of a referrer URL in lower case (between "://" and the next '/', '?', '#' or
// ':'); empty when the referrer names no host ("-", an empty text, no "://").
std::string ReferrerSite(std::string_view referrer);

}  // namespace vt
