#include "Breakdown.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <optional>
#include <span>
#include <unordered_map>

#include "AddressBook.h"
#include "AgentRules.h"
#include "DistinctTexts.h"
#include "Error.h"
#include "Measures.h"
#include "Pattern.h"
#include "TextMemo.h"

namespace vt {
namespace {

constexpr int32_t kNoRow = -1;

struct Element {
  Pattern pattern;
  int32_t bytes = 0;
  std::string caption;
  std::string where;  // the pattern's text
};

// Whether an element of a base of facts takes the fact's key: the whole key, without regard to
// ASCII case, with the wildcards `*` and `?` (an element "Chrome" does not take "Chrome Mobile").
bool TakesFact(const Element& e, const std::string& key) {
  if (e.where.find_first_of("*?") != std::string::npos) return WildcardMatch(e.where, key, true);
  return !e.where.empty() && EqualNoCase(e.where, key);
}

// One count: an amount of the measure in a row's bucket.
struct Event {
  int32_t row;
  int32_t bucket;
  int64_t amount;
};

// The counts of numbered rows by bucket, and each row's total. The first rows are counted in a
// table of every bucket; rows after them (a breakdown by hosts may have a row per host, each
// counting in few buckets) are kept as a list of counts.
class RowCounts {
 public:
  explicit RowCounts(int32_t buckets)
      : buckets_(buckets), tableRows_(kTableCells / std::max(buckets, 1)) {}

  void Add(int32_t row, int32_t bucket, int64_t amount) {
    if (static_cast<size_t>(row) >= totals_.size()) totals_.resize(row + size_t{1} + row / 2, 0);
    totals_[row] += amount;
    if (row >= tableRows_) {
      events_.push_back({row, bucket, amount});
      return;
    }
    const size_t cell = static_cast<size_t>(row) * buckets_ + bucket;
    if (cell >= cells_.size()) {
      const size_t rows = std::min<size_t>(tableRows_, row + size_t{1} + row / 2);
      cells_.resize(rows * buckets_, 0);
    }
    cells_[cell] += amount;
  }
  // The row's total: the sum of its counts.
  int64_t Total(size_t row) const { return row < totals_.size() ? totals_[row] : 0; }
  // Calls add(row, bucket, amount) for every count of the rows `wanted` takes.
  template <class W, class F>
  void ForEachOf(W&& wanted, F&& add) const {
    const size_t rows = cells_.size() / buckets_;
    for (size_t row = 0; row < rows; ++row) {
      if (!wanted(static_cast<int32_t>(row))) continue;
      for (int32_t b = 0; b < buckets_; ++b) {
        const int64_t n = cells_[row * buckets_ + b];
        if (n != 0) add(static_cast<int32_t>(row), b, n);
      }
    }
    for (const Event& e : events_) {
      if (wanted(e.row)) add(e.row, e.bucket, e.amount);
    }
  }

