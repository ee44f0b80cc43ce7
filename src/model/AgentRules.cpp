#include "AgentRules.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <yaml-cpp/yaml.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Error.h"
#include "LiteralFilter.h"

namespace vt {
namespace {

// Steps one regular expression may take on one agent: ample for the rules' patterns on real
// agents, small enough that a hostile agent costs a bounded time.
constexpr uint32_t kMatchLimit = 100000;
constexpr uint32_t kDepthLimit = 1000;
constexpr size_t kMaxAgentBytes = 2048;  // the rules look at an agent's start; the rest is noise
constexpr const char* kSpider = "Spider";

struct CodeDeleter {
  void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};

// One parser of the rules: its expression and the replacements of the fields it gives.
struct Parser {
  std::unique_ptr<pcre2_code, CodeDeleter> code;
  std::string family, major;  // replacements; empty: the group's own text
  size_t filtered = 0;        // its number in the rules' literal filter
};

using Groups = std::vector<std::string_view>;  // [0] the whole match, [1..] the groups

// A replacement with $1..$9 standing for the groups (a missing group is empty), trimmed.
std::string Substitute(const std::string& replacement, const Groups& groups) {
  std::string out;
  for (size_t i = 0; i < replacement.size(); ++i) {
    char c = replacement[i];
    if (c == '$' && i + 1 < replacement.size() && replacement[i + 1] >= '1' &&
        replacement[i + 1] <= '9') {
      size_t g = static_cast<size_t>(replacement[++i] - '0');
      if (g < groups.size()) out += groups[g];
      continue;
    }
    out += c;
  }
  size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

// The field a parser gives: its replacement, else the text of group `group`.
std::string FieldOf(const std::string& replacement, const Groups& groups, size_t group) {
  if (!replacement.empty()) return Substitute(replacement, groups);
  return group < groups.size() ? std::string(groups[group]) : std::string();
}

std::string Scalar(const YAML::Node& node, const char* key) {
  const YAML::Node v = node[key];
  return v && v.IsScalar() ? v.as<std::string>() : std::string();
}

}  // namespace

// What is remembered of an agent: its facts in the parts matched so far, and their numbers.
struct AgentRules::Remembered {
  AgentFacts facts;
  unsigned parts = 0;
  uint32_t browser = 0, os = 0, device = 0;  // PartNumber, each valid once its part is matched
};

struct AgentRules::Impl {
  std::vector<Parser> browsers, systems, devices;
  std::vector<const Parser*> spiders;  // the device rules that give "Spider", in order
  // Which rules can match an agent at all, by the literals each needs: an agent is matched only
  // against those (the same facts as trying every rule; off to measure what that gains).
  LiteralFilter filter;
  std::atomic<bool> filtering{true};
  pcre2_match_context* context = nullptr;
  mutable std::mutex mutex;
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  mutable std::unordered_map<std::string, Remembered, TextHash, std::equal_to<>> remembered;
  mutable bool remembering = true;
  mutable bool findingCopies = true;
  // The part numbers of agents by their text's copy, each text held here so that its address
  // stays its own; copies no one else holds are let go when the table would grow.
  struct Known {
    Text agent;  // empty: a free slot
    unsigned parts = 0;
    uint32_t browser = 0, os = 0, device = 0;
  };
  mutable std::vector<Known> known = std::vector<Known>(kFirstKnown);
  mutable size_t knownUsed = 0;
  static constexpr size_t kFirstKnown = 1024;

