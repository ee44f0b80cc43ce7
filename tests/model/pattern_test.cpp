#include "Pattern.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace vt {
namespace {

TEST(Pattern, MatchesByTheRulesOfWhatItIsMatchedAgainst) {
  constexpr MatchRule H = MatchRule::Host, T = MatchRule::Text, N = MatchRule::TextNoCase;
  struct Case {
    const char* pattern;
    MatchRule rule;
    const char* value;
    bool want;
  } cases[] = {
      // Names and their subdomains, without regard to case, never a mere suffix.
      {"example.com", H, "example.com", true},
      {"example.com", H, "www.Example.COM", true},
      {"example.com", H, "badexample.com", false},
      {"example.com", H, "example.com.evil.net", false},
      {"www.example.com", H, "example.com", false},
      // Address and name prefixes end in '.' or ':'.
      {"10.0.", H, "10.0.3.4", true},
      {"10.0.", H, "110.0.3.4", false},
      {"2001:db8:", H, "2001:DB8::1", true},
      {"10.0", H, "10.0.3.4", false},  // no dot at the end: a name, not a prefix
      // Address blocks, IPv4 and IPv6, bits that are not whole bytes, and what is no block.
      {"192.168.0.0/16", H, "192.168.200.1", true},
      {"192.168.0.0/16", H, "192.169.0.1", false},
      {"10.0.0.0/9", H, "10.127.255.255", true},
      {"10.0.0.0/9", H, "10.128.0.0", false},
      {"0.0.0.0/0", H, "203.0.113.9", true},
      {"0.0.0.0/0", H, "2001:db8::1", false},
      {"192.168.1.7/32", H, "192.168.1.7", true},
      {"192.168.1.7/32", H, "192.168.1.8", false},
      {"2001:db8::/32", H, "2001:db8:ffff::1", true},
      {"2001:db8::/32", H, "2001:db9::1", false},
      {"2001:db8::/33", H, "2001:db8:8000::", false},
      {"192.168.0.0/16", H, "host.192.168.0.0", false},
      {"192.168.0.0/33", H, "192.168.0.1", false},
      {"192.168.0.0/x", H, "192.168.0.1", false},
      {"example.com/16", H, "example.com", false},
      // Wildcards match the whole value.
      {"*.example.com", H, "a.b.EXAMPLE.com", true},
      {"*.example.com", H, "example.com", false},
      {"crawl-?"
       "?-*",
       H, "crawl-66-249.googlebot.com", true},
      {"crawl-?"
       "?-*",
       H, "crawl-6-249.googlebot.com", false},
      {"*bot*", N, "Mozilla/5.0 (compatible; Googlebot/2.1)", true},
      {"Mozilla*", N, "X Mozilla", false},
      {"/img/*.png", T, "/img/a/b.png", true},
      {"/img/*.png", T, "/img/a.PNG", false},
      {"a*b*c", T, "aXbYbZc", true},
      {"a*b*c", T, "aXbYbZ", false},
      {"*", T, "", true},
      // Other texts: contains; agents without regard to case, referrers and files exactly.
      {"bot", N, "Mozilla/5.0 (compatible; GoogleBot/2.1)", true},
      {"google", T, "http://www.Google.com/search", false},
      {"google", T, "http://www.google.com/search", true},
      {"/download", T, "/files/download/x.zip", true},
      // An empty pattern matches nothing.
      {"", H, "", false},
      {"", T, "anything", false},
      {"", N, "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Pattern(c.pattern, c.rule).Matches(c.value), c.want)
        << "pattern '" << c.pattern << "' against '" << c.value << "'";
  }
}

TEST(Pattern, ValuesTakenFromRequestsAndReferrers) {
  struct Case {
    const char* text;
    const char* path;
    const char* site;
  } cases[] = {
      {"GET /a/b.html HTTP/1.1", "/a/b.html", ""},
      {"GET /search?q=x HTTP/1.1", "/search", ""},
      {"GET /plain", "/plain", ""},
      {"garbage", "", ""},
      {"-", "", ""},
      {"http://WWW.Example.com/page?x", "/page?x", "www.example.com"},
      {"https://example.com:8080/", "", "example.com"},
      {"https://example.com?q", "", "example.com"},
      {"https://example.com#top", "", "example.com"},
      {"example.com/page", "", ""},
  };
  for (const Case& c : cases) {
    if (std::string_view(c.text).find("://") == std::string_view::npos) {
      EXPECT_EQ(RequestPath(c.text), c.path) << c.text;
    }
    EXPECT_EQ(ReferrerSite(c.text), c.site) << c.text;
  }
}

// The plain way: whether pattern[p..] matches value[v..], by trying every run for each star.
bool SlowMatch(const std::string& pattern, const std::string& value, size_t p = 0, size_t v = 0) {
  if (p == pattern.size()) return v == value.size();
  if (pattern[p] == '*') {
    for (size_t w = v; w <= value.size(); ++w)
      if (SlowMatch(pattern, value, p + 1, w)) return true;
    return false;
  }
  return v < value.size() && (pattern[p] == '?' || pattern[p] == value[v]) &&
         SlowMatch(pattern, value, p + 1, v + 1);
}

// Wildcards give what trying every run gives, and a long pattern of stars against a long value
// takes time in proportion to the value (it took pattern x value).
TEST(Pattern, WildcardsMatchAsTryingEveryRunDoesInLinearTime) {
  std::mt19937 random(7);
  const char letters[] = "ab*?";
  for (int i = 0; i < 20000; ++i) {
    std::string pattern, value;
    for (int n = static_cast<int>(random() % 8); n > 0; --n) pattern += letters[random() % 4];
    for (int n = static_cast<int>(random() % 10); n > 0; --n) value += letters[random() % 2];
    ASSERT_EQ(WildcardMatch(pattern, value, false), SlowMatch(pattern, value))
        << "'" << pattern << "' against '" << value << "'";
  }
  std::string agent(60000, 'a');
  std::string pattern;
  for (int i = 0; i < 2000; ++i) pattern += "*a";
  pattern += "*b";
  EXPECT_FALSE(WildcardMatch(pattern, agent, true));
  EXPECT_TRUE(WildcardMatch(pattern, agent + "b", true));
}

// An address block that can never match is refused when entered, with what is wrong.
TEST(Pattern, AddressBlocksThatCanNeverMatchAreNamed) {
  struct Case {
    const char* pattern;
    const char* fault;  // empty: sound
  } cases[] = {
      {"192.168.0.0/16", ""},
      {"2001:db8::/32", ""},
      {"10.0.0.0/0", ""},
      {"example.com", ""},
      {"10.*/8", ""},  // a wildcard pattern, matched as text
      {"10.0.0.0/33",
       "'10.0.0.0/33' is not an address block: after the / comes a length of 0 to 32 bits"},
      {"2001:db8::/129",
       "'2001:db8::/129' is not an address block: after the / comes a length of 0 to 128 bits"},
      {"10.0.0.0/",
       "'10.0.0.0/' is not an address block: after the / comes a length of 0 to 32 bits"},
      {"fe80::1%eth0/64",
       "'fe80::1%eth0/64' is not an address block: before the / comes an IPv4 or IPv6 address, "
       "without a zone"},
      {"host/24", "'host/24' is not an address block: before the / comes an IPv4 or IPv6 address"},
  };
  for (const Case& c : cases) EXPECT_EQ(HostPatternFault(c.pattern), c.fault) << c.pattern;
}

}  // namespace
}  // namespace vt
