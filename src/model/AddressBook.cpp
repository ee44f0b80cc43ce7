#include "AddressBook.h"

#include <arpa/inet.h>
extern "C" {  // the library's headers declare C functions without saying so
#include <libloc/as.h>
#include <libloc/database.h>
#include <libloc/libloc.h>
#include <libloc/network.h>
}

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <unordered_map>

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

}  // namespace

struct AddressBook::Impl {
  loc_ctx* ctx = nullptr;
  loc_database* db = nullptr;
  std::mutex mutex;  // the library's look-ups are not documented as safe to share
  // The places of the hosts looked up, by host text, and the networks' names by number: a log's
  // hosts come back view after view.
  std::unordered_map<std::string, PlaceKey, TextHash, std::equal_to<>> remembered;
  std::unordered_map<uint32_t, std::string> names;
  bool remembering = true;

  PlaceKey Look(std::string_view host);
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
  auto known = impl_->remembered.find(host);
  if (known != impl_->remembered.end()) return known->second;
  const PlaceKey key = impl_->Look(host);
  impl_->remembered.emplace(std::string(host), key);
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

void AddressBook::Forget() const {
  std::lock_guard lock(impl_->mutex);
  impl_->remembered.clear();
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