  size_t KnownHome(const Text& agent, size_t slots) const {
    uint64_t h = reinterpret_cast<uintptr_t>(agent.c_str()) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 20) & (slots - 1);
  }
  // The slot of the agent's copy, added with no parts when it was not there; the lock held.
  Known& KnownSlot(const Text& agent) const {
    size_t i = KnownHome(agent, known.size());
    while (!known[i].agent.empty()) {
      if (known[i].agent.SharesWith(agent)) return known[i];
      i = (i + 1) & (known.size() - 1);
    }
    if ((knownUsed + 1) * 2 > known.size()) {
      KeepKnownHeldElsewhere();
      return KnownSlot(agent);
    }
    ++knownUsed;
    known[i].agent = agent;
    return known[i];
  }
  // Lets go of the copies only this table holds, and makes room for as many again as remain.
  void KeepKnownHeldElsewhere() const {
    std::vector<Known> old;
    old.swap(known);
    size_t kept = 0;
    for (const Known& k : old) kept += !k.agent.empty() && !k.agent.Alone();
    size_t slots = kFirstKnown;
    while (slots < kept * 4) slots *= 2;
    known.resize(slots);
    knownUsed = 0;
    for (Known& k : old) {
      if (k.agent.empty() || k.agent.Alone()) continue;
      size_t i = KnownHome(k.agent, slots);
      while (!known[i].agent.empty()) i = (i + 1) & (slots - 1);
      known[i] = std::move(k);
      ++knownUsed;
    }
  }

  // The numbers of the parts' facts (PartNumber): what each stands for, and the number of each
  // part's family and major version, by the part's bit, the family, a zero byte and the major.
  mutable std::vector<PartFacts> numbered;
  mutable std::unordered_map<std::string, uint32_t> numbers;

  // The number of what the part of the facts says; the lock held.
  uint32_t NumberOf(unsigned part, const AgentFacts& f) const {
    PartFacts said = part == kBrowserPart ? PartFacts{f.browser, f.browserMajor}
                     : part == kOSPart    ? PartFacts{f.os, f.osMajor}
                                          : PartFacts{f.device, {}};
    std::string key = std::to_string(part) + said.family + '\0' + said.major;
    auto [it, added] = numbers.try_emplace(std::move(key), uint32_t(numbered.size()));
    if (added) numbered.push_back(std::move(said));
    return it->second;
  }

  ~Impl() { pcre2_match_context_free(context); }

  void ReadParsers(const YAML::Node& root, const char* list, const char* familyKey,
                   const char* majorKey, std::vector<Parser>& into, const std::string& path) {
    const YAML::Node parsers = root[list];
    if (!parsers || !parsers.IsSequence()) {
      throw Error("The user-agent rules " + Quoted(path) + " have no list " + list + ".");
    }
    for (const YAML::Node& p : parsers) {
      std::string regex = Scalar(p, "regex");
      if (regex.empty()) continue;
      // Bytes, not UTF-8: an agent may hold any bytes, and the rules' patterns are ASCII.
      uint32_t options = 0;
      if (Scalar(p, "regex_flag") == "i") options |= PCRE2_CASELESS;
      int error = 0;
      PCRE2_SIZE offset = 0;
      pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(regex.data()), regex.size(),
                                       options, &error, &offset, nullptr);
      if (!code) continue;  // an expression this library cannot read matches nothing
#ifndef VT_MEMCHECK  // memcheck cannot follow the code the JIT writes; the interpreter is exact
      pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // without the JIT it matches all the same
#endif
      into.push_back({std::unique_ptr<pcre2_code, CodeDeleter>(code), Scalar(p, familyKey),
                      majorKey ? Scalar(p, majorKey) : std::string(), filter.Expressions()});
      filter.Add(regex);
    }
  }

  // The groups of the first parser that matches, and that parser.
  const Parser* FirstMatch(const std::vector<Parser>& parsers, std::string_view agent,
                           const LiteralFilter::Found* found, pcre2_match_data* data,
                           Groups& groups) const {
    for (const Parser& p : parsers) {
      if (found && !found->MayMatch(p.filtered)) continue;
      int n = pcre2_match(p.code.get(), reinterpret_cast<PCRE2_SPTR>(agent.data()), agent.size(), 0,
                          0, data, context);
      if (n <= 0) continue;  // no match, or the step limit reached
      const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
      groups.clear();
      for (int g = 0; g < n; ++g) {
        if (ov[2 * g] == PCRE2_UNSET) {
          groups.emplace_back();
        } else {
          groups.emplace_back(agent.data() + ov[2 * g], ov[2 * g + 1] - ov[2 * g]);
        }
      }
      return &p;
    }
    return nullptr;
  }
};

