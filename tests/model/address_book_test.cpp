/*
 * Checks that hosts are placed in a country and network from the location database installed on
 * the machine, and that the quicker ways of doing so agree with a plain lookup. Find gives a whole
 * place, while Locate and LocateAll give keys, one host or many at a time. Remembering and the
 * by-number mode are switched on the book that Installed() returns, so a test that turns one off
 * turns it on again before it ends. The last test opens books of its own from bad paths.
 */
#include "AddressBook.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "Error.h"

namespace vt {
namespace {

// Addresses of long-standing public resolvers, whose country and network have not moved in the
// installed database's life.
TEST(AddressBook, PlacesAddressesOfBothFamilies) {
  const AddressBook& book = AddressBook::Installed();
  struct Case {
    const char* host;
    const char* country;
    uint32_t asn;
    const char* asName;
  } cases[] = {
      {"8.8.8.8", "US", 15169, "GOOGLE"},
      {"2001:4860:4860::8888", "US", 15169, "GOOGLE"},
      {"1.1.1.1", "AU", 13335, "CLOUDFLARENET"},
      {"2606:4700:4700::1111", "US", 13335, "CLOUDFLARENET"},
      {"9.9.9.9", "CH", 19281, "QUAD9-AS-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    std::optional<Place> p = book.Find(c.host);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->country, c.country);
    EXPECT_EQ(p->asn, c.asn);
    EXPECT_EQ(p->asName, c.asName);
  }
}

TEST(AddressBook, NamesHaveNoPlaceAndPrivateAddressesAnEmptyOne) {
  const AddressBook& book = AddressBook::Installed();
  // Too few or too many parts, or a digit that is not hexadecimal, make a text a name, and a name
  // gives no value at all. The addresses further down do give a Place, only one with an empty
  // country and network number 0.
  for (const char* name : {"www.example.com", "", "8.8.8", "8.8.8.8.8", "localhost", "::g"}) {
    EXPECT_FALSE(book.Find(name).has_value()) << name;
  }
  for (const char* address : {"10.1.2.3", "192.0.2.1", "::1"}) {
    std::optional<Place> p = book.Find(address);
    ASSERT_TRUE(p.has_value()) << address;
    EXPECT_EQ(p->country, "") << address;
    EXPECT_EQ(p->asn, 0u) << address;
  }
  // Only the length is checked, so the test does not depend on which database is installed.
  EXPECT_EQ(book.MadeOn().size(), 10u);
}

// Remembered places are the looked-up ones, for addresses, private ones and names alike.
TEST(AddressBook, RememberedPlacesAreTheLookedUpOnes) {
  const AddressBook& book = AddressBook::Installed();
  const char* hosts[] = {"8.8.8.8", "2606:4700:4700::1111", "10.1.2.3", "www.example.com",
                         "9.9.9.9"};
  // The expected places are taken with remembering off, so that they come from lookups and not
  // from the memory under test.
  book.SetRemembering(false);
  std::vector<std::optional<Place>> plain;
  for (const char* h : hosts) plain.push_back(book.Find(h));
  book.SetRemembering(true);
  // Without this, places remembered earlier could answer the first round, and the lookup that
  // fills the memory would go untested.
  book.Forget();
  for (int round = 0; round < 2; ++round) {  // looked up, then remembered
    for (size_t i = 0; i < std::size(hosts); ++i)
      EXPECT_EQ(book.Find(hosts[i]), plain[i]) << hosts[i];
  }
}

// Dotted IPv4 addresses remembered by their number are placed as any host is, and so is every
// text that only looks like one; many hosts located at once are placed as one by one.
TEST(AddressBook, ByNumberAndAllAtOncePlaceAsOneByOne) {
  const AddressBook& book = AddressBook::Installed();
  // After the plain addresses come near misses of a dotted quad: leading zeros, a part over 255, a
  // missing or empty part, a trailing dot or space, a sign. The last two repeat earlier hosts, so
  // one batch also holds duplicates. The checks at the end use positions 0 and 6 of this list.
  const std::vector<std::string> hosts = {"8.8.8.8",
                                          "1.1.1.1",
                                          "9.9.9.9",
                                          "10.1.2.3",
                                          "0.0.0.0",
                                          "255.255.255.255",
                                          "08.8.8.8",
                                          "8.8.8.08",
                                          "256.1.1.1",
                                          "1.2.3",
                                          "1.2.3.4.",
                                          "1.2.3.4 ",
                                          "1..2.3",
                                          "-1.2.3.4",
                                          "1.2.3.1000",
                                          "::ffff:8.8.8.8",
                                          "2606:4700:4700::1111",
                                          "",
                                          "example.org",
                                          "8.8.8.8",
                                          "1.1.1.1"};
  std::vector<PlaceKey> plain;
  book.SetRemembering(false);
  for (const std::string& h : hosts) plain.push_back(book.Locate(h));
  book.SetRemembering(true);
  // The views point into the strings of hosts, which must stay alive and unchanged while they are
  // used.
  std::vector<std::string_view> views(hosts.begin(), hosts.end());
  for (bool byNumber : {true, false}) {
    book.SetByNumber(byNumber);
    // Emptied for each mode, so that the pass by text cannot be answered by what the pass by
    // number left behind.
    book.Forget();
    for (int round = 0; round < 2; ++round) {  // looked up, then remembered
      std::vector<PlaceKey> all(hosts.size());
      // The batch runs before the single lookups, so in round 0 it is the one that starts from an
      // empty memory. Its result i belongs to host i, also for the repeated hosts.
      book.LocateAll(views, all);
      for (size_t i = 0; i < hosts.size(); ++i) {
        SCOPED_TRACE(hosts[i] + (byNumber ? " by number" : " by text"));
        EXPECT_EQ(book.Locate(hosts[i]), plain[i]);
        EXPECT_EQ(all[i], plain[i]);
      }
    }
  }
  // The loop ends with the mode off, and later users of the installed book would inherit that.
  book.SetByNumber(true);
  EXPECT_TRUE(plain[0].address);
  EXPECT_FALSE(plain[6].address);  // a leading zero: no address, as inet_pton reads it
}

TEST(AddressBook, MissingDatabaseSaysWhatToInstall) {
  try {
    AddressBook book("/nonexistent/location.db");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("libloc-database"), std::string::npos) << e.what();
  }
  std::string path = ::testing::TempDir() + "/bad_location.db";
  FILE* f = std::fopen(path.c_str(), "w");
  std::fputs("not a database", f);
  std::fclose(f);
  // The variable needs its name: AddressBook(path) alone would declare a new book called path
  // instead of opening the file.
  EXPECT_THROW(AddressBook book(path), Error);
}

}  // namespace
}  // namespace vt
