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

struct AgentRules::Impl {
  std::vector<Parser> browsers, systems, devices;
  std::vector<const Parser*> spiders;  // the device rules that give "Spider", in order
  // Which rules can match an agent at all, by the literals each needs: an agent is matched only
  // against those (the same facts as trying every rule; off to measure what that gains).
  LiteralFilter filter;
  std::atomic<bool> filtering{true};
  pcre2_match_context* context = nullptr;
  mutable std::mutex mutex;
  struct Remembered {
    AgentFacts facts;
    unsigned parts = 0;  // the parts matched so far
  };
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  mutable std::unordered_map<std::string, Remembered, TextHash, std::equal_to<>> remembered;
  mutable bool remembering = true;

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

AgentFacts AgentRules::Facts(std::string_view agent, unsigned parts) const {
  std::unique_lock lock(impl_->mutex);
  if (!impl_->remembering) {
    lock.unlock();
    return Read(agent);
  }
  auto known = impl_->remembered.find(agent);
  if (known == impl_->remembered.end()) {
    known = impl_->remembered.emplace(std::string(agent), Impl::Remembered{}).first;
  }
  Impl::Remembered& r = known->second;
  unsigned missing = parts & ~r.parts;
  if (missing == 0) return r.facts;
  // Matched outside the lock; the entry's address is stable, and only its missing parts change.
  AgentFacts facts = r.facts;
  lock.unlock();
  ReadParts(agent, missing, facts);
  lock.lock();
  r.facts = facts;
  r.parts |= missing | (missing & kDevicePart ? kRobotPart : 0);
  return facts;
}

void AgentRules::Forget() const {
  std::lock_guard lock(impl_->mutex);
  impl_->remembered.clear();
}

void AgentRules::SetFiltering(bool on) const {
  impl_->filtering = on;
}

void AgentRules::SetRemembering(bool on) const {
  std::lock_guard lock(impl_->mutex);
  impl_->remembering = on;
}

}  // namespace vt
