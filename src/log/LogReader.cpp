#include "LogReader.h"

#include <cstring>
#include <memory>
#include <vector>

#include "Error.h"
#include "HostTable.h"
#include "LargePages.h"
#include "LogLine.h"
#include "RegularFile.h"

namespace vt {
namespace {

// A log line offered to the hit tree of a visit: it becomes an AHits only when placed.
struct LineHit {
  LogTime time;
  std::string_view request;
  int32_t status, bytes;
  TextPool& pool;
  AHits* Materialize() const {
    auto* hit = new AHits;
    hit->Time = time;
    hit->Request = pool.Intern(request);
    hit->Status = status;
    hit->Bytes = bytes;
    return hit;
  }
};
int Compare(const LineHit& c, const AHits& h) {
  return CompareHit(c.time, c.request, c.bytes, c.status, h);
}
bool Before(const LineHit& c, const AHits& h) {
  return Compare(c, h) < 0;
}
bool Same(const LineHit& c, const AHits& h) {
  return Compare(c, h) == 0;
}
void Merge(AHits&, const LineHit&) {}  // an equal hit is already there

// A log line offered to the visit tree: it becomes an AVisits only when placed, so a line that
// merges into its session costs no allocation beyond a new hit. Its host and agent are interned
// first: visits of the same load then share those texts, and comparing them is a pointer test.
// It refers to those texts without holding them: a line that merges leaves no trace on them.
struct LineVisit {
  const Text &host, &agent;
  uint64_t hostHint;  // for the node hints of the visit tree
  VisitKey key;
  std::string_view referrer;
  LineHit hit;
  AVisits* Materialize() {
    auto* v = new AVisits;
    v->Host = host;
    v->FirstTime = v->LastTime = key.first;
    v->Referrer = hit.pool.Intern(referrer);
    v->Agent = agent;
    v->Agent2 = agent;
    v->Hits = new B23Node<AHits>;
    v->Hits->Key1 = hit.Materialize();
    return v;
  }
};
int QuickOrder(const LineVisit& c, uint64_t hint) {
  return vt::QuickOrder(c.hostHint, hint);
}
bool Before(const LineVisit& c, const AVisits& v) {
  return VisitBefore(c.key, KeyOf(v));
}
bool Same(const LineVisit& c, const AVisits& v) {
  return SameVisit(c.key, KeyOf(v));
}
// What Absorb does with a one-hit visit: widen the span, add the hit unless it is there.
void Merge(AVisits& existing, LineVisit& c) {
  WidenSpan(existing, c.key.first, c.key.last);
  InsertWith(c.hit, existing.Hits);
}

// Hands the steps of a descent to a visitor's trail.
struct TrailOf {
  VisitorTrail& trail;
  const LineVisit& visit;
  void Went(const B23Node<AVisits>* n, b23detail::Side side) {
    trail.Went(n, side, visit.key, visit.hostHint);
  }
};

// Inserts the lines of one load into a visit tree.
//
// A line whose visitor has a fitting finger (see HostTable) starts its descent at the finger's
// node, or further down where the visitor's trail still holds (see VisitorTrail); when that
// descent would place the line as a new visit, the insertion starts over from the root, so that
// the splits it causes run up the whole path. Either way the line ends exactly where an insertion
// from the root would put it.
class LineInserter {
 public:
  explicit LineInserter(B23Node<AVisits>*& tree) : tree_(tree) {}

  bool Insert(std::string_view line) {
    LineFields f = SplitLine(line);
    if (f.tokens < 7 || !IsLogDate(f.date)) return false;
    HostTable::Entry& host = hosts_.Find(f.host);
    // Their misses overlap one another and the rest of the line's reading.
    __builtin_prefetch(host.fingerNode);
    __builtin_prefetch(host.lastVisit);
    __builtin_prefetch(host.lastHits);
    LogTime time = LogTime().ParseLogDate(f.date);
    LineVisit visit{
        host.host,  AgentOf(host, f.agent),
        host.hint,  {},
        f.referrer, {time, f.request, ReadNumber(f.status), ReadNumber(f.bytes), pool_}};
    visit.key = {&visit.host, &visit.agent, &visit.agent, time, time};
    if (B23Node<AVisits>* finger = host.Finger(visit.agent)) {
      B23Node<AVisits>* from = host.trail.ResumeAt(finger, time);
      if (from == finger) host.trail.Start();
      if (AVisits* merged = MergeFrom(visit, from, TrailOf{host.trail, visit})) {
        Remember(host, merged);
        return true;
      }
    }
    Remember(host, InsertWith(visit, tree_));
    if (B23Node<AVisits>* first = FirstNodeWith(visit.key, visit.hostHint))
      host.PointFinger(visit.agent, first);
    else
      host.DropFinger();
    return true;
  }

 private:
  static void Remember(HostTable::Entry& host, const AVisits* visit) {
    host.lastVisit = visit;
    host.lastHits = visit->Hits;
  }