AgentRules::AgentRules(const std::string& path) : impl_(std::make_unique<Impl>()) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    throw Error("The user-agent rules " + Quoted(path) +
                " are not installed; install the package uap-core to break views down by "
                "browser, system or device.");
  }
  YAML::Node root;
  try {
    root = YAML::LoadFile(path);
  } catch (const YAML::Exception& e) {
    throw Error("The user-agent rules " + Quoted(path) + " cannot be read: " + e.what());
  }
  impl_->ReadParsers(root, "user_agent_parsers", "family_replacement", "v1_replacement",
                     impl_->browsers, path);
  impl_->ReadParsers(root, "os_parsers", "os_replacement", "os_v1_replacement", impl_->systems,
                     path);
  impl_->ReadParsers(root, "device_parsers", "device_replacement", nullptr, impl_->devices, path);
  for (const Parser& p : impl_->devices) {
    if (p.family == kSpider) impl_->spiders.push_back(&p);
  }
  impl_->context = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(impl_->context, kMatchLimit);
  pcre2_set_depth_limit(impl_->context, kDepthLimit);
}

AgentRules::~AgentRules() = default;

const AgentRules& AgentRules::Installed() {
  static std::mutex mutex;
  static std::unique_ptr<AgentRules> rules;
  std::lock_guard lock(mutex);
  if (!rules) rules = std::make_unique<AgentRules>(kAgentRulesPath);
  return *rules;
}

AgentFacts AgentRules::Read(std::string_view agent) const {
  AgentFacts facts;
  ReadParts(agent, kAllParts, facts);
  return facts;
}

void AgentRules::ReadParts(std::string_view agent, unsigned parts, AgentFacts& facts) const {
  if (agent.size() > kMaxAgentBytes) agent = agent.substr(0, kMaxAgentBytes);
  pcre2_match_data* data = pcre2_match_data_create(16, nullptr);
  Groups groups;
  std::optional<LiteralFilter::Found> scanned;
  if (impl_->filtering) scanned = impl_->filter.Scan(agent);
  const LiteralFilter::Found* found = scanned ? &*scanned : nullptr;
  if (parts & kBrowserPart) {
    if (const Parser* p = impl_->FirstMatch(impl_->browsers, agent, found, data, groups)) {
      facts.browser = FieldOf(p->family, groups, 1);
      facts.browserMajor = FieldOf(p->major, groups, 2);
    }
    if (facts.browser.empty()) facts.browser = "Other";
  }
  if (parts & kOSPart) {
    if (const Parser* p = impl_->FirstMatch(impl_->systems, agent, found, data, groups)) {
      facts.os = FieldOf(p->family, groups, 1);
      facts.osMajor = FieldOf(p->major, groups, 2);
    }
    if (facts.os.empty()) facts.os = "Other";
  }
  // An agent no "Spider" rule takes has another device family whatever the rules before say: a
  // robot test matches those few rules, and all of them only for agents one of those takes.
  if ((parts & kRobotPart) && !(parts & kDevicePart)) {
    bool spider = false;
    for (const Parser* p : impl_->spiders) {
      if (found && !found->MayMatch(p->filtered)) continue;
      spider = spider || pcre2_match(p->code.get(), reinterpret_cast<PCRE2_SPTR>(agent.data()),
                                     agent.size(), 0, 0, data, impl_->context) > 0;
    }
    if (spider) parts |= kDevicePart;
  }
  if (parts & kDevicePart) {
    if (const Parser* p = impl_->FirstMatch(impl_->devices, agent, found, data, groups)) {
      facts.device = FieldOf(p->family, groups, 1);
    }
    if (facts.device.empty()) facts.device = "Other";
    facts.robot = facts.device == kSpider;
  }
  pcre2_match_data_free(data);
}

