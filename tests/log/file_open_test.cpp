// Opening a log: the path is opened once and what was opened is what is read, so a link or a
// name that points at a FIFO or an endless device is refused without blocking, and a log that
// grows while it is read is read up to its size at the open.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Error.h"
#include "LogLoader.h"
#include "ReadLogFile.h"
#include "RegularFile.h"
#include "TempLog.h"

namespace vt {
namespace {

namespace fs = std::filesystem;

std::string LineNumber(int i) {
  return "10.0.0." + std::to_string(i % 250) +
         " - - [20/Dec/2026:10:" + std::to_string(10 + i % 50) + ":00 +0000] \"GET /page/" +
         std::to_string(i) + " HTTP/1.1\" 200 512 \"-\" \"Agent\"\n";
}

class Folder {
 public:
  Folder() : path_(fs::temp_directory_path() / ("vantrel-open-" + std::to_string(getpid()))) {
    fs::create_directories(path_);
  }
  ~Folder() { fs::remove_all(path_); }
  std::string Path(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

struct Tree {
  B23Tree<AVisits> root;
};

TEST(RegularFile, RefusesLinksToFifosAndDevicesWithoutBlocking) {
  Folder dir;
  ASSERT_EQ(::mkfifo(dir.Path("pipe").c_str(), 0600), 0);
  fs::create_symlink(dir.Path("pipe"), dir.Path("pipe-link.log"));
  fs::create_symlink("/dev/zero", dir.Path("zero-link.log"));
  fs::create_symlink(dir.Path("gone"), dir.Path("dangling.log"));
  struct Case {
    std::string path, message;
  } cases[] = {
      {dir.Path("pipe"), Quoted(dir.Path("pipe")) + " is not a regular file"},
      {dir.Path("pipe-link.log"), Quoted(dir.Path("pipe-link.log")) + " is not a regular file"},
      {dir.Path("zero-link.log"), Quoted(dir.Path("zero-link.log")) + " is not a regular file"},
      {"/dev/null", "\"/dev/null\" is not a regular file"},
      {dir.Path("dangling.log"),
       "Cannot open " + Quoted(dir.Path("dangling.log")) + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    Tree tree;
    try {
      ReadLogFile(c.path, tree.root);
      ADD_FAILURE() << c.path << " was read";
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), c.message);
    }
    EXPECT_TRUE(tree.root.empty());
  }
}

TEST(RegularFile, ALinkIsReadAsTheFileItNamedAtTheOpen) {
  Folder dir;
  std::ofstream(dir.Path("a.log")) << LineNumber(1) << LineNumber(2);
  fs::create_symlink(dir.Path("a.log"), dir.Path("current.log"));
  RegularFile file(dir.Path("current.log"));
  // The link now names an endless device: the open file is still the log.
  fs::remove(dir.Path("current.log"));
  fs::create_symlink("/dev/zero", dir.Path("current.log"));
  char buffer[4096];
  size_t total = 0;
  while (size_t n = file.Read(buffer, sizeof buffer)) total += n;
  EXPECT_EQ(total, LineNumber(1).size() + LineNumber(2).size());
}

TEST(ReadLogFile, AFileThatGrowsWhileReadIsReadUpToItsSizeAtTheOpen) {
  std::string log;
  int lines = 0;
  while (log.size() < (5u << 20)) log += LineNumber(lines++);  // several read blocks
  testing::TempLog file(log);
  Tree tree;
  int appended = 0;
  LoadStats stats = ReadLogFile(file.path(), tree.root, [&](uint64_t, uint64_t total) {
    EXPECT_EQ(total, log.size());
    std::ofstream more(file.path(), std::ios::app);
    for (int i = 0; i < 20000; ++i) more << LineNumber(lines + appended++);
  });
  EXPECT_GT(appended, 0);
  EXPECT_EQ(stats.read, lines);
  // The next read takes the lines added meanwhile.
  Tree again;
  EXPECT_EQ(ReadLogFile(file.path(), again.root).read, lines + appended);
}

TEST(ReadLogFile, ARegularFileOfSizeZeroEndsAtOnce) {
  // Kernel files say they are regular and empty, yet some never end when read.
  Tree tree;
  EXPECT_EQ(ReadLogFile("/proc/self/pagemap", tree.root).read, 0);
  EXPECT_TRUE(tree.root.empty());
}

}  // namespace
}  // namespace vt
