#include "AddressBook.h"

#include <arpa/inet.h>
extern "C" {  // the library's headers declare C functions without saying so
#include <libloc/as.h>
#include <libloc/database.h>
#include <libloc/libloc.h>
#include <libloc/network.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Error.h"

namespace vt {
namespace {

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

// The host as an IPv6 address (IPv4 ones mapped, as the database keeps them), if it is one.
std::optional<in6_addr> AddressOf(std::string_view host) {
  char text[INET6_ADDRSTRLEN + 1];
  if (host.empty() || host.size() >= sizeof text) return std::nullopt;
  std::memcpy(text, host.data(), host.size());
  text[host.size()] = '\0';
  in6_addr a6{};
  if (inet_pton(AF_INET6, text, &a6) == 1) return a6;
  in_addr a4{};
  if (inet_pton(AF_INET, text, &a4) != 1) return std::nullopt;
  a6.s6_addr[10] = 0xff;
  a6.s6_addr[11] = 0xff;
  std::memcpy(&a6.s6_addr[12], &a4, 4);
  return a6;
}

// The number of a dotted IPv4 address as inet_pton reads it (four decimal parts of 0 to 255, none
// with a leading zero), or nullopt for any other text, which is then read the long way.
std::optional<uint32_t> DottedNumber(std::string_view host) {
  uint32_t number = 0;
  size_t at = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (at >= host.size() || host[at] != '.') return std::nullopt;
      ++at;
    }
    const size_t start = at;
    uint32_t value = 0;
    while (at < host.size() && at - start < 3 && host[at] >= '0' && host[at] <= '9') {
      value = value * 10 + uint32_t(host[at] - '0');
      ++at;
    }
    if (at == start || value > 255 || (host[start] == '0' && at - start > 1)) return std::nullopt;
    number = number << 8 | value;
  }
  if (at != host.size()) return std::nullopt;
  return number;
}

// The places of IPv4 addresses by their number: a table of slots found by a hash of the number.
class NumberPlaces {
 public:
  // The slot of the number: its place when slot->key.address, else where to add it.
  struct Slot {
    uint32_t number = 0;
    PlaceKey key;  // key.address: the slot is taken
  };
  Slot* Find(uint32_t number) {
    size_t i = Home(number);
    while (slots_[i].key.address && slots_[i].number != number) i = (i + 1) & (slots_.size() - 1);
    return &slots_[i];
  }
  void AskFor(uint32_t number) const { __builtin_prefetch(&slots_[Home(number)]); }
  void Add(Slot* free, uint32_t number, const PlaceKey& key) {
    *free = {number, key};
    if (++used_ * 2 > slots_.size()) Grow();
  }
  void Clear() {
    slots_.assign(kFirstSlots, Slot());
    used_ = 0;
  }

 private:
  static constexpr size_t kFirstSlots = 1024;
  size_t Home(uint32_t number) const {
    return static_cast<size_t>((uint64_t{number} * 0x9E3779B97F4A7C15ull) >> 24) &
           (slots_.size() - 1);
  }
  void Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& s : old) {
      if (s.key.address) *Find(s.number) = s;
    }
  }

  std::vector<Slot> slots_ = std::vector<Slot>(kFirstSlots);
  size_t used_ = 0;
};

}  // namespace

struct AddressBook::Impl {
  loc_ctx* ctx = nullptr;
  loc_database* db = nullptr;
  std::mutex mutex;  // the library's look-ups are not documented as safe to share
  // The places of the hosts looked up, by host text, and the networks' names by number: a log's
  // hosts come back view after view.
  std::unordered_map<std::string, PlaceKey, TextHash, std::equal_to<>> remembered;
  std::unordered_map<uint32_t, std::string> names;
  NumberPlaces byNumber;  // the dotted IPv4 hosts, not in `remembered`
  bool remembering = true;
  bool numbering = true;

  PlaceKey Look(std::string_view host);
  PlaceKey Remembered(std::string_view host, std::optional<uint32_t> number);
  std::string LookName(uint32_t asn);

  ~Impl() {
    if (db) loc_database_unref(db);
    if (ctx) loc_unref(ctx);
  }
};

AddressBook::AddressBook(const std::string& path) : impl_(std::make_unique<Impl>()) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    throw Error("The location database " + Quoted(path) + " is not installed (" +
                std::strerror(errno) +
                "); install the package libloc-database to break views down by country or "
                "network.");
  }
  int r = loc_new(&impl_->ctx);
  if (r == 0) r = loc_database_new(impl_->ctx, &impl_->db, f);
  std::fclose(f);
  if (r != 0 || !impl_->db) {
    throw Error("The location database " + Quoted(path) + " cannot be read.");
  }
}