AgentRules::Remembered& AgentRules::Remember(std::string_view agent, unsigned parts,
                                             std::unique_lock<std::mutex>& lock) const {
  auto known = impl_->remembered.find(agent);
  if (known == impl_->remembered.end()) {
    known = impl_->remembered.emplace(std::string(agent), Remembered{}).first;
  }
  unsigned missing = parts & ~known->second.parts;
  if (missing == 0) return known->second;
  // Matched outside the lock; only the missing parts change. The entry is found again after, as
  // Forget may have dropped it meanwhile.
  AgentFacts facts = known->second.facts;
  lock.unlock();
  ReadParts(agent, missing, facts);
  lock.lock();
  known = impl_->remembered.try_emplace(std::string(agent)).first;
  Remembered& r = known->second;
  if (missing & kDevicePart) missing |= kRobotPart;
  if (missing & kRobotPart && facts.robot) missing |= kDevicePart;  // matched in full for a robot
  r.facts = facts;
  r.parts |= missing;
  if (missing & kBrowserPart) r.browser = impl_->NumberOf(kBrowserPart, facts);
  if (missing & kOSPart) r.os = impl_->NumberOf(kOSPart, facts);
  if (missing & kDevicePart) r.device = impl_->NumberOf(kDevicePart, facts);
  return r;
}

AgentFacts AgentRules::Facts(std::string_view agent, unsigned parts) const {
  std::unique_lock lock(impl_->mutex);
  if (!impl_->remembering) {
    lock.unlock();
    return Read(agent);
  }
  return Remember(agent, parts, lock).facts;
}

uint32_t AgentRules::PartNumber(std::string_view agent, unsigned part) const {
  std::unique_lock lock(impl_->mutex);
  if (!impl_->remembering) {
    lock.unlock();
    AgentFacts facts;
    ReadParts(agent, part, facts);
    lock.lock();
    return impl_->NumberOf(part, facts);
  }
  const Remembered& r = Remember(agent, part, lock);
  return part == kBrowserPart ? r.browser : part == kOSPart ? r.os : r.device;
}

uint32_t AgentRules::PartNumber(const Text& agent, unsigned part) const {
  std::unique_lock lock(impl_->mutex);
  if (!impl_->remembering || !impl_->findingCopies || agent.empty()) {
    lock.unlock();
    return PartNumber(agent.view(), part);
  }
  Impl::Known* k = &impl_->KnownSlot(agent);
  if (!(k->parts & part)) {
    const Remembered& r = Remember(agent.view(), part, lock);
    k = &impl_->KnownSlot(agent);  // the table may have changed while the lock was let go
    k->parts = r.parts;
    k->browser = r.browser;
    k->os = r.os;
    k->device = r.device;
  }
  return part == kBrowserPart ? k->browser : part == kOSPart ? k->os : k->device;
}

AgentRules::PartFacts AgentRules::Numbered(uint32_t number) const {
  std::lock_guard lock(impl_->mutex);
  return number < impl_->numbered.size() ? impl_->numbered[number] : PartFacts{};
}

void AgentRules::Forget() const {
  std::lock_guard lock(impl_->mutex);
  impl_->remembered.clear();
  impl_->known.assign(Impl::kFirstKnown, Impl::Known());
  impl_->knownUsed = 0;
}

void AgentRules::SetFiltering(bool on) const {
  impl_->filtering = on;
}

void AgentRules::SetFindingCopies(bool on) const {
  std::lock_guard lock(impl_->mutex);
  impl_->findingCopies = on;
}

void AgentRules::SetRemembering(bool on) const {
  std::lock_guard lock(impl_->mutex);
  impl_->remembering = on;
}

}  // namespace vt
