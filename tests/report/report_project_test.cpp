// The report tool's project commands: --open, --append, --save, run in argument order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ProjectLock.h"
#include "RunTool.h"

namespace vt::testing {
namespace {

namespace fs = std::filesystem;

// Each object has a folder of its own, so several may live at once. Path only joins a name to the
// folder and creates nothing, which lets the tests name files the tool is to write or fail to
// find.
class ProjectDir {
 public:
  ProjectDir() {
    // mkdtemp replaces the six X in place and creates the folder, so it needs a writable buffer,
    // not a constant string.
    std::string pattern = (fs::temp_directory_path() / "vantrel-report-project-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~ProjectDir() {
    // With an error code remove_all reports a failed removal instead of throwing it out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string Path(const std::string& name) const { return (path_ / name).string(); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
    return Path(name);
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

 private:
  fs::path path_;
};

const char kLog[] =
    "10.0.0.1 - - [22/Dec/2026:09:00:00 +0000] \"GET / HTTP/1.1\" 200 100 \"-\" \"A\"\n"
    "10.0.0.1 - - [22/Dec/2026:09:20:00 +0000] \"GET /x HTTP/1.1\" 200 100 \"-\" \"A\"\n"
    "10.0.0.1 - - [22/Dec/2026:11:00:00 +0000] \"GET /y HTTP/1.1\" 200 100 \"-\" \"A\"\n"
    "10.0.0.2 - - [21/Dec/2026:23:59:59 +0000] \"GET / HTTP/1.1\" 200 100 \"-\" \"B\"\n"
    "10.0.0.3 - - [16/Dec/2026:00:00:00 +0000] \"GET / HTTP/1.1\" 200 100 \"-\" \"C\"\n";

constexpr const char* kNow = "2026-12-22T12:00:00";

// Drops the lines before the first view, which differ between a refresh and an open. The blank in
// the search text matters: the "opened" line says "2 views," and must not match. Lines after the
// views, such as "saved", stay in the result.
std::string FromFirstView(const std::string& out) {
  size_t at = out.find("view ");
  return at == std::string::npos ? "" : out.substr(at);
}

// Each test starts from a project saved afresh: saved_ is its path, log_ the log it was read from,
// and series_ the views as printed before the save. A failed ASSERT in SetUp keeps the test body
// from running on a project that was not made.
class ReportProject : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = dir_.Write("access.log", kLog);
    saved_ = dir_.Path("first.vtq");
    // --save comes last, so the file holds the log entry, how far it was read, the visits and both
    // views.
    ToolResult r =
        RunTool({"--now", kNow, "--log", log_, "--refresh", "--view", "Week;days;days;6;0",
                 "--view", "Hours;hours;hours;5;0", "--series", "--save", saved_});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string savedLine = "saved " + saved_ + "\n";
    // Checked before the subtraction below, which is unsigned and would wrap around on a shorter
    // output.
    ASSERT_GT(r.out.size(), savedLine.size());
    ASSERT_EQ(r.out.substr(r.out.size() - savedLine.size()), savedLine) << r.out;
    series_ = FromFirstView(r.out.substr(0, r.out.size() - savedLine.size()));
    ASSERT_FALSE(series_.empty());
  }