  // The agent text: most lines have the agent of the line before or of the host's last visitor.
  const Text& AgentOf(const HostTable::Entry& host, std::string_view bytes) {
    if (lastAgent_.view() == bytes) return lastAgent_;
    if (host.fingerNode && host.fingerAgent.view() == bytes) return lastAgent_ = host.fingerAgent;
    return lastAgent_ = pool_.Intern(bytes);
  }
  // The first node holding a visit with the key's texts, found from the root by the texts alone:
  // above that node they decide every turn. Just after an insertion these nodes are in the cache.
  // nullptr when that node is the root, whose tests come in another order.
  B23Node<AVisits>* FirstNodeWith(const VisitKey& key, uint64_t hostHint) const {
    auto order = [&](const AVisits* v, uint64_t hint) {
      int q = vt::QuickOrder(hostHint, hint);
      return q != 0 ? q : CompareVisitTexts(key, KeyOf(*v));
    };
    B23Node<AVisits>* n = tree_;
    for (bool root = true; n; root = false) {
      int c = order(n->Key1, n->Hint1);
      if (c > 0 && n->Key2) {
        c = order(n->Key2, n->Hint2);
        if (c < 0) {
          n = n->MiddleChild;
          continue;
        }
      }
      if (c == 0) return root ? nullptr : n;
      n = c < 0 ? n->LeftChild : (n->Key2 ? n->RightChild : n->MiddleChild);
    }
    return nullptr;
  }

  B23Node<AVisits>*& tree_;
  TextPool pool_;
  HostTable hosts_;
  Text lastAgent_;
};

}  // namespace

struct LogLoader::Impl {
  LineInserter inserter;
  std::string pending;      // the start of a line that a block boundary cut
  size_t pendingBytes = 0;  // raw length of that line so far (pending stops growing past the cap)
  bool afterCR = false;  // the last byte fed was a CR: a LF first in the next block pairs with it
};

LogLoader::LogLoader(B23Node<AVisits>*& tree) : impl_(new Impl{LineInserter(tree), {}, 0, false}) {}
LogLoader::~LogLoader() {
  delete impl_;
}

void LogLoader::Feed(std::string_view block) {
  Impl& s = *impl_;
  size_t p = 0;
  if (s.afterCR && !block.empty() && block[0] == '\n') p = 1;
  s.afterCR = false;
  auto endLine = [&](std::string_view line, size_t rawBytes) {
    if (rawBytes == 0) return;
    ++stats_.read;
    if (rawBytes <= kMaxLineBytes && s.inserter.Insert(line))
      ++stats_.added;
    else
      ++stats_.skipped;
  };
  const char* data = block.data();
  size_t n = block.size();
  // Next CR and LF at or after p, each searched again only once passed.
  size_t nextCR = 0, nextLF = 0;
  auto find = [&](char c, size_t from) {
    const void* hit = from < n ? std::memchr(data + from, c, n - from) : nullptr;
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - data) : n;
  };
  nextCR = find('\r', p);
  nextLF = find('\n', p);
  while (p < n) {
    if (nextCR < p) nextCR = find('\r', p);
    if (nextLF < p) nextLF = find('\n', p);
    size_t end = nextCR < nextLF ? nextCR : nextLF;
    std::string_view piece(data + p, end - p);
    if (end == n) {
      if (s.pendingBytes + piece.size() <= kMaxLineBytes) s.pending.append(piece);
      s.pendingBytes += piece.size();
      break;
    }
    if (s.pendingBytes == 0) {
      endLine(piece, piece.size());
    } else {
      size_t raw = s.pendingBytes + piece.size();
      if (raw <= kMaxLineBytes) s.pending.append(piece);
      endLine(s.pending, raw);
      s.pending.clear();
      s.pendingBytes = 0;
    }
    p = end + 1;
    if (data[end] == '\r') {
      if (p < n && data[p] == '\n')
        ++p;
      else if (p == n)
        s.afterCR = true;
    }
  }
}

LoadStats ReadLogFile(const std::string& path, B23Node<AVisits>*& tree,
                      const LoadProgress& progress) {
  RegularFile file(path);
  uint64_t total = file.Size();
  // One large page: the system copies every block of the file into it.
  constexpr size_t kBlock = kLargePage;
  std::unique_ptr<char, void (*)(void*) noexcept> block(
      static_cast<char*>(AllocateLargeChunk(kBlock)), &ReleaseLargeChunk);
  LogLoader loader(tree);
  while (size_t n = file.Read(block.get(), kBlock)) {
    loader.Feed(std::string_view(block.get(), n));
    if (progress) progress(file.Position(), total);
  }
  return loader.Stats();
}

bool InsertLogLine(std::string_view line, B23Node<AVisits>*& tree) {
  return LineInserter(tree).Insert(line);
}

}  // namespace vt
