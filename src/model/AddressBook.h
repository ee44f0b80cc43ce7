// AddressBook: the country and network (autonomous system) of a host's address, by the location
// database installed with the system. Hosts that are names, not addresses, have no place.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vt {

inline constexpr const char* kAddressBookPath = "/usr/share/libloc-location/location.db";
inline constexpr const char* kNameCaption = "(name)";
inline constexpr const char* kUnknownCaption = "(unknown)";

// Where an address is: its two-letter country code and its network's number and name, each empty
// (0) where the database does not say.
struct Place {
  std::string country;
  uint32_t asn = 0;
  std::string asName;

  bool operator==(const Place&) const = default;
};

// The same in a form cheap to keep and compare: a name is no address; a country code of two
// letters or none ("\0\0"); an AS number or 0.
struct PlaceKey {
  bool address = false;
  std::array<char, 2> country{};
  uint32_t asn = 0;

  bool operator==(const PlaceKey&) const = default;
};

class AddressBook {
 public:
  // Opens the database file; throws Error naming the file when it is missing or not a database.
  explicit AddressBook(const std::string& path);
  ~AddressBook();
  AddressBook(const AddressBook&) = delete;
  AddressBook& operator=(const AddressBook&) = delete;

  // The database installed with the system (kAddressBookPath), opened at the first call; throws
  // Error saying what to install when it is not there.
  static const AddressBook& Installed();

  // The place of the host when it is an IPv4 or IPv6 address; nullopt for a name. Each distinct
  // host is looked up once and remembered. Safe to call from several threads.
  std::optional<Place> Find(std::string_view host) const;
  // The place's key alone, and the name of a network by its number: what Find gives, in parts.
  PlaceKey Locate(std::string_view host) const;
  std::string NetworkName(uint32_t asn) const;
  // The keys of many hosts at once, keys[i] of hosts[i] as Locate gives it: one lock for them
  // all, and the remembered places of the batch asked for together, so that their reads overlap.
  void LocateAll(std::span<const std::string_view> hosts, std::span<PlaceKey> keys) const;
  // Whether Find remembers; off, it looks every host up (to measure what remembering gains).
  void SetRemembering(bool on) const;
  // Whether a dotted IPv4 address is remembered by its number rather than by its text (without
  // hashing or keeping the text); off, as any other host (to measure what that gains). The places
  // are the same.
  void SetByNumber(bool on) const;
  // Drops what Find remembered (to measure a first count).
  void Forget() const;
  // The day the database was made, YYYY-MM-DD (UTC).
  std::string MadeOn() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vt