  ProjectDir dir_;
  std::string log_, saved_, series_;
};

TEST_F(ReportProject, OpenedProjectPrintsTheSameSeriesAndSavesTheSameBytes) {
  std::string again = dir_.Path("again.vtq");
  ToolResult r = RunTool({"--now", kNow, "--open", saved_, "--series", "--save", again});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
            "opened " + saved_ + ": 2 views, 0 categories, 4 visits, 5 hits\n");
  EXPECT_EQ(FromFirstView(r.out), series_ + "saved " + again + "\n");
  // Equal bytes under two file names mean that a save depends on neither the name it is given nor
  // the run that writes it, and that opening loses nothing a save writes.
  EXPECT_EQ(dir_.Read("again.vtq"), dir_.Read("first.vtq"));
}

// The project keeps the log path and how far the log was read: Open + Refresh reads only what
// came after the Save.
TEST_F(ReportProject, LogPathAndReadStateTravelInTheProject) {
  ToolResult r = RunTool({"--now", kNow, "--open", saved_, "--refresh"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("lines: 0 read, 0 added, 0 skipped\nVisits Total: 4\n"), std::string::npos)
      << r.out;

  // Opened for appending, so the bytes already read stay in place and the new line lies behind
  // them. It comes from a new address and adds a visit.
  std::ofstream(log_, std::ios::app)
      << "10.0.0.4 - - [22/Dec/2026:11:30:00 +0000] \"GET / HTTP/1.1\" 200 100 \"-\" \"D\"\n";
  // The refresh above was not saved, so this one starts again from the state SetUp stored and
  // finds just the appended line.
  r = RunTool({"--now", kNow, "--open", saved_, "--refresh"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("lines: 1 read, 1 added, 0 skipped\nVisits Total: 5\n"), std::string::npos)
      << r.out;
}

// Visits the project already has are not added again: the totals stay at 4 visits and 5 hits where
// plain adding would give 8 and 10.
TEST_F(ReportProject, AppendOfTheProjectIntoItselfChangesNoCount) {
  ToolResult r = RunTool({"--now", kNow, "--open", saved_, "--append", saved_, "--series"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("appended " + saved_ + ": 4 visits, 5 hits\n"), std::string::npos) << r.out;
  EXPECT_EQ(FromFirstView(r.out), series_);
}

TEST_F(ReportProject, AppendKeepsTheViewsOfTheProject) {
  ToolResult r =
      RunTool({"--now", kNow, "--view", "Only;days;days;6;0", "--append", saved_, "--series"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("appended " + saved_ + ": 4 visits, 5 hits\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("view Only: 7 periods\n"), std::string::npos);
  // Append takes the visits of the other project and leaves its views behind.
  EXPECT_EQ(r.out.find("view Week"), std::string::npos);
}

TEST_F(ReportProject, BadFilesStopTheCommandsWithTheirMessage) {
  std::string bytes = dir_.Read("first.vtq");
  // One byte less leaves the last record incomplete.
  std::string cut = dir_.Write("cut.vtq", bytes.substr(0, bytes.size() - 1));
  std::string folder = dir_.Path("");
  // Joining an empty name leaves a slash at the end; it is removed so that the path reads as the
  // expected message quotes it.
  folder.pop_back();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"damaged", {"--open", cut, "--series"}, ""},
      {"append damaged", {"--open", saved_, "--append", cut}, ""},
      {"not a regular file", {"--open", folder}, "\"" + folder + "\" is not a regular file"},
      {"save into a missing folder",
       {"--save", dir_.Path("no/p.vtq")},
       "Cannot create \"" + dir_.Path("no/p.vtq") + "\": No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolResult r = RunTool(c.args);
    EXPECT_EQ(r.status, 1);
    // An empty message marks the damaged cases. Their text holds a byte position, so only the
    // parts around it are compared.
    if (c.message.empty()) {
      EXPECT_EQ(r.err.rfind("vantrel-report: \"" + cut + "\" is damaged at byte ", 0), 0u) << r.err;
      EXPECT_NE(r.err.find(": the file ends inside a record\n"), std::string::npos) << r.err;
      EXPECT_EQ(r.out.find("view "), std::string::npos) << "no command runs after the error";
    } else {
      EXPECT_EQ(r.err, "vantrel-report: " + c.message + "\n");
    }
  }
}

// --merge adds the visits of every project a pattern names, as --append of each does, and leaves
// out the project the tool has open; the current project keeps its views.
TEST_F(ReportProject, MergeOfAPatternEqualsAppendOfEach) {
  const std::string other = dir_.Write(
      "other.log",
      "10.0.0.1 - - [22/Dec/2026:09:40:00 +0000] \"GET /z HTTP/1.1\" 200 100 \"-\" \"A\"\n"
      "10.0.0.9 - - [20/Dec/2026:10:00:00 +0000] \"GET / HTTP/1.1\" 200 100 \"-\" \"D\"\n");
  ASSERT_EQ(RunTool({"--log", other, "--refresh", "--save", dir_.Path("host-b.vtq")}).status, 0);
  ASSERT_EQ(RunTool({"--log", log_, "--refresh", "--save", dir_.Path("host-a.vtq")}).status, 0);
  // This run does not save, so the merge below starts from the same project.
  ToolResult appended =
      RunTool({"--now", kNow, "--open", saved_, "--append", dir_.Path("host-a.vtq"), "--append",
               dir_.Path("host-b.vtq"), "--series"});
  ASSERT_EQ(appended.status, 0) << appended.err;
  // The pattern matches first.vtq too, but that project is open and left out, hence 2 projects and
  // not 3.
  ToolResult merged = RunTool({"--now", kNow, "--open", saved_, "--merge", dir_.Path("*.vtq"),
                               "--series", "--save", saved_});
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_NE(merged.out.find("merged 2 projects: 5 visits, 7 hits\n"), std::string::npos)
      << merged.out;
  // The merged output goes on with its "saved" line, so it is compared only over the length of the
  // other.
  EXPECT_EQ(FromFirstView(merged.out).substr(0, FromFirstView(appended.out).size()),
            FromFirstView(appended.out));
  ToolResult none = RunTool({"--merge", dir_.Path("none*.vtq")});
  EXPECT_EQ(none.status, 1);
}

// Another process (here the test) holds the project's lock: the tool waits --lock-wait seconds,
// then says who holds it and leaves the file as it was; once the lock is gone its save goes
// through.
TEST_F(ReportProject, ALockedProjectIsNotSavedOver) {
  const std::string before = dir_.Read("first.vtq");
  const std::string held = "\"" + saved_ + "\" is in use by process " + std::to_string(getpid());
  {
    // Held until the end of this block; the run after it must find the lock free.
    ProjectLock lock(saved_, std::chrono::milliseconds(0));
    // The first run is stopped at --open and does not wait; the second opens nothing and is
    // stopped at --save after a second.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--lock-wait", "0", "--open", saved_},
          std::vector<std::string>{"--lock-wait", "1", "--view", "Day;hours;hours;23;0", "--save",
                                   saved_}}) {
      ToolResult r = RunTool(args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err.rfind("vantrel-report: " + held + " on ", 0), 0u) << r.err;
    }
    EXPECT_EQ(dir_.Read("first.vtq"), before);
  }
  ToolResult r = RunTool({"--lock-wait", "0", "--open", saved_, "--refresh", "--save", saved_});
  EXPECT_EQ(r.status, 0) << r.err;
  // The lock file beside the project must be gone once the tool has ended.
  EXPECT_FALSE(fs::exists(saved_ + ".lock"));
}

}  // namespace
}  // namespace vt::testing
