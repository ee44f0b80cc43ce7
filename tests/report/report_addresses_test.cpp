// --addresses and --address-secret: a masked or hashed project holds no address of its logs;
// servers with the same secret join a visitor's visits in a merge, with different secrets they
// do not; hashing without the secret and appending or merging projects of other handling are
// refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "RunTool.h"

namespace vt::testing {
namespace {

namespace fs = std::filesystem;

// Each test gets a directory of its own with two server logs and two secrets, and builds its
// projects by running the tool itself. The log lines are chosen for their visitors: a.log has two
// hosts of one network with the same agent, and b.log has the first of them again ten minutes
// after its hit in a.log.
class Addresses : public ::testing::Test {
 protected:
  Addresses() {
    // mkdtemp replaces the X's in place, so it needs a writable buffer and not a constant.
    std::string pattern = (fs::temp_directory_path() / "vantrel-addresses-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    Write("a.log",
          "10.0.0.1 - - [22/Dec/2026:09:00:00 +0000] \"GET / HTTP/1.1\" 200 1 \"-\" \"A\"\n"
          "10.0.0.2 - - [22/Dec/2026:09:01:00 +0000] \"GET /b HTTP/1.1\" 200 1 \"-\" \"A\"\n");
    Write("b.log",
          "10.0.0.1 - - [22/Dec/2026:09:10:00 +0000] \"GET /c HTTP/1.1\" 200 1 \"-\" \"A\"\n");
    Write("one.key", "same secret\n");
    Write("two.key", "other secret");
  }
  ~Addresses() override {
    // With an error code remove_all reports a failure instead of throwing, and an exception
    // leaving a destructor would end the program.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // Replaces the whole file. Adding a line therefore means passing the old text plus the new line;
  // the argument is read before the file is opened and emptied.
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  // Bytes are taken as they are, so a search also works past zero bytes in a project file.
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // A project of one log with the given handling (and secret file, if any).
  ToolResult Make(const std::string& name, const std::string& log, const std::string& mode,
                  const std::string& key = "") {
    // The handling and the secret stand before --refresh, because they must be known when the
    // log's addresses are read.
    std::vector<std::string> args = {"--addresses", mode};
    if (!key.empty()) args.insert(args.end(), {"--address-secret", Path(key)});
    args.insert(args.end(), {"--log", Path(log), "--refresh", "--save", Path(name)});
    return RunTool(args);
  }
  // Returns the last line that starts with "merged ", without its newline, as that one holds the
  // totals after all the merges. Without such a line the tool's error text is returned, so the
  // failed comparison shows it. ASSERT macros need a function returning void, hence the EXPECT.
  std::string MergedVisits(const std::vector<std::string>& args) {
    ToolResult r = RunTool(args);
    EXPECT_EQ(r.status, 0) << r.err;
    size_t at = r.out.rfind("merged ");
    return at == std::string::npos ? r.err : r.out.substr(at, r.out.find('\n', at) - at);
  }

  fs::path dir_;
};

TEST_F(Addresses, MaskedAndHashedProjectsHoldNoAddress) {
  ToolResult masked = Make("masked.vtq", "a.log", "masked");
  ASSERT_EQ(masked.status, 0) << masked.err;
  // Two hosts of one network with one agent are one visitor now.
  EXPECT_NE(masked.out.find("Visits Total: 1\n"), std::string::npos) << masked.out;
  ASSERT_EQ(Make("hashed.vtq", "a.log", "hashed", "one.key").status, 0);
  for (const char* name : {"masked.vtq", "hashed.vtq"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Read(name).find("10.0.0.1"), std::string::npos);
    EXPECT_EQ(Read(name).find("10.0.0.2"), std::string::npos);
  }
  // The masked address is found as plain text, so a stored address can be found by such a search
  // and its absence above means something.
  EXPECT_NE(Read("masked.vtq").find("10.0.0.0"), std::string::npos);
  EXPECT_EQ(Read("hashed.vtq").find("same secret"), std::string::npos) << "the secret stays out";
  // The handling travels with the project: a Refresh after --open keeps hashing.
  Write("a.log", Read("a.log") +
                     "10.0.0.3 - - [22/Dec/2026:09:02:00 +0000] \"GET / HTTP/1.1\" 200 1 \"-\" "
                     "\"A\"\n");
  // The secret has to be given again because the project does not hold it. The handling is not
  // given, so it can only come from the file.
  ToolResult again = RunTool({"--address-secret", Path("one.key"), "--open", Path("hashed.vtq"),
                              "--refresh", "--save", Path("hashed.vtq")});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(Read("hashed.vtq").find("10.0.0.3"), std::string::npos);
}

TEST_F(Addresses, TheSameSecretJoinsVisitsAcrossServersAnotherDoesNot) {
  ASSERT_EQ(Make("a.vtq", "a.log", "hashed", "one.key").status, 0);
  ASSERT_EQ(Make("b-same.vtq", "b.log", "hashed", "one.key").status, 0);
  ASSERT_EQ(Make("b-other.vtq", "b.log", "hashed", "two.key").status, 0);
  // 10.0.0.1's two hits, 10 minutes apart on two servers, are one visit with one secret.
  EXPECT_EQ(MergedVisits(
                {"--addresses", "hashed", "--merge", Path("a.vtq"), "--merge", Path("b-same.vtq")}),
            "merged 1 projects: 2 visits, 3 hits");
  EXPECT_EQ(MergedVisits({"--addresses", "hashed", "--merge", Path("a.vtq"), "--merge",
                          Path("b-other.vtq")}),
            "merged 1 projects: 3 visits, 3 hits");
}

TEST_F(Addresses, HashingWithoutTheSecretAndMixedHandlingAreRefused) {
  ASSERT_EQ(Make("kept.vtq", "b.log", "kept").status, 0);
  ASSERT_EQ(Make("a.vtq", "a.log", "hashed", "one.key").status, 0);
  // Refresh would have to hash new addresses, which it cannot do without the secret. The merge and
  // append below open the same project without it and get as far as comparing the handling, so
  // opening alone does not need it.
  ToolResult noSecret = RunTool({"--open", Path("a.vtq"), "--refresh"});
  EXPECT_EQ(noSecret.status, 1);
  EXPECT_NE(noSecret.err.find("needs the address secret"), std::string::npos) << noSecret.err;
  ToolResult mixed = RunTool({"--open", Path("a.vtq"), "--merge", Path("kept.vtq")});
  EXPECT_EQ(mixed.status, 1);
  EXPECT_EQ(mixed.err, "vantrel-report: \"" + Path("kept.vtq") +
                           "\" keeps addresses kept, the project hashed: its visits would not "
                           "join, so it is not merged\n");
  ToolResult append = RunTool({"--open", Path("a.vtq"), "--append", Path("kept.vtq")});
  EXPECT_EQ(append.status, 1);
  EXPECT_EQ(append.err, "vantrel-report: \"" + Path("kept.vtq") +
                            "\" keeps addresses kept, the project hashed: its visits would not "
                            "join, so it is not appended\n");
  // The project already has visits counted with kept addresses, so its handling can no longer be
  // changed.
  ToolResult change = RunTool({"--open", Path("kept.vtq"), "--addresses", "masked"});
  EXPECT_EQ(change.status, 1);
  ToolResult badWord = RunTool({"--addresses", "hidden"});
  EXPECT_EQ(badWord.err,
            "vantrel-report: 'hidden' is not an address handling (kept, masked or hashed)\n");
  // The message ends with the system's own reason, so this text depends on the file being absent
  // and not merely unreadable.
  ToolResult noFile = RunTool({"--address-secret", Path("none.key")});
  EXPECT_EQ(noFile.err, "vantrel-report: Cannot read the address secret \"" + Path("none.key") +
                            "\": No such file or directory\n");
}

}  // namespace
}  // namespace vt::testing
