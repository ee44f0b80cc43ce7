// Merges of projects: any grouping and order of pairwise merges, on any number of threads, gives
// the bytes that Append of each file gives, and those that inserting every line into one tree
// gives; files not in the visit order and damaged files are handled as Append handles them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "ProjectFixtures.h"
#include "ProjectMerge.h"
#include "VisitMerge.h"

namespace vt {
namespace {

using testing::Rec;
using testing::TempDir;
using testing::VisitPayload;

// Lines of few hosts and agents at times a few minutes to an hour apart, so that sessions run
// across the projects they are dealt to, and some lines come twice.
std::vector<std::string> Lines(std::mt19937& random, int count) {
  const char* hosts[] = {"10.0.0.1", "10.0.0.2", "2001:db8::7", "crawler.example.org"};
  const char* agents[] = {"A", "B"};
  const char* referrers[] = {"-", "http://a.example/", "http://b.example/"};
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    int minute = std::uniform_int_distribution<int>(0, 6 * 60)(random);
    char time[64];
    std::snprintf(time, sizeof time, "22/Dec/2026:%02d:%02d:%02d", 6 + minute / 60, minute % 60,
                  static_cast<int>(random() % 3));
    lines.push_back(std::string(hosts[random() % 4]) + " - - [" + time + " +0000] \"GET /p" +
                    std::to_string(random() % 5) + " HTTP/1.1\" 200 10 \"" +
                    referrers[random() % 3] + "\" \"" + agents[random() % 2] + "\"");
  }
  return lines;
}

void InsertLines(Project& project, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) Insert(new AVisits(line), project.VisitTree);
}

// `files` project files with the lines dealt out among them at random, and the bytes of one tree
// of all the lines.
struct Fleet {
  std::vector<std::string> files;
  std::string oneTree;
};

Fleet MakeFleet(const TempDir& dir, std::mt19937& random, int files, int lines) {
  std::vector<std::string> all = Lines(random, lines);
  std::vector<Project> projects(files);
  for (const std::string& line : all) InsertLines(projects[random() % files], {line});
  Fleet fleet;
  for (int f = 0; f < files; ++f) {
    fleet.files.push_back(dir.Path("host" + std::to_string(f) + ".vtq"));
    SaveProject(projects[f], fleet.files.back());
  }
  Project one;
  InsertLines(one, all);
  fleet.oneTree = ProjectBytes(one);
  return fleet;
}

std::string Appended(const std::vector<std::string>& files) {
  Project p;
  for (const std::string& f : files) AppendProject(p, f);
  return ProjectBytes(p);
}

TEST(Merge, AnyGroupingAndOrderGivesTheBytesOfAppend) {
  TempDir dir;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    const Fleet fleet = MakeFleet(dir, random, 3 + static_cast<int>(seed), 150);
    EXPECT_EQ(Appended(fleet.files), fleet.oneTree);
    for (int threads : {1, 4}) {
      std::vector<std::string> files = fleet.files;
      std::shuffle(files.begin(), files.end(), random);
      Project merged;
      MergeOptions options;
      options.threads = threads;
      MergeOutcome outcome = MergeProjects(merged, files, options);
      EXPECT_EQ(outcome.files, files.size());
      EXPECT_EQ(ProjectBytes(merged), fleet.oneTree) << threads << " threads";
    }
    // Pairwise merges of runs picked at random: every shape of merge tree.
    std::vector<VisitRun> runs;
    for (const std::string& f : fleet.files) {
      ProjectFileContents c;
      ReadProjectFile(f, true, c);
      ASSERT_TRUE(IsOrderedRun(c.Visits));
      runs.push_back(std::move(c.Visits));
    }
    while (runs.size() > 1) {
      size_t i = random() % runs.size(), j = random() % (runs.size() - 1);
      if (j >= i) ++j;
      VisitRun merged = MergeRuns(runs[i], runs[j]);
      runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(std::max(i, j)));
      runs[std::min(i, j)] = std::move(merged);
    }
    Project grouped;
    grouped.VisitTree = TreeOfRun(runs[0]);
    EXPECT_EQ(ProjectBytes(grouped), fleet.oneTree);
  }
}

