// LineScratch: room for the texts a line format makes while it reads lines (a request joined
// from its parts, an agent unescaped), which the fields of those lines point into. What it holds
// stays where it is until Clear: it grows by chunks and never moves a text, so the fields of many
// lines read into one scratch stay valid together.
#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

namespace vt {

class LineScratch {
 public:
  LineScratch() = default;
  LineScratch(LineScratch&&) = default;
  LineScratch& operator=(LineScratch&&) = default;

  // Room for `size` bytes, valid until Clear.
  char* Room(size_t size) {
    if (chunks_.empty() || chunkSize_ - used_ < size) NewChunk(size);
    char* room = chunks_.back().get() + used_;
    used_ += size;
    return room;
  }
  // A copy of the pieces one after the other.
  std::string_view Join(std::initializer_list<std::string_view> pieces) {
    size_t size = 0;
    for (std::string_view p : pieces) size += p.size();
    char* out = Room(size);
    char* at = out;
    for (std::string_view p : pieces) {
      if (!p.empty()) std::memcpy(at, p.data(), p.size());
      at += p.size();
    }
    return std::string_view(out, size);
  }
  // Gives back the room of the texts made so far (the first chunk is kept for reuse).
  void Clear() {
    if (chunks_.empty()) return;
    chunks_.resize(1);
    chunkSize_ = sizes_[0];
    sizes_.resize(1);
    used_ = 0;
  }

 private:
  static constexpr size_t kChunk = 64 << 10;

  void NewChunk(size_t size) {
    // A text longer than a chunk gets one of its own size.
    chunkSize_ = size > kChunk ? size : kChunk;
    chunks_.push_back(std::make_unique<char[]>(chunkSize_));
    sizes_.push_back(chunkSize_);
    used_ = 0;
  }

  std::vector<std::unique_ptr<char[]>> chunks_;  // the last is being filled
  std::vector<size_t> sizes_;
  size_t used_ = 0, chunkSize_ = 0;
};

}  // namespace vt