 private:
  static constexpr int32_t kTableCells = b23switch::kCountTable ? 1 << 16 : 0;
  int32_t buckets_, tableRows_;
  std::vector<int64_t> cells_;   // row * buckets_ + bucket, for rows below tableRows_
  std::vector<Event> events_;    // for the rows after
  std::vector<int64_t> totals_;  // by row
};

// Where a visitor is counted (VisitorTally): a row's bucket, a row's total, or the whole total.
constexpr int64_t kGrandTotalPlace = -1;
int64_t TotalPlace(int32_t row) {
  return -2 - int64_t{row};
}

MatchRule RuleOf(int32_t base) {
  switch (base) {
    case DomainBase:
      return MatchRule::Host;
    case RefererBase:
    case FileBase:
      return MatchRule::Text;
    default:
      return MatchRule::TextNoCase;
  }
}

bool ByAgent(int32_t base) {
  return base == BrowserBase || base == OSBase || base == DeviceBase || base == BrowserMajorBase ||
         base == OSMajorBase;
}
bool ByPlace(int32_t base) {
  return base == CountryBase || base == NetworkBase;
}
bool ByHits(int32_t base) {
  return base == FileBase || base == StatusBase || base == StatusClassBase;
}

// What elements of a base of facts match (a family, country code, AS number, code or class) and
// the caption of the value's own row.
struct Fact {
  std::string key, caption;
};

std::string WithMajor(const std::string& family, const std::string& major) {
  return major.empty() ? family : family + " " + major;
}

Fact AgentFact(int32_t base, const AgentRules::PartFacts& f) {
  if (base == BrowserMajorBase || base == OSMajorBase)
    return {f.family, WithMajor(f.family, f.major)};
  return {f.family, f.family};
}

Fact PlaceFact(int32_t base, const std::optional<Place>& place) {
  if (!place) return {kNameCaption, kNameCaption};
  if (base == CountryBase) {
    const std::string& cc = place->country.empty() ? kUnknownCaption : place->country;
    return {cc, cc};
  }
  if (place->asn == 0) return {kUnknownCaption, kUnknownCaption};
  std::string number = std::to_string(place->asn);
  return {number, place->asName.empty() ? number : number + " " + place->asName};
}

Fact StatusFact(int32_t base, int32_t status) {
  std::string text = base == StatusClassBase && status >= 100 && status <= 999
                         ? std::to_string(status / 100) + "xx"
                         : std::to_string(status);
  return {text, text};
}

// The Separate values met, numbered in the order met: a table of their numbers by their texts'
// hashes, so that thousands of values cost no allocation beyond their own texts. A slot keeps half
// of its value's hash beside the number, so that a search reads only the value it finds.
class ValueIndex {
 public:
  // Makes room for this many values in all, so that adding them grows nothing.
  void Reserve(size_t count, std::vector<std::string>& values) {
    values.reserve(count);
    size_t slots = std::max<size_t>(64, slots_.size());
    while ((count + 1) * 2 > slots) slots *= 2;
    if (slots > slots_.size()) Rehash(slots, values);
  }
  int32_t FindOrAdd(std::string_view value, std::vector<std::string>& values) {
    if ((values.size() + 1) * 2 > slots_.size())
      Rehash(std::max<size_t>(64, slots_.size() * 2), values);
    const uint64_t hash = HashBytes(value);
    const auto tag = static_cast<uint32_t>(hash >> 32);
    size_t i = hash & (slots_.size() - 1);
    for (; slots_[i].number != kEmpty; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i].tag == tag && values[slots_[i].number] == value) return slots_[i].number;
    }
    slots_[i] = {tag, static_cast<int32_t>(values.size())};
    values.emplace_back(value);
    return slots_[i].number;
  }

 private:
  static constexpr int32_t kEmpty = -1;
  struct Slot {
    uint32_t tag = 0;
    int32_t number = kEmpty;
  };
  void Rehash(size_t slots, const std::vector<std::string>& values) {
    slots_.assign(slots, Slot());
    for (size_t j = 0; j < values.size(); ++j) {
      const uint64_t hash = HashBytes(values[j]);
      size_t i = hash & (slots_.size() - 1);
      while (slots_[i].number != kEmpty) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = {static_cast<uint32_t>(hash >> 32), static_cast<int32_t>(j)};
    }
  }

  std::vector<Slot> slots_;
};

// The places of the walk's hosts, looked up once for all the counters of one walk. The visits are
// counted a batch at a time, the batch's hosts looked up together before (AddressBook::LocateAll):
// a walk of a log of many hosts asks for as many places, each seldom in the cache.
class HostPlaces {
 public:
  static constexpr size_t kBatch = b23switch::kPlaceBatches ? 256 : 1;

  // Places are looked up in that book from now on.
  void Use(const AddressBook& book) { book_ = &book; }
  bool Used() const { return book_ != nullptr; }
  // Looks up the hosts of the visits about to be counted, in their order.
  void Prepare(std::span<const AVisits* const> visits) {
    texts_.clear();
    hosts_.clear();
    for (const AVisits* v : visits) {
      if (!texts_.empty() && texts_.back() == v->Host.c_str()) continue;
      texts_.push_back(v->Host.c_str());
      hosts_.push_back(v->Host.view());
    }
    keys_.resize(hosts_.size());
    book_->LocateAll(hosts_, keys_);
    next_ = 0;
  }
  // The place of a host of the visits prepared, asked for in their order (any other is looked up
  // alone).
  PlaceKey Of(const Text& host) {
    if (host.c_str() == host_) return place_;
    host_ = host.c_str();
    while (next_ < texts_.size() && texts_[next_] != host_) ++next_;
    place_ = next_ < texts_.size() ? keys_[next_] : book_->Locate(host.view());
    return place_;
  }