AddressBook::~AddressBook() = default;

const AddressBook& AddressBook::Installed() {
  static std::mutex mutex;
  static std::unique_ptr<AddressBook> book;
  std::lock_guard lock(mutex);
  if (!book) book = std::make_unique<AddressBook>(kAddressBookPath);
  return *book;
}

std::optional<Place> AddressBook::Find(std::string_view host) const {
  const PlaceKey key = Locate(host);
  if (!key.address) return std::nullopt;
  Place place;
  if (key.country[0]) place.country.assign(key.country.data(), 2);
  place.asn = key.asn;
  if (key.asn != 0) place.asName = NetworkName(key.asn);
  return place;
}

PlaceKey AddressBook::Locate(std::string_view host) const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->remembering) return impl_->Look(host);
  return impl_->Remembered(host, impl_->numbering ? DottedNumber(host) : std::nullopt);
}

void AddressBook::LocateAll(std::span<const std::string_view> hosts,
                            std::span<PlaceKey> keys) const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->remembering) {
    for (size_t i = 0; i < hosts.size(); ++i) keys[i] = impl_->Look(hosts[i]);
    return;
  }
  constexpr size_t kAtOnce = 64;
  std::optional<uint32_t> numbers[kAtOnce];
  for (size_t first = 0; first < hosts.size(); first += kAtOnce) {
    const size_t n = std::min(kAtOnce, hosts.size() - first);
    for (size_t i = 0; i < n; ++i) {
      numbers[i] = impl_->numbering ? DottedNumber(hosts[first + i]) : std::nullopt;
      if (numbers[i]) impl_->byNumber.AskFor(*numbers[i]);
    }
    for (size_t i = 0; i < n; ++i)
      keys[first + i] = impl_->Remembered(hosts[first + i], numbers[i]);
  }
}

// The remembered place of the host, looked up when it is not; the lock held.
PlaceKey AddressBook::Impl::Remembered(std::string_view host, std::optional<uint32_t> number) {
  if (number) {
    NumberPlaces::Slot* slot = byNumber.Find(*number);
    if (slot->key.address) return slot->key;
    const PlaceKey key = Look(host);
    if (key.address) byNumber.Add(slot, *number, key);  // always so: inet_pton reads the number
    return key;
  }
  auto known = remembered.find(host);
  if (known != remembered.end()) return known->second;
  const PlaceKey key = Look(host);
  remembered.emplace(std::string(host), key);
  return key;
}

std::string AddressBook::NetworkName(uint32_t asn) const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->remembering) return impl_->LookName(asn);
  auto known = impl_->names.find(asn);
  if (known == impl_->names.end()) known = impl_->names.emplace(asn, impl_->LookName(asn)).first;
  return known->second;
}

void AddressBook::SetRemembering(bool on) const {
  std::lock_guard lock(impl_->mutex);
  impl_->remembering = on;
}

void AddressBook::SetByNumber(bool on) const {
  std::lock_guard lock(impl_->mutex);
  impl_->numbering = on;
}

void AddressBook::Forget() const {
  std::lock_guard lock(impl_->mutex);
  impl_->remembered.clear();
  impl_->byNumber.Clear();
  impl_->names.clear();
}

PlaceKey AddressBook::Impl::Look(std::string_view host) {
  PlaceKey key;
  std::optional<in6_addr> address = AddressOf(host);
  if (!address) return key;
  key.address = true;
  loc_network* network = nullptr;
  if (loc_database_lookup(db, &*address, &network) != 0 || !network) return key;
  const char* cc = loc_network_get_country_code(network);
  if (cc && cc[0] && cc[1]) key.country = {cc[0], cc[1]};
  key.asn = loc_network_get_asn(network);
  loc_network_unref(network);
  return key;
}

std::string AddressBook::Impl::LookName(uint32_t asn) {
  std::string name;
  loc_as* as = nullptr;
  if (loc_database_get_as(db, &as, asn) == 0 && as) {
    if (const char* text = loc_as_get_name(as)) name = text;
    loc_as_unref(as);
  }
  return name;
}

std::string AddressBook::MadeOn() const {
  std::time_t made = loc_database_created_at(impl_->db);
  std::tm day{};
  gmtime_r(&made, &day);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &day);
  return text;
}

}  // namespace vt
