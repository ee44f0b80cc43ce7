#include "LiteralFilter.h"

#include <algorithm>
#include <cstring>

namespace vt {
namespace {

constexpr size_t kMinLiteral = 3;

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// What every match of a part of a pattern needs: one of `any` (known), or nothing known.
struct Need {
  bool known = false;
  std::vector<std::string> any;

  size_t Shortest() const {
    size_t n = SIZE_MAX;
    for (const std::string& s : any) n = std::min(n, s.size());
    return known && !any.empty() ? n : 0;
  }
};

// Of two needs, the one that filters better: longer shortest literal, then fewer literals.
bool Better(const Need& a, const Need& b) {
  if (a.Shortest() != b.Shortest()) return a.Shortest() > b.Shortest();
  return a.any.size() < b.any.size();
}

// Needs that must all hold.
using Needs = std::vector<Need>;

Need BestOf(const Needs& needs) {
  Need best;
  for (const Need& n : needs) {
    if (!best.known || Better(n, best)) best = n;
  }
  return best;
}

// Reads a pattern the way PCRE2 does, as far as literals go; anything it does not know for sure
// makes it give up (failed), which leaves the pattern unfiltered.
class NeedReader {
 public:
  explicit NeedReader(std::string_view p) : p_(p) {}

  Needs Whole() {
    Needs needs = Alternation();
    if (failed_ || at_ != p_.size()) return {};
    return needs;
  }

 private:
  // The branches of an alternation: a match holds what one of them needs. A single branch needs
  // all its needs; of several, each stands by its best need.
  Needs Alternation() {
    Needs first = Sequence();
    if (failed_ || at_ >= p_.size() || p_[at_] != '|') return first;
    Need all = BestOf(first);
    while (!failed_ && at_ < p_.size() && p_[at_] == '|') {
      ++at_;
      Need branch = BestOf(Sequence());
      if (!all.known || !branch.known) {
        all = {};
        continue;
      }
      all.any.insert(all.any.end(), branch.any.begin(), branch.any.end());
    }
    if (!all.known) return {};
    return {all};
  }

  // A sequence of atoms: each run of literal characters is needed, and so is what each group
  // needs that must occur at least once.
  Needs Sequence() {
    Needs needs;
    std::string run;
    auto take = [&](Needs more) {
      for (Need& n : more) {
        if (n.known) needs.push_back(std::move(n));
      }
    };
    auto endRun = [&] {
      if (!run.empty()) needs.push_back({true, {run}});
      run.clear();
    };
    while (!failed_ && at_ < p_.size() && p_[at_] != '|' && p_[at_] != ')') {
      Atom atom = ReadAtom();
      if (failed_) break;
      int32_t least = 1;
      if (ReadQuantifier(least)) {
        endRun();
        if (least >= 1) take(std::move(atom.needs));
        continue;
      }
      if (atom.literal) {
        run += Lower(atom.c);
        continue;
      }
      endRun();
      take(std::move(atom.needs));
    }
    endRun();
    return needs;
  }

  struct Atom {
    bool literal = false;
    char c = 0;
    Needs needs;  // of a group, or of a literal character
  };

  Atom Literal(char c) { return {true, c, {{true, {std::string(1, Lower(c))}}}}; }

  Atom ReadAtom() {
    char c = p_[at_++];
    switch (c) {
      case '(':
        return Group();
      case '[':
        return Class();
      case '.':
      case '^':
      case '$':
        return {};
      case '\\':
        return Escape();
      case '*':
      case '+':
      case '?':
      case '{':
        failed_ = true;
        return {};
      default:
        return Literal(c);
    }
  }

  Atom Escape() {
    if (at_ >= p_.size()) {
      failed_ = true;
      return {};
    }
    char c = p_[at_++];
    if (std::strchr("dDwWsShHvVRNbBAzZGX", c)) return {};  // classes and assertions, no argument
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      failed_ = true;  // \x, \p, \Q, back references ...: not read here
      return {};
    }
    return Literal(c);
  }