 private:
  const AddressBook* book_ = nullptr;
  std::vector<const char*> texts_;  // the batch's hosts' copies
  std::vector<std::string_view> hosts_;
  std::vector<PlaceKey> keys_;
  size_t next_ = 0;
  const char* host_ = nullptr;
  PlaceKey place_;
};

// Rows are numbered while counting: the elements first, then the others in the order met.
class RowCounter {
 public:
  RowCounter(const ACats& cat, const std::vector<std::string>& ownDomains, MeasureCounter& measure,
             int32_t buckets, HostPlaces& places)
      : base_(cat.Base),
        others_(cat.Others),
        places_(places),
        ownDomains_(ownDomains),
        measure_(measure),
        buckets_(buckets) {
    for (int32_t i = 0;; ++i) {
      const AEles* e = EleAt(cat.Elements, i);
      if (!e) break;
      const std::string& text = e->Where.empty() ? e->Text : e->Where;
      elements_.push_back({Pattern(text, RuleOf(base_)), e->Bytes, e->Text, text});
    }
    if (ByAgent(base_)) agentRules_ = &AgentRules::Installed();
    if (ByPlace(base_)) {
      addressBook_ = &AddressBook::Installed();
      places_.Use(*addressBook_);
    }
  }

  // Counts what the visit adds; `bucket` is the bucket of its first time (-1: outside the span,
  // which only a measure by hit counts).
  void Count(const AVisits& v, int32_t bucket) {
    if (base_ == FileBase) {
      CountFiles(v, bucket);
      return;
    }
    if (ByHits(base_)) {
      CountStatuses(v, bucket);
      return;
    }
    int32_t row = 0;
    if (base_ == DomainBase || ByPlace(base_)) {
      // The walk meets visits in host order: a host's visits follow each other, so the last
      // host's row is all there is to remember.
      if (v.Host.c_str() != lastHost_) {
        lastHost_ = v.Host.c_str();
        lastHostRow_ = addressBook_ ? ClassifyPlace(places_.Of(v.Host)) : Classify(v.Host.view());
      }
      row = lastHostRow_;
    } else if (agentRules_) {
      row = memo_.Get(v.Agent, [&](const Text& t) { return AgentRow(t); });
    } else {
      const Text& text = base_ == RefererBase ? v.Referrer : v.Agent;
      if (Defers(text)) return distinct_.Add(text, bucket);
      row = memo_.Get(text, [&](const Text& t) { return Classify(t.view()); });
    }
    if (row == kNoRow) return;
    if (measure_.ByHit()) {
      measure_.ForEach(v, [&](int32_t k, int64_t amount) { counts_.Add(row, k, amount); });
    } else {
      CountVisit(v, row, bucket);
    }
  }
  // Counts the visitors gathered last and the visits whose texts wait; call after the walk.
  void Finish() {
    distinct_.Resolve([&](size_t texts) { separate_.Reserve(values_.size() + texts, values_); },
                      [&](std::string_view text) { return Classify(text); });
    // Their counts stay with them, many one a row: the rows' totals are added up here, and the
    // series takes the counts of the rows it shows from them.
    distinct_.ForEach([&](int32_t row, int32_t) {
      if (row == kNoRow) return;
      if (static_cast<size_t>(row) >= waitedTotals_.size()) waitedTotals_.resize(row + 1, 0);
      ++waitedTotals_[row];
    });
    tally_.Finish([&](int64_t place) { CountVisitorPlace(place); });
  }
  bool ByVisitor() const { return measure_.Counted() == Measure::Visitors; }
  // Whether it reads the hits of the visits it counts.
  bool ReadsHits() const { return ByHits(base_) || measure_.ByHit(); }
  const std::vector<int64_t>& VisitorTotals() const { return visitorTotals_; }
  int64_t Visitors() const { return visitors_; }

  // The rows chosen: their captions and totals in the order shown, and where each numbered row
  // goes (kNoRow: not shown).
  struct Chosen {
    std::vector<std::string> captions;
    std::vector<int64_t> totals;
    std::vector<int32_t> slot;
  };
  Chosen Choose(RowChoice choice) const;
  // Calls add(row, bucket, amount) for every count of the rows `wanted` takes.
  template <class W, class F>
  void ForEachCount(W&& wanted, F&& add) const {
    counts_.ForEachOf(wanted, add);
    distinct_.ForEach([&](int32_t row, int32_t bucket) {
      if (row != kNoRow && wanted(row)) add(row, bucket, int64_t{1});
    });
  }

