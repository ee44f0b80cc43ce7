#include "AVisits.h"

#include <array>

namespace vt {
namespace {

// Four-bit codes, in byte order, for the bytes of IPv4 addresses and of host names made from them
// ("1-2-3-4.dyn.isp.net"). The two ranges around them share a code each; a host's hint ends at such
// a byte, since what follows it no longer orders the hosts.
constexpr uint8_t kBelowDash = 1, kFromColon = 15;
constexpr std::array<uint8_t, 256> MakeHostCodes() {
  std::array<uint8_t, 256> codes{};
  for (int b = 1; b < 256; ++b) {
    if (b < '-')
      codes[b] = kBelowDash;
    else if (b <= '9')
      codes[b] = static_cast<uint8_t>(2 + b - '-');  // - . / 0..9: 2..14
    else
      codes[b] = kFromColon;
  }
  return codes;
}
constexpr std::array<uint8_t, 256> kHostCodes = MakeHostCodes();

}  // namespace

// The first byte as it is, then: after a digit, up to 14 more bytes as four-bit codes (a whole IPv4
// address fits); after anything else, the next 7 bytes as they are. Hosts with different first
// bytes are ordered by the top byte, hosts with the same first byte by one monotone encoding.
uint64_t HostHint(std::string_view host) noexcept {
  if (host.empty()) return 0;
  auto byte = [&](size_t i) { return static_cast<unsigned char>(host[i]); };
  uint64_t hint = uint64_t{byte(0)} << 56;
  if (byte(0) >= '0' && byte(0) <= '9') {
    for (size_t i = 1; i < host.size() && i <= 14; ++i) {
      uint8_t code = kHostCodes[byte(i)];
      hint |= uint64_t{code} << (4 * (14 - i));
      if (code == kBelowDash || code == kFromColon) break;
    }
  } else {
    for (size_t i = 1; i < host.size() && i <= 7; ++i) hint |= uint64_t{byte(i)} << (8 * (7 - i));
  }
  return hint;
}

AVisits::AVisits(const LineFields& line) {
  Host = Text(line.host);
  FirstTime = LastTime = line.time.clock;
  Referrer = Text(line.referrer);
  Agent = Text(line.agent);
  Agent2 = Agent;
  Hits.Insert(AHits::Make(FirstTime, Text(line.request), line.status, line.bytes));
}

namespace {

bool SaysSomething(std::string_view referrer) {
  return !referrer.empty() && referrer != "-";
}

}  // namespace

bool TakesReferrer(LogTime first, std::string_view referrer, const AVisits& existing) {
  if (first != existing.FirstTime) return first < existing.FirstTime;
  const std::string_view kept = existing.Referrer.view();
  if (SaysSomething(referrer) != SaysSomething(kept)) return SaysSomething(referrer);
  return referrer < kept;
}

void Absorb(AVisits& existing, AVisits* incoming) {
  if (TakesReferrer(incoming->FirstTime, incoming->Referrer.view(), existing))
    existing.Referrer = incoming->Referrer;
  WidenSpan(existing, incoming->FirstTime, incoming->LastTime);
  // Hand the newcomer's hits over one by one; the hit tree drops those already there.
  existing.Hits.TakeAll(incoming->Hits);
  delete incoming;
}

void Join(AVisits& kept, AVisits* other) {
  Absorb(kept, other);
}

}  // namespace vt
