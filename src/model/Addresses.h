// Addresses: how a project keeps the visitors' addresses, so that a project handed around need
// hold no personal ones. Kept: as the log has them. Masked: an IPv4 address cut to its /24
// network (10.1.2.0), an IPv6 one to its /48 (2001:db8:1::). Hashed: a keyed hash of the address
// with a secret kept outside the project ("h-" and 16 hex digits), the same on every server
// with the same secret, so that merges still join visits. Host names are left as they are. The
// rule applies to each line before it enters the visit tree, so masking or hashing may make one
// visit of two hosts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "LineFormat.h"

namespace vt {

enum class AddressMode : uint8_t { Kept = 0, Masked = 1, Hashed = 2 };
inline constexpr int kLastAddressMode = 2;

// "kept", "masked", "hashed".
std::string_view AddressModeName(AddressMode mode);
std::optional<AddressMode> ParseAddressMode(std::string_view name);

struct AddressRule {
  AddressMode mode = AddressMode::Kept;
  std::string secret;  // of hashing; never empty then (see ReadAddressSecret)
};

// The host as masking keeps it: a textual IPv4 or IPv6 address masked, anything else unchanged.
std::string MaskedHost(std::string_view host);
// The host as hashing keeps it: an address as HMAC-SHA-256 of its canonical text with the
// secret, anything else unchanged.
std::string HashedHost(std::string_view host, std::string_view secret);

// The secret in the file, without a final line end. Throws vt::Error when the file cannot be
// read (naming it and why) or holds no secret.
std::string ReadAddressSecret(const std::string& path);

// The format that reads as `format` and then applies the rule to the host; `format` itself for
// addresses kept. Throws vt::Error for hashing without a secret.
LineFormatPtr WithAddressRule(LineFormatPtr format, const AddressRule& rule);

}  // namespace vt