 private:
  int32_t Elements() const { return static_cast<int32_t>(elements_.size()); }

  // Whether a visit counted by its text waits for the walk's end, to be counted by the number of
  // its text (DistinctTexts): once the memo holds many copies of texts and does not know this
  // one. A visit counts once in its bucket then; visitors and hits keep the memo.
  bool Defers(const Text& text) const {
    constexpr size_t kCopiesRemembered = 4096;
    return b23switch::kDistinctTexts && !ByVisitor() && !measure_.ByHit() &&
           memo_.Size() >= kCopiesRemembered && !memo_.Knows(text);
  }

  // The first element whose pattern matches, else the others row of the value.
  int32_t Classify(std::string_view value) {
    std::string site;
    if (base_ == RefererBase && FromOwnDomain(value, ownDomains_)) value = "-";
    for (int32_t i = 0; i < Elements(); ++i) {
      if (elements_[i].pattern.Matches(value)) return i;
    }
    if (base_ == RefererBase) {
      site = ReferrerSite(value);
      value = site;
    }
    return OthersRow(value);
  }

  // Agents of one family (and major version) share a row: it is found by the number of their
  // part's facts, and the caption made once per number.
  int32_t AgentRow(const Text& agent) {
    const uint32_t number = agentRules_->PartNumber(agent, AgentPart());
    if (number >= partRows_.size()) partRows_.resize(number + 1, kUnknownRow);
    if (partRows_[number] == kUnknownRow) {
      partRows_[number] = ClassifyFact(AgentFact(base_, agentRules_->Numbered(number)));
    }
    return partRows_[number];
  }

  unsigned AgentPart() const {
    if (base_ == BrowserBase || base_ == BrowserMajorBase) return AgentRules::kBrowserPart;
    if (base_ == OSBase || base_ == OSMajorBase) return AgentRules::kOSPart;
    return AgentRules::kDevicePart;
  }

  // Hosts of one country (or network) share a row: it is found by the place's key, and the
  // caption made once per key.
  int32_t ClassifyPlace(const PlaceKey& key) {
    const uint64_t id = !key.address ? uint64_t{1} << 40
                        : base_ == CountryBase
                            ? uint64_t(uint8_t(key.country[0])) << 8 | uint8_t(key.country[1])
                            : uint64_t{key.asn} + (uint64_t{1} << 32);
    auto [it, added] = placeRows_.try_emplace(id, kNoRow);
    if (!added) return it->second;
    std::optional<Place> place;
    if (key.address) {
      place.emplace();
      if (key.country[0]) place->country.assign(key.country.data(), 2);
      place->asn = key.asn;
      if (base_ == NetworkBase && key.asn != 0) place->asName = addressBook_->NetworkName(key.asn);
    }
    return it->second = ClassifyFact(PlaceFact(base_, place));
  }

  int32_t ClassifyFact(const Fact& fact) {
    for (int32_t i = 0; i < Elements(); ++i) {
      if (TakesFact(elements_[i], fact.key)) return i;
    }
    return OthersRow(fact.caption);
  }

  // Each hit counts in the row of its status code or class.
  void CountStatuses(const AVisits& v, int32_t bucket) {
    ++visit_;
    v.Hits.ForEach([&](const AHits& h) {
      const int32_t row = StatusRow(h.Status());
      if (row != kNoRow) Mark(v, h, row, bucket);
    });
  }

  // The row of a status code: codes of three digits by a table, others by a map.
  int32_t StatusRow(int32_t status) {
    if (status >= 0 && status < kStatusTable) {
      if (statusTable_.empty()) statusTable_.assign(kStatusTable, kUnknownRow);
      int32_t& row = statusTable_[status];
      if (row == kUnknownRow) row = ClassifyFact(StatusFact(base_, status));
      return row;
    }
    auto [it, added] = statusRows_.try_emplace(status, kNoRow);
    if (added) it->second = ClassifyFact(StatusFact(base_, status));
    return it->second;
  }

  int32_t OthersRow(std::string_view value) {
    if (others_ == GroupOthers) return Elements();
    if (others_ != SeparateOthers) return kNoRow;
    if (value.empty()) value = kNoneCaption;
    return Elements() + 1 + separate_.FindOrAdd(value, values_);
  }

