// Masking and hashing of addresses: a table of hosts as each rule keeps them, the secret's part
// in the hash, and the rule applied by a line format to the lines it reads.
#include <gtest/gtest.h>

#include "Addresses.h"
#include "Error.h"

namespace vt {
namespace {

TEST(Addresses, MaskingAndHashingTouchAddressesOnly) {
  struct Case {
    const char* host;
    const char* masked;
    bool hashed;  // whether hashing changes it
  } cases[] = {
      {"192.168.17.42", "192.168.17.0", true},
      {"10.0.0.255", "10.0.0.0", true},
      {"2001:db8:1234:5678::9", "2001:db8:1234::", true},
      {"2001:DB8:1234:ffff:1:2:3:4", "2001:db8:1234::", true},
      {"::1", "::", true},
      {"crawl-66-249-66-1.googlebot.com", "crawl-66-249-66-1.googlebot.com", false},
      {"localhost", "localhost", false},
      {"1.2.3", "1.2.3", false},  // not a dotted quad
      {"999.1.1.1", "999.1.1.1", false},
      {"-", "-", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(MaskedHost(c.host), c.masked);
    const std::string hashed = HashedHost(c.host, "s3cret");
    if (c.hashed) {
      EXPECT_EQ(hashed.size(), 18u);
      EXPECT_EQ(hashed.rfind("h-", 0), 0u);
    } else {
      EXPECT_EQ(hashed, c.host);
    }
  }
}

// The same secret gives the same hash wherever it runs, for any spelling of one address; another
// secret gives another.
TEST(Addresses, TheSecretDecidesTheHash) {
  EXPECT_EQ(HashedHost("2001:db8::1", "one"), HashedHost("2001:DB8:0:0::1", "one"));
  EXPECT_EQ(HashedHost("10.1.2.3", "one"), HashedHost("10.1.2.3", "one"));
  EXPECT_NE(HashedHost("10.1.2.3", "one"), HashedHost("10.1.2.3", "two"));
  EXPECT_NE(HashedHost("10.1.2.3", "one"), HashedHost("10.1.2.4", "one"));
}

TEST(Addresses, AFormatWithARuleReadsTheRuledHost) {
  const std::string line =
      "10.1.2.3 - - [22/Dec/2026:09:00:00 +0000] \"GET / HTTP/1.1\" 200 1 \"-\" \"A\"";
  LineFormatPtr plain = MakeLineFormat("combined");
  EXPECT_EQ(WithAddressRule(plain, {}), plain);
  LineScratch scratch;
  EXPECT_EQ(WithAddressRule(plain, {AddressMode::Masked, ""})->Read(line, scratch).host,
            "10.1.2.0");
  EXPECT_EQ(WithAddressRule(plain, {AddressMode::Hashed, "k"})->Read(line, scratch).host,
            HashedHost("10.1.2.3", "k"));
  EXPECT_THROW(WithAddressRule(plain, {AddressMode::Hashed, ""}), Error);
  for (const char* name : {"kept", "masked", "hashed"})
    EXPECT_EQ(AddressModeName(*ParseAddressMode(name)), name);
  EXPECT_FALSE(ParseAddressMode("hidden"));
}

}  // namespace
}  // namespace vt