TEST(Merge, TheProjectKeepsItsSettingsAndItsOwnVisitsJoinIn) {
  TempDir dir;
  std::mt19937 random(7);
  const Fleet fleet = MakeFleet(dir, random, 4, 200);
  Project plain;
  plain.LogFileName = "/var/log/mine.log";
  AViews view;
  view.Name = "Mine";
  AddView(plain, view);
  const std::vector<std::string> own = Lines(random, 50);
  InsertLines(plain, own);
  Project merged;
  merged.Settings() = plain.Settings();
  InsertLines(merged, own);
  for (const std::string& f : fleet.files) AppendProject(plain, f);
  MergeProjects(merged, fleet.files, MergeOptions{4});
  EXPECT_EQ(ProjectBytes(merged), ProjectBytes(plain));
  EXPECT_EQ(merged.LogFileName, "/var/log/mine.log");
  EXPECT_EQ(merged.ViewCount, 1);
}

// A file whose visits are out of the visit order, or joinable (not written by this program), is
// put in order the plain way first.
TEST(Merge, AFileOutOfOrderMergesAsAppendDoes) {
  TempDir dir;
  const std::string unordered =
      dir.Write("unordered.vtq", Rec(3, VisitPayload(5000, 5000, "10.0.0.9", "-", "A")) +
                                     Rec(3, VisitPayload(1000, 1000, "10.0.0.1", "-", "A")) +
                                     Rec(3, VisitPayload(1500, 1600, "10.0.0.1", "-", "A")));
  std::mt19937 random(3);
  Fleet fleet = MakeFleet(dir, random, 2, 50);
  fleet.files.push_back(unordered);
  Project merged;
  MergeProjects(merged, fleet.files, MergeOptions{2});
  EXPECT_EQ(ProjectBytes(merged), Appended(fleet.files));
}

TEST(Merge, ADamagedOrMissingFileLeavesTheProjectAsItWas) {
  TempDir dir;
  std::mt19937 random(5);
  Fleet fleet = MakeFleet(dir, random, 3, 60);
  Project project;
  InsertLines(project, Lines(random, 20));
  const std::string before = ProjectBytes(project);
  const std::string bytes = testing::ReadBytes(fleet.files[1]);
  const std::string cut = dir.Write("cut.vtq", bytes.substr(0, bytes.size() - 3));
  for (const std::string& bad : {cut, dir.Path("missing.vtq")}) {
    std::vector<std::string> files = fleet.files;
    files.insert(files.begin() + 1, bad);
    EXPECT_THROW(MergeProjects(project, files, MergeOptions{3}), Error);
    EXPECT_EQ(ProjectBytes(project), before);
  }
  try {
    MergeProjects(project, {fleet.files[0], cut}, MergeOptions{1});
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("\"" + cut + "\" is damaged at byte ", 0), 0u);
  }
}

// A visitor's visits kept one way would not join those kept another: Append and merge refuse
// such a file, naming it and both handlings, and leave the project as it was.
TEST(Merge, AppendAndMergeRefuseAFileOfOtherAddressHandling) {
  TempDir dir;
  std::mt19937 random(11);
  Fleet fleet = MakeFleet(dir, random, 2, 40);
  Project hashed;
  hashed.Addresses = AddressMode::Hashed;
  InsertLines(hashed, Lines(random, 10));
  const std::string hashedFile = dir.Path("hashed.vtq");
  SaveProject(hashed, hashedFile);
  Project project;
  InsertLines(project, Lines(random, 20));
  const std::string before = ProjectBytes(project);
  const std::string said = "\"" + hashedFile + "\" keeps addresses hashed, the project kept: its " +
                           "visits would not join, so it is not ";
  try {
    AppendProject(project, hashedFile);
    ADD_FAILURE() << "appended";
  } catch (const Error& e) {
    EXPECT_EQ(e.what(), said + "appended");
  }
  EXPECT_EQ(ProjectBytes(project), before);
  try {
    MergeProjects(project, {fleet.files[0], hashedFile, fleet.files[1]}, MergeOptions{2});
    ADD_FAILURE() << "merged";
  } catch (const Error& e) {
    EXPECT_EQ(e.what(), said + "merged");
  }
  EXPECT_EQ(ProjectBytes(project), before);
  project.Addresses = AddressMode::Hashed;
  AppendProject(project, hashedFile);
  EXPECT_NE(ProjectBytes(project), before);
}

TEST(Merge, APatternNamesItsFilesInNameOrder) {
  TempDir dir;
  std::mt19937 random(2);
  Fleet fleet = MakeFleet(dir, random, 3, 10);
  EXPECT_EQ(ProjectsOf(dir.Path("host*.vtq")), fleet.files);
  EXPECT_THROW(ProjectsOf(dir.Path("none*.vtq")), Error);
}

}  // namespace
}  // namespace vt