  // A visit counts once in its first time's bucket of the row; a visitor once per row and bucket.
  void CountVisit(const AVisits& v, int32_t row, int32_t bucket) {
    if (!ByVisitor()) {
      counts_.Add(row, bucket, 1);
      return;
    }
    auto counted = [&](int64_t place) { CountVisitorPlace(place); };
    tally_.Mark(v, int64_t{row} * buckets_ + bucket, counted);
    tally_.Mark(v, TotalPlace(row), counted);
    tally_.Mark(v, kGrandTotalPlace, counted);
  }

  void CountVisitorPlace(int64_t place) {
    if (place == kGrandTotalPlace) {
      ++visitors_;
    } else if (place < 0) {
      const auto row = static_cast<size_t>(-2 - place);
      if (row >= visitorTotals_.size()) visitorTotals_.resize(row + 1, 0);
      ++visitorTotals_[row];
    } else {
      counts_.Add(static_cast<int32_t>(place / buckets_), static_cast<int32_t>(place % buckets_),
                  1);
    }
  }

  // By visits, a visit counts once in each row that one of its hits falls in; by hits, each hit
  // counts in each row it falls in, in the bucket of its own time.
  void CountFiles(const AVisits& v, int32_t bucket) {
    ++visit_;
    auto each = [&](const AHits& h) {
      int32_t code = requestMemo_.Get(h.Request, [&](const Text& r) { return FileCode(r.view()); });
      if (code < 0) {  // the common case: a request no element's pattern takes
        if (code != kNoRow) Mark(v, h, -code - 2, bucket);
        return;
      }
      const FileMatch& m = files_[code];
      bool matched = false;
      for (int32_t at = m.begin; at < m.end; ++at) {
        int32_t e = matchedElements_[at];
        if (elements_[e].bytes > 0 && h.Bytes() < elements_[e].bytes) continue;
        matched = true;
        Mark(v, h, e, bucket);
      }
      if (!matched && m.othersRow != kNoRow) Mark(v, h, m.othersRow, bucket);
    };
    v.Hits.ForEach(each);
  }

  void Mark(const AVisits& v, const AHits& h, int32_t row, int32_t bucket) {
    if (measure_.ByHit()) {
      const MeasureCounter::Amount a = measure_.OfHit(h);
      if (a.bucket >= 0 && a.amount != 0) counts_.Add(row, a.bucket, a.amount);
      return;
    }
    if (bucket < 0) return;
    if (static_cast<size_t>(row) >= stamps_.size()) stamps_.resize(row + 1, 0);
    if (stamps_[row] == visit_) return;
    stamps_[row] = visit_;
    CountVisit(v, row, bucket);
  }

  // Which elements a request's path matches whatever the bytes (matchedElements_[begin, end)),
  // and its others row.
  struct FileMatch {
    int32_t begin = 0, end = 0;
    int32_t othersRow = kNoRow;
  };
  // What a request stands for: an index into files_, or for a path no element's pattern takes
  // -2 - its others row (kNoRow when others are ignored), to be counted without a look-up.
  int32_t FileCode(std::string_view request) {
    std::string_view path = RequestPath(request);
    FileMatch m;
    m.begin = m.end = static_cast<int32_t>(matchedElements_.size());
    bool always = false;
    for (int32_t i = 0; i < Elements(); ++i) {
      if (!elements_[i].pattern.Matches(path)) continue;
      matchedElements_.push_back(i);
      ++m.end;
      always = always || elements_[i].bytes <= 0;
    }
    if (!always) m.othersRow = OthersRow(path);
    if (m.begin == m.end) return m.othersRow == kNoRow ? kNoRow : -m.othersRow - 2;
    files_.push_back(m);
    return static_cast<int32_t>(files_.size() - 1);
  }

  int32_t base_, others_;
  HostPlaces& places_;
  const AgentRules* agentRules_ = nullptr;
  const AddressBook* addressBook_ = nullptr;
  static constexpr int32_t kStatusTable = 1000, kUnknownRow = -2;
  std::vector<int32_t> statusTable_;
  std::unordered_map<int32_t, int32_t> statusRows_;
  std::unordered_map<uint64_t, int32_t> placeRows_;
  std::vector<int32_t> partRows_;  // by the number of the agent's part facts
  const std::vector<std::string>& ownDomains_;
  std::vector<Element> elements_;
  ValueIndex separate_;
  std::vector<std::string> values_;  // the Separate values, by row - elements - 1
  std::vector<FileMatch> files_;
  std::vector<int32_t> matchedElements_;
  std::vector<uint32_t> stamps_;
  uint32_t visit_ = 0;
  TextMemo memo_, requestMemo_;
  DistinctTexts distinct_;             // the texts of visits the memo did not take
  std::vector<int64_t> waitedTotals_;  // the totals of their counts, by numbered row
  const char* lastHost_ = nullptr;
  int32_t lastHostRow_ = kNoRow;
  MeasureCounter& measure_;
  int32_t buckets_;
  RowCounts counts_{buckets_};
  VisitorTally tally_;
  std::vector<int64_t> visitorTotals_;  // by numbered row
  int64_t visitors_ = 0;
};

