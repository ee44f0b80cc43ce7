/*
 * Tells pages from static files by the extension of a request's path, names the measures, and
 * works out what one hit adds to a bucket. The rule runs in two forms: PageRule compares texts
 * against a list that can be changed, while IsDefaultPage compares packed numbers made from the
 * built-in list; both must answer alike for that list, since stored sums and hit-by-hit counts are
 * used interchangeably. VisitorTally's helpers decide when a visitor ends and reduce its marks to
 * distinct places.
 */
#include "Measures.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>

#include "Pattern.h"

namespace vt {

namespace {

constexpr std::string_view kStaticKinds[] = {"png",   "jpg",  "jpeg", "gif", "webp", "svg",  "ico",
                                             "bmp",   "avif", "css",  "js",  "mjs",  "map",  "woff",
                                             "woff2", "ttf",  "otf",  "eot", "mp4",  "webm", "mp3",
                                             "ogg",   "wav",  "m4a",  "mov"};

}  // namespace

const std::vector<std::string>& DefaultStaticKinds() {
  static const std::vector<std::string> kinds(std::begin(kStaticKinds), std::end(kStaticKinds));
  return kinds;
}

namespace {

// The extension of the path's last segment, without its dot; empty when it has none.
std::string_view Extension(std::string_view path) {
  // The last segment is cut out first so that a dot in a directory is not taken for an extension:
  // "/v1.2/list" has none, while "/v1.2/a.min.js" gives "js".
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

constexpr const char* kMeasureWords[] = {"visits", "visitors", "hits", "pages", "bytes"};

}  // namespace

bool PageRule::IsPage(std::string_view request) const {
  const std::string_view ext = Extension(RequestPath(request));
  // A path without an extension is a page, and so is a request from which no path can be read,
  // since its path is empty.
  if (ext.empty()) return true;
  return std::none_of(StaticKinds.begin(), StaticKinds.end(),
                      [&](const std::string& kind) { return EqualNoCase(kind, ext); });
}

namespace {

constexpr char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// An extension of at most 8 bytes in lower case, packed into one number, so that telling it
// among the static kinds is a few comparisons of numbers. Texts hold no zero bytes, so no two
// extensions pack alike.
constexpr size_t kLongestPacked = 8;
// The first byte ends up highest: "js" packs to 0x6A73. A ninth byte would push the first one out,
// so callers check the length before packing.
constexpr uint64_t PackLower(std::string_view ext) {
  uint64_t packed = 0;
  for (char c : ext) packed = packed << 8 | static_cast<unsigned char>(LowerAscii(c));
  return packed;
}

constexpr auto kPackedKinds = [] {
  std::array<uint64_t, std::size(kStaticKinds)> packed{};
  for (size_t i = 0; i < packed.size(); ++i) packed[i] = PackLower(kStaticKinds[i]);
  return packed;
}();
static_assert(std::all_of(std::begin(kStaticKinds), std::end(kStaticKinds),
                          [](std::string_view k) { return k.size() <= kLongestPacked; }),
              "every default static kind packs into one number");

}  // namespace

bool IsDefaultPage(std::string_view request) noexcept {
  const std::string_view ext = Extension(RequestPath(request));
  // An extension over 8 bytes cannot equal a built-in kind, so it is answered here, before packing
  // could lose bytes.
  if (ext.empty() || ext.size() > kLongestPacked) return true;
  return std::find(kPackedKinds.begin(), kPackedKinds.end(), PackLower(ext)) == kPackedKinds.end();
}

const char* MeasureWord(Measure measure) {
  const auto i = static_cast<int32_t>(measure);
  // A value outside the known measures reads as "visits" instead of indexing past the table.
  return i >= 0 && i <= kLastMeasure ? kMeasureWords[i] : kMeasureWords[0];
}

bool MeasureOfWord(std::string_view word, Measure& measure) {
  for (int32_t i = 0; i <= kLastMeasure; ++i) {
    if (word == kMeasureWords[i]) {
      measure = static_cast<Measure>(i);
      return true;
    }
  }
  return false;
}

std::string MeasureCaption(Measure measure) {
  std::string word = MeasureWord(measure);
  word[0] = static_cast<char>(word[0] - 'a' + 'A');
  return word;
}

MeasureCounter::Amount MeasureCounter::OfHit(const AHits& h) {
  const std::optional<int32_t> k = layout_.IndexOf(h.Time().Seconds());
  // A hit outside the buckets keeps bucket -1, which AddHit drops; this is how a visit that
  // straddles the span adds only its inner hits.
  if (!k) return {};
  switch (measure_) {
    case Measure::Pages: {
      const bool page =
          pageMemo_.Get(h.Request, [&](const Text& r) { return pages_.IsPage(r.view()) ? 1 : 0; });
      return {*k, page};
    }
    case Measure::Bytes:
      return {*k, h.Bytes() > 0 ? h.Bytes() : 0};
    default:
      return {*k, 1};
  }
}

bool VisitorTally::SameVisitor(const AVisits& a, const AVisits& b) {
  return EqualText(a.Host, b.Host) && EqualText(a.Agent, b.Agent) && EqualText(a.Agent2, b.Agent2);
}

const std::vector<int64_t>& VisitorTally::DistinctMarks() {
  // Sorting brings equal places together, as unique drops only neighbours: 7, 3, 7 becomes 3, 7.
  // The result is marks_ itself, so it holds only until the next Mark or the clear in Finish.
  std::sort(marks_.begin(), marks_.end());
  marks_.erase(std::unique(marks_.begin(), marks_.end()), marks_.end());
  return marks_;
}

}  // namespace vt
