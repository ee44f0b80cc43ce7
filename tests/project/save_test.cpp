// Save against the file it replaces: long names, an interrupted save, and what the user set on
// the old file (write protection, owner, mode, symbolic links, hard links).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "LogLoader.h"
#include "ProjectFixtures.h"
#include "VisitIndex.h"

namespace vt::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A project of a few hundred KiB.
void FillWithVisits(Project& p) {
  p.LogFileName = "/var/log/access.log";
  for (int i = 0; i < 3000; ++i) {
    std::string host = "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250);
    VisitIndex(p.VisitTree)
        .Add(host + " - - [22/Dec/2026:09:00:00 +0000] \"GET /" + std::string(100, 'x') +
             " HTTP/1.1\" 200 5 \"-\" \"Agent\"");
  }
}

TEST(SaveProject, ALongestNameSavesNewAndOverAnOldFile) {
  TempDir dir;
  std::string name = std::string(251, 'n') + ".vtq";
  ASSERT_EQ(name.size(), 255u);
  Project p;
  FillWithVisits(p);
  SaveProject(p, dir.Path(name));
  Project empty;
  SaveProject(empty, dir.Path(name));
  EXPECT_EQ(ReadAll(dir.Path(name)), ProjectBytes(empty));
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{name});
}

// The process dies part way through writing (the file size limit kills it as the kernel would
// kill it for any reason): neither a half-written file nor a temporary one may remain.
TEST(SaveProject, AProcessKilledWhileSavingLeavesNothingBehind) {
  TempDir dir;
  std::string path = dir.Write("p.vtq", "old contents");
  Project big;
  FillWithVisits(big);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit none{0, 0}, small{64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_CORE, &none);
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::signal(SIGXFSZ, SIG_DFL);
    try {
      SaveProject(big, path);
    } catch (...) {
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not cut off";
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  EXPECT_EQ(ReadAll(path), "old contents");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"p.vtq"});
}

TEST(SaveProject, AWriteProtectedFileIsNotReplaced) {
  TempDir dir;
  std::string path = dir.Write("p.vtq", "old contents");
  ::chmod(path.c_str(), 0444);
  Project p;
  try {
    SaveProject(p, path);
    ADD_FAILURE() << "saved";
  } catch (const Error& e) {
    EXPECT_EQ(e.what(), "Cannot save " + Quoted(path) + ": the file is write-protected");
  }
  EXPECT_EQ(ReadAll(path), "old contents");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"p.vtq"});
}

TEST(SaveProject, TheReplacedFileKeepsItsModeAndOwner) {
  TempDir dir;
  std::string path = dir.Write("p.vtq", "old contents");
  ::chmod(path.c_str(), 0620);
  bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(path.c_str(), 4321, 8765), 0);
  }
  Project p;
  SaveProject(p, path);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0620u);
  if (!root) GTEST_SKIP() << "only root may give a file to another owner";
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 8765u);
}

TEST(SaveProject, LinksToTheFile) {
  TempDir dir;
  Project p;
  std::string newBytes = ProjectBytes(p);
  fs::create_directory(dir.path() / "sub");
  std::string real = dir.Write("sub/real.vtq", "old contents");
  // A relative link to a relative link, each resolved from its own folder.
  fs::create_symlink("real.vtq", dir.Path("sub/inner.vtq"));
  fs::create_symlink("sub/inner.vtq", dir.Path("outer.vtq"));
  SaveProject(p, dir.Path("outer.vtq"));
  EXPECT_EQ(ReadAll(real), newBytes);
  EXPECT_TRUE(fs::is_symlink(dir.Path("outer.vtq")));
  EXPECT_TRUE(fs::is_symlink(dir.Path("sub/inner.vtq")));

  // A link whose file does not exist yet: the file is made where it points.
  fs::create_symlink("sub/later.vtq", dir.Path("dangling.vtq"));
  SaveProject(p, dir.Path("dangling.vtq"));
  EXPECT_TRUE(fs::is_symlink(dir.Path("dangling.vtq")));
  EXPECT_EQ(ReadAll(dir.Path("sub/later.vtq")), newBytes);

  // A hard link is another name of the old file: it keeps the old contents.
  std::string hard = dir.Write("hard.vtq", "old contents");
  fs::create_hard_link(hard, dir.Path("second-name.vtq"));
  SaveProject(p, hard);
  EXPECT_EQ(ReadAll(hard), newBytes);
  EXPECT_EQ(ReadAll(dir.Path("second-name.vtq")), "old contents");
}

}  // namespace
}  // namespace vt::testing