RowCounter::Chosen RowCounter::Choose(RowChoice choice) const {
  // Row numbers: elements 0..E-1, Group E, Separate value j at E+1+j.
  size_t numbered = elements_.size() + 1 + values_.size();
  std::vector<int64_t> totals(numbered, 0);
  if (ByVisitor()) {
    for (size_t row = 0; row < visitorTotals_.size() && row < numbered; ++row)
      totals[row] = visitorTotals_[row];
  } else {
    for (size_t row = 0; row < numbered; ++row)
      totals[row] = counts_.Total(row) + (row < waitedTotals_.size() ? waitedTotals_[row] : 0);
  }

  std::vector<int32_t> listed(elements_.size());
  std::iota(listed.begin(), listed.end(), 0);
  if (totals[Elements()] > 0) listed.push_back(Elements());
  std::vector<int32_t> byText;
  for (int32_t j = 0; j < int32_t(values_.size()); ++j) {
    if (totals[Elements() + 1 + j] > 0) byText.push_back(j);
  }
  auto textOrder = [&](int32_t a, int32_t b) { return CompareText(values_[a], values_[b]) < 0; };
  // Top and Bottom keep few of thousands of values: only the values that can be kept are put in
  // text order, which is all that decides among rows of equal totals.
  if ((choice.which == TopRows || choice.which == BottomRows) && choice.howMany >= 0 &&
      byText.size() > size_t(choice.howMany)) {
    auto value = [&](int32_t j) { return totals[Elements() + 1 + j]; };
    auto before = [&](int32_t a, int32_t b) {
      if (value(a) != value(b))
        return choice.which == TopRows ? value(a) > value(b) : value(a) < value(b);
      return textOrder(a, b);
    };
    std::nth_element(byText.begin(), byText.begin() + choice.howMany, byText.end(), before);
    byText.resize(choice.howMany);
  }
  std::sort(byText.begin(), byText.end(), textOrder);
  for (int32_t j : byText) listed.push_back(Elements() + 1 + j);

  std::vector<int64_t> listedTotals;
  for (int32_t row : listed) listedTotals.push_back(totals[row]);
  Chosen chosen;
  chosen.slot.assign(numbered, kNoRow);
  for (size_t at : ChooseRows(listedTotals, choice)) {
    int32_t row = listed[at];
    chosen.slot[row] = static_cast<int32_t>(chosen.captions.size());
    chosen.captions.push_back(row < Elements()    ? elements_[row].caption
                              : row == Elements() ? std::string(kOthersCaption)
                                                  : values_[row - Elements() - 1]);
    chosen.totals.push_back(totals[row]);
  }
  return chosen;
}

// Counts the visits of the tree in the layout's buckets into every counter, in one walk.
void CountRows(const std::vector<RowCounter*>& counters, const BucketLayout& layout,
               const MeasureCounter& measure, const B23Tree<AVisits>& tree, VisitFilter& filter,
               HostPlaces& places) {
  if (layout.Count() <= 0 || counters.empty()) return;
  auto countNow = [&](const AVisits& v) {
    const int32_t bucket = layout.IndexOf(v.FirstTime.Seconds()).value_or(-1);
    for (RowCounter* counter : counters) counter->Count(v, bucket);
  };
  std::vector<const AVisits*> batch;  // when a counter wants places: the visits to place first
  auto flush = [&] {
    places.Prepare(batch);
    for (const AVisits* v : batch) countNow(*v);
    batch.clear();
  };
  auto count = [&](const AVisits& v) {
    if (!places.Used()) return countNow(v);
    batch.push_back(&v);
    if (batch.size() == HostPlaces::kBatch) flush();
  };
  // Hit trees are seldom in the cache: when a counter reads hits, the roots of those to be read
  // are asked for a few visits ahead (the visits are still counted in order).
  HitsAhead ahead;
  const bool readsHits = std::any_of(counters.begin(), counters.end(),
                                     [](const RowCounter* c) { return c->ReadsHits(); });
  filter.ForEachCounted(
      tree, [&](const AVisits& v) { return measure.Wanted(v); },
      [&](const AVisits& v) {
        if (!readsHits) {
          count(v);
        } else if (const AVisits* due = ahead.Push(v)) {
          count(*due);
        }
      });
  while (const AVisits* due = ahead.Pop()) count(*due);
  if (!batch.empty()) flush();
  for (RowCounter* counter : counters) counter->Finish();
}