  Atom Group() {
    bool lookaround = false;
    if (at_ < p_.size() && p_[at_] == '?') {
      ++at_;
      if (!GroupKind(lookaround)) return {};
    }
    Needs inner = Alternation();
    if (failed_ || at_ >= p_.size() || p_[at_] != ')') {
      failed_ = true;
      return {};
    }
    ++at_;
    Atom atom;
    if (!lookaround) atom.needs = std::move(inner);
    return atom;
  }

  // After "(?": the kind of group; false when it is an option setting "(?i)" (zero width) or
  // syntax not read here (failed_).
  bool GroupKind(bool& lookaround) {
    if (at_ >= p_.size()) return Fail();
    char c = p_[at_];
    if (c == ':' || c == '>' || c == '|') {
      ++at_;
      return true;
    }
    if (c == '=' || c == '!') {
      ++at_;
      lookaround = true;
      return true;
    }
    if (c == '<' && at_ + 1 < p_.size() && (p_[at_ + 1] == '=' || p_[at_ + 1] == '!')) {
      at_ += 2;
      lookaround = true;
      return true;
    }
    if (c == '<' || c == 'P' || c == '\'') return SkipName();
    // Options: letters that leave the syntax as it is, then ')' or ':'.
    while (at_ < p_.size() && std::strchr("imsnU-", p_[at_]) && p_[at_] != '\0') ++at_;
    if (at_ < p_.size() && p_[at_] == ':') {
      ++at_;
      return true;
    }
    if (at_ < p_.size() && p_[at_] == ')') {
      ++at_;
      return false;
    }
    return Fail();
  }

  bool SkipName() {
    if (p_[at_] == 'P') ++at_;
    if (at_ >= p_.size() || (p_[at_] != '<' && p_[at_] != '\'')) return Fail();
    const char close = p_[at_] == '<' ? '>' : '\'';
    size_t end = p_.find(close, at_ + 1);
    if (end == std::string_view::npos) return Fail();
    at_ = end + 1;
    return true;
  }

  // A class of one letter in both cases ("[Bb]") is that letter to a filter that ignores case;
  // any other class is no literal.
  Atom Class() {
    const size_t start = at_;
    SkipClass();
    if (failed_) return {};
    std::string_view members = p_.substr(start, at_ - 1 - start);
    if (members.size() == 2 && members[0] != members[1] && Lower(members[0]) == Lower(members[1]) &&
        Lower(members[0]) >= 'a' && Lower(members[0]) <= 'z') {
      return Literal(members[0]);
    }
    return {};
  }

  void SkipClass() {
    if (at_ < p_.size() && p_[at_] == '^') ++at_;
    if (at_ < p_.size() && p_[at_] == ']') ++at_;  // a ']' first is a member
    while (at_ < p_.size() && p_[at_] != ']') {
      if (p_[at_] == '\\') {
        at_ += 2;
      } else if (p_[at_] == '[' && at_ + 1 < p_.size() && p_[at_ + 1] == ':') {
        size_t end = p_.find(":]", at_ + 2);
        if (end == std::string_view::npos) break;
        at_ = end + 2;
      } else {
        ++at_;
      }
    }
    if (at_ >= p_.size()) {
      failed_ = true;
      return;
    }
    ++at_;
  }

  // A quantifier after an atom, with the least number of times it lets the atom occur.
  bool ReadQuantifier(int32_t& least) {
    if (at_ >= p_.size()) return false;
    char c = p_[at_];
    if (c == '*' || c == '?' || c == '+') {
      least = c == '+' ? 1 : 0;
      ++at_;
    } else if (c == '{') {
      size_t end = p_.find('}', at_);
      std::string_view body =
          end == std::string_view::npos ? "" : p_.substr(at_ + 1, end - at_ - 1);
      if (body.empty() || !(body[0] >= '0' && body[0] <= '9') ||
          body.find_first_not_of("0123456789,") != std::string_view::npos) {
        failed_ = true;  // "{" as a literal, or a form not read here
        return false;
      }
      least = body[0] == '0' && (body.size() == 1 || body[1] == ',') ? 0 : 1;
      at_ = end + 1;
    } else {
      return false;
    }
    if (at_ < p_.size() && (p_[at_] == '?' || p_[at_] == '+')) ++at_;  // lazy or possessive
    return true;
  }

