/*
 * Puts a project's address rule between a line format and whoever reads through it.
 * WithAddressRule wraps the format in an AddressedFormat, which lets the inner format read each
 * line and then replaces the host by its masked or hashed form. Both forms first parse the host as
 * an address, and a host that does not parse passes through unchanged. For hashing, the secret
 * must be in the rule before the format is wrapped.
 */
#include "Addresses.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Error.h"

namespace vt {
namespace {

// The host's address in its canonical binary form: 4 bytes for IPv4, 16 for IPv6; 0 when the
// host is no address.
size_t ParseAddress(std::string_view host, unsigned char (&bytes)[16], int& family) {
  // inet_pton needs a terminated string, which a string_view need not be. The limit leaves room
  // for the zero byte in the copy.
  if (host.empty() || host.size() >= INET6_ADDRSTRLEN) return 0;
  char text[INET6_ADDRSTRLEN] = {};
  std::memcpy(text, host.data(), host.size());
  if (inet_pton(AF_INET, text, bytes) == 1) {
    family = AF_INET;
    return 4;
  }
  if (inet_pton(AF_INET6, text, bytes) == 1) {
    family = AF_INET6;
    return 16;
  }
  return 0;
}

std::string AddressText(int family, const unsigned char* bytes) {
  char text[INET6_ADDRSTRLEN] = {};
  inet_ntop(family, bytes, text, sizeof text);
  return text;
}

class AddressedFormat : public LineFormat {
 public:
  // The base class is initialised before the members, so inner is still set when TakesDirectives
  // is called and is moved from only afterwards.
  AddressedFormat(LineFormatPtr inner, AddressRule rule)
      : LineFormat(inner->TakesDirectives()), inner_(std::move(inner)), rule_(std::move(rule)) {}

  std::string_view Name() const override { return inner_->Name(); }
  LineFields Read(std::string_view line, LineScratch& scratch) const override {
    LineFields fields = inner_->Read(line, scratch);
    if (fields.host.empty()) return fields;
    // Kept never gets here, as WithAddressRule does not wrap for it, so any mode but Masked means
    // Hashed.
    const std::string host = rule_.mode == AddressMode::Masked
                                 ? MaskedHost(fields.host)
                                 : HashedHost(fields.host, rule_.secret);
    // The local string ends with this call, so the field takes the text that Join returns from the
    // scratch.
    fields.host = scratch.Join({host});
    return fields;
  }
  // A format that replaces the inner one is wrapped with the same rule; otherwise hosts after the
  // directive would come through as logged.
  LineFormatPtr AfterDirective(std::string_view line) const override {
    LineFormatPtr after = inner_->AfterDirective(line);  // none: this one stays
    return after ? std::make_shared<AddressedFormat>(std::move(after), rule_) : nullptr;
  }

 private:
  LineFormatPtr inner_;
  AddressRule rule_;
};

}  // namespace

std::string_view AddressModeName(AddressMode mode) {
  switch (mode) {
    case AddressMode::Masked:
      return "masked";
    case AddressMode::Hashed:
      return "hashed";
    case AddressMode::Kept:
      break;
  }
  return "kept";
}

std::optional<AddressMode> ParseAddressMode(std::string_view name) {
  // Compares with AddressModeName, so the spellings are kept in one place; the match is exact,
  // including case.
  for (AddressMode m : {AddressMode::Kept, AddressMode::Masked, AddressMode::Hashed})
    if (AddressModeName(m) == name) return m;
  return std::nullopt;
}

std::string MaskedHost(std::string_view host) {
  unsigned char bytes[16] = {};
  int family = 0;
  const size_t size = ParseAddress(host, bytes, family);
  if (size == 0) return std::string(host);
  const size_t kept = size == 4 ? 3 : 6;  // /24, /48
  std::memset(bytes + kept, 0, size - kept);
  return AddressText(family, bytes);
}

std::string HashedHost(std::string_view host, std::string_view secret) {
  unsigned char bytes[16] = {};
  int family = 0;
  const size_t size = ParseAddress(host, bytes, family);
  if (size == 0) return std::string(host);
  // The canonical text, so that 2001:DB8::1 and 2001:db8:0::1 hash alike.
  const std::string canonical = AddressText(family, bytes);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
       reinterpret_cast<const unsigned char*>(canonical.data()), canonical.size(), digest, &length);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "h-";
  // Only the first 8 digest bytes are used, two hex digits each: a byte 0xa3 gives "a3". The "h-"
  // keeps the result from parsing as an address, so hashing it again leaves it unchanged.
  for (int i = 0; i < 8; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

std::string ReadAddressSecret(const std::string& path) {
  auto unreadable = [&](int error) {
    return Error("Cannot read the address secret " + Quoted(path) + ": " + std::strerror(error));
  };
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw unreadable(errno);
  std::string secret;
  char buffer[4096];
  // fread returns 0 both at the end of the file and on an error; ferror below tells them apart.
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    secret.append(buffer, got);
  // errno is saved before fclose, which may overwrite it.
  const int error = std::ferror(file) ? errno : 0;
  std::fclose(file);
  if (error != 0) throw unreadable(error);
  while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r')) secret.pop_back();
  if (secret.empty()) throw Error("The address secret " + Quoted(path) + " is empty");
  return secret;
}

LineFormatPtr WithAddressRule(LineFormatPtr format, const AddressRule& rule) {
  if (rule.mode == AddressMode::Kept) return format;
  // HashedHost does not check the secret itself, so an empty one is refused here, before any line
  // is read.
  if (rule.mode == AddressMode::Hashed && rule.secret.empty()) {
    throw Error(
        "The project hashes addresses: it needs the address secret (--address-secret FILE)");
  }
  return std::make_shared<AddressedFormat>(std::move(format), rule);
}

}  // namespace vt