// The series of the counted rows a view chooses.
Series SeriesOf(const AViews& view, const BucketLayout& layout, const RowCounter& counter) {
  RowCounter::Chosen chosen = counter.Choose({view.WhichEles, view.HowMany});
  // Counted straight into the series: a Separate breakdown may have thousands of rows.
  Series series(layout, std::move(chosen.captions));
  series.SetCounted(view.Count);
  // The table of counts has room for rows not numbered yet: those count nothing.
  const auto wanted = [&](int32_t row) {
    return static_cast<size_t>(row) < chosen.slot.size() && chosen.slot[row] != kNoRow;
  };
  counter.ForEachCount(wanted, [&](int32_t row, int32_t bucket, int64_t amount) {
    series.At(chosen.slot[row], bucket) += amount;
  });
  if (counter.ByVisitor()) {
    for (size_t r = 0; r < chosen.totals.size(); ++r)
      series.SetTotal(static_cast<int32_t>(r), chosen.totals[r]);
    series.SetGrandTotal(counter.Visitors());
  }
  return series;
}

}  // namespace

bool CanBreakDown(const ACats& cat) {
  return cat.Base >= DomainBase && cat.Base <= kLastBase;
}

std::vector<size_t> ChooseRows(const std::vector<int64_t>& totals, RowChoice choice) {
  std::vector<size_t> order(totals.size());
  std::iota(order.begin(), order.end(), size_t{0});
  if (choice.which != TopRows && choice.which != BottomRows) return order;
  if (choice.howMany < 1) return {};
  if (choice.which == TopRows) {
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return totals[a] > totals[b]; });
  } else {
    std::erase_if(order, [&](size_t i) { return totals[i] == 0; });
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return totals[a] < totals[b]; });
  }
  if (order.size() > static_cast<size_t>(choice.howMany)) order.resize(choice.howMany);
  return order;
}

Series BreakDownSeries(const AViews& view, const ACats& cat, const B23Tree<AVisits>& tree,
                       LogTime now, const Exclusions& exclusions, const PageRule& pages) {
  Breakdown only = BreakDownAll(view, {cat}, tree, now, exclusions, pages).front();
  if (!only.error.empty()) throw Error(only.error);
  return std::move(only.series);
}

std::vector<Breakdown> BreakDownAll(const AViews& view, const std::vector<ACats>& cats,
                                    const B23Tree<AVisits>& tree, LogTime now,
                                    const Exclusions& exclusions, const PageRule& pages) {
  BucketLayout layout = LayBuckets(view, now);
  std::vector<Breakdown> all;
  for (size_t i = 0; i < cats.size(); ++i) {
    Series none(layout, {});
    none.SetCounted(view.Count);
    all.push_back({std::move(none), {}});
  }
  if (layout.Count() <= 0) return all;
  MeasureCounter measure(view.Count, layout, pages);
  HostPlaces places;
  std::vector<std::unique_ptr<RowCounter>> counters(cats.size());
  std::vector<RowCounter*> counting;
  for (size_t i = 0; i < cats.size(); ++i) {
    if (!CanBreakDown(cats[i])) continue;
    try {
      counters[i] = std::make_unique<RowCounter>(cats[i], exclusions.OwnDomains, measure,
                                                 layout.Count(), places);
      counting.push_back(counters[i].get());
    } catch (const Error& e) {
      all[i].error = e.what();
    }
  }
  VisitFilter filter(exclusions);
  CountRows(counting, layout, measure, tree, filter, places);
  for (size_t i = 0; i < cats.size(); ++i) {
    if (counters[i]) all[i].series = SeriesOf(view, layout, *counters[i]);
  }
  return all;
}

}  // namespace vt
