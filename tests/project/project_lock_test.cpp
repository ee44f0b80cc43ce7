// The lock beside a project file: a second holder waits a bounded time and is told who holds it,
// the lock of a killed holder is taken over, and processes that race to save one file through
// it lose no save.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ProjectFixtures.h"
#include "ProjectLock.h"
#include "ReplacingFile.h"

namespace vt {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using namespace std::chrono_literals;

std::string ThisHost() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

TEST(ProjectLock, NotesItsHolderAndGoesAwayWithIt) {
  TempDir dir;
  const std::string project = dir.Path("site.vtq");
  {
    ProjectLock lock(project, 0ms);
    std::optional<LockHolder> holder = ProjectLock::HolderOf(project);
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->host, ThisHost());
    EXPECT_EQ(holder->pid, getpid());
    EXPECT_TRUE(std::filesystem::exists(project + ".lock"));
  }
  EXPECT_FALSE(std::filesystem::exists(project + ".lock"));
  EXPECT_FALSE(ProjectLock::HolderOf(project));
}

TEST(ProjectLock, ASecondHolderWaitsThenIsToldWhoHoldsIt) {
  TempDir dir;
  const std::string project = dir.Path("site.vtq");
  ProjectLock first(project, 0ms);
  try {
    ProjectLock second(project, 200ms);
    FAIL() << "a second lock was taken";
  } catch (const Error& e) {
    const std::string expected = "\"" + project + "\" is in use by process " +
                                 std::to_string(getpid()) + " on " + ThisHost() + " (its lock \"" +
                                 project + ".lock\"); try again when it is done";
    EXPECT_EQ(e.what(), expected);
  }
}

TEST(ProjectLock, TheLockOfAKilledHolderIsTakenOver) {
  TempDir dir;
  const std::string project = dir.Path("site.vtq");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    ProjectLock held(project, 0ms);
    char c = 'x';
    (void)!write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(ProjectLock::HolderOf(project)->pid, child);
  EXPECT_THROW(ProjectLock(project, 0ms), Error);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  // The killed holder left its file, naming it; the next one takes the lock at once all the same.
  EXPECT_TRUE(std::filesystem::exists(project + ".lock"));
  ProjectLock taken(project, 0ms);
  EXPECT_EQ(ProjectLock::HolderOf(project)->pid, getpid());
  close(ready[0]);
  close(ready[1]);
}

// Each process reads the count in the file and saves it one higher, by a rename as a project is
// saved; without the lock, saves would overwrite each other's.
TEST(ProjectLock, RacingSavesThroughTheLockLoseNothing) {
  TempDir dir;
  const std::string project = dir.Write("count.vtq", "0");
  constexpr int kProcesses = 6;
  constexpr int kSaves = 20;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t child = fork();
    if (child == 0) {
      for (int i = 0; i < kSaves; ++i) {
        ProjectLock lock(project, 20s);
        int count = std::stoi(ReadBytes(project));
        ReplacingFile out(project);
        out.Write(std::to_string(count + 1));
        out.Commit();
      }
      _exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(ReadBytes(project), std::to_string(kProcesses * kSaves));
  EXPECT_FALSE(std::filesystem::exists(project + ".lock"));
}

TEST(ProjectLock, AProjectInAMissingFolderHasNoLockToTake) {
  TempDir dir;
  const std::string project = dir.Path("missing/site.vtq");
  ProjectLock first(project, 0ms);
  EXPECT_NO_THROW(ProjectLock(project, 0ms));
}

}  // namespace
}  // namespace vt
