// Helpers of the project-file tests: records built by hand (independently of Pack), a temporary
// folder, and a snapshot of everything a project holds to prove that a refused file changed
// nothing.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ProjectFile.h"

namespace vt::testing {

inline std::string I32(int32_t value) {
  auto v = static_cast<uint32_t>(value);
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
  return s;
}
inline std::string I64(int64_t value) {
  auto v = static_cast<uint64_t>(value);
  std::string s;
  for (int i = 0; i < 8; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
  return s;
}
inline std::string Rec(uint8_t type, const std::string& payload) {
  return std::string(1, static_cast<char>(type)) + I32(static_cast<int32_t>(payload.size())) +
         payload;
}
// A file as the program writes it: its records between the first record, which says that it ends
// with an end record, and that end record. An older file has neither.
inline std::string Marked(const std::string& records) {
  return Rec(kEndsMarkedRecord, "") + records + Rec(kEndRecord, "");
}
inline std::string Unmarked(const std::string& bytes) {
  return bytes.substr(5, bytes.size() - 10);
}
inline std::string Len(const std::string& text) {
  return I32(static_cast<int32_t>(text.size()));
}

// The name comes last and has no length of its own, so it runs to the end of the payload, after 47
// bytes of fixed fields.
inline std::string ViewPayload(const std::string& name, int32_t startR = 6, int32_t finishR = 0) {
  return std::string(1, '\1') + I32(Days) + std::string(1, '\1') + I32(startR) + I32(finishR) +
         I32(Days) + I64(0) + I64(0) + std::string(1, '\0') + I32(-1) + I32(0) + I32(0) + name;
}
// All four lengths stand before the first text, and the texts follow in the same order. Without
// any text the payload is 32 bytes.
inline std::string VisitPayload(int64_t first, int64_t last, const std::string& host,
                                const std::string& referrer = "", const std::string& agent = "",
                                const std::string& agent2 = "") {
  return I64(first) + I64(last) + Len(host) + Len(referrer) + Len(agent) + Len(agent2) + host +
         referrer + agent + agent2;
}
inline std::string HitPayload(int64_t time, int32_t status, int32_t bytes,
                              const std::string& request) {
  return I64(time) + I32(status) + I32(bytes) + Len(request) + request;
}
inline std::string CatPayload(int32_t base, int32_t others, const std::string& name) {
  return I32(base) + I32(others) + Len(name) + name;
}
inline std::string ElePayload(int32_t index, int32_t bytes, const std::string& text,
                              const std::string& where) {
  return I32(index) + I32(bytes) + Len(text) + Len(where) + text + where;
}

class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vantrel-project-XXXXXX").string();
    // mkdtemp replaces the six X in place, so it needs the writable buffer of pattern and not a
    // constant string.
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    // With an error code remove_all reports a failure there instead of throwing, which a
    // destructor must not do.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string Path(const std::string& name) const { return (path_ / name).string(); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    // The stream is a temporary that closes at the end of this statement, so the bytes are written
    // out before the path is returned.
    std::ofstream(path_ / name, std::ios::binary) << bytes;
    return Path(name);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A file that cannot be opened gives an empty string, just as an empty file does.
inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Everything a project holds, also what a file does not carry (the name, view slots past
// ViewCount, their working spans).
inline std::string Snapshot(const Project& p) {
  std::string s = ProjectBytes(p) + "|" + p.ProjectFileName + "|" + p.LogFileName + "|" +
                  std::to_string(p.ViewCount) + "|" + std::to_string(p.CatCount);
  std::string payload;
  for (const AViews& v : p.Views) {
    PackView(v, payload);
    s += "|" + payload + I32(v.Start) + I32(v.Finish) + I32(v.Length);
  }
  for (const ACats& c : p.Cats) {
    PackCat(c, payload);
    s += "|" + payload + std::to_string(CountRecords(c.Elements));
  }
  return s;
}

}  // namespace vt::testing