  bool Fail() {
    failed_ = true;
    return false;
  }

  std::string_view p_;
  size_t at_ = 0;
  bool failed_ = false;
};

}  // namespace

std::vector<std::vector<std::string>> NeededLiterals(std::string_view pattern) {
  std::vector<std::vector<std::string>> all;
  for (Need& need : NeedReader(pattern).Whole()) {
    if (need.Shortest() < kMinLiteral) continue;
    std::sort(need.any.begin(), need.any.end());
    need.any.erase(std::unique(need.any.begin(), need.any.end()), need.any.end());
    if (std::find(all.begin(), all.end(), need.any) == all.end()) all.push_back(need.any);
  }
  return all;
}

uint32_t LiteralFilter::PrefixOf(const unsigned char* lowered) {
  return uint32_t{lowered[0]} | uint32_t{lowered[1]} << 8 | uint32_t{lowered[2]} << 16;
}

void LiteralFilter::Add(std::string_view pattern) {
  std::vector<std::vector<uint32_t>> needs;
  for (std::vector<std::string>& any : NeededLiterals(pattern)) {
    needs.push_back(Numbers(std::move(any)));
  }
  needs_.push_back(std::move(needs));
}

std::vector<uint32_t> LiteralFilter::Numbers(std::vector<std::string> any) {
  std::vector<uint32_t> numbers;
  for (std::string& literal : any) {
    auto known = std::find(literals_.begin(), literals_.end(), literal);
    auto number = static_cast<uint32_t>(known - literals_.begin());
    if (known == literals_.end()) {
      uint32_t prefix = PrefixOf(reinterpret_cast<const unsigned char*>(literal.data()));
      literals_.push_back(std::move(literal));
      std::pair<uint32_t, uint32_t> start{prefix, number};
      starts_.insert(std::upper_bound(starts_.begin(), starts_.end(), start), start);
      prefixSeen_[BitOf(prefix) / 64] |= uint64_t{1} << (BitOf(prefix) % 64);
    }
    numbers.push_back(number);
  }
  return numbers;
}

LiteralFilter::Found LiteralFilter::Scan(std::string_view text) const {
  Found found;
  found.filter_ = this;
  found.has_.assign(literals_.size(), 0);
  std::string lowered(text);
  for (char& c : lowered) c = Lower(c);
  const auto* bytes = reinterpret_cast<const unsigned char*>(lowered.data());
  for (size_t at = 0; at + kMinLiteral <= lowered.size(); ++at) {
    const uint32_t prefix = PrefixOf(bytes + at);
    const size_t bit = BitOf(prefix);
    if (!(prefixSeen_[bit / 64] >> (bit % 64) & 1)) continue;
    auto it =
        std::lower_bound(starts_.begin(), starts_.end(), std::pair<uint32_t, uint32_t>{prefix, 0});
    for (; it != starts_.end() && it->first == prefix; ++it) {
      const std::string& literal = literals_[it->second];
      if (literal.size() <= lowered.size() - at &&
          std::memcmp(literal.data(), bytes + at, literal.size()) == 0) {
        found.has_[it->second] = 1;
      }
    }
  }
  return found;
}

bool LiteralFilter::Found::MayMatch(size_t expression) const {
  for (const std::vector<uint32_t>& any : filter_->needs_[expression]) {
    if (std::none_of(any.begin(), any.end(), [&](uint32_t n) { return has_[n] != 0; }))
      return false;
  }
  return true;
}

}  // namespace vt
