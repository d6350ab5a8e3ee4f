/*
 * Writes small CPU folders to disk, has DetectProcessorInfo read them and compares the three
 * resulting counts with a table. The counts are kept outside the test, so each detection replaces
 * the one before. Bit counting is checked on its own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/threads/ProcessorInfo.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

struct TCpu {
  int mPackage;
  int mCore;
};

// An empty cpus writes the online list alone, which is how the cases without topology are made.
std::string MakeCpuFolder(const std::string& name, const std::string& online,
                          const std::vector<TCpu>& cpus) {
  const std::string folder = VelmoraTest::MakeTempFolder(name);
  std::ofstream(folder + "/online") << online << "\n";
  for (size_t i = 0; i < cpus.size(); ++i) {
    const std::string topology = folder + "/cpu" + std::to_string(i) + "/topology";
    std::filesystem::create_directories(topology);
    std::ofstream(topology + "/physical_package_id") << cpus[i].mPackage << "\n";
    std::ofstream(topology + "/core_id") << cpus[i].mCore << "\n";
  }
  return folder;
}

}  // namespace

TEST(ProcessorInfoTest, CountsFromTopologyOrFallBack) {
  struct TCase {
    const char* mName;
    std::string mOnline;
    std::vector<TCpu> mCpus;
    long mSystemCount;
    int mLogical, mPackages, mPerPackage;
  };
  // In list_with_gaps three processors have folders, but "0,2" leaves out cpu1: 2 logical
  // processors in 1 package, though the system count says 3. In two_packages_smt 4 processors over
  // 2 packages give 2 each.
  const TCase cases[] = {
      {"two_packages_smt", "0-3", {{0, 0}, {0, 0}, {1, 0}, {1, 0}}, 4, 4, 2, 2},
      {"one_package", "0-5", {{0, 0}, {0, 1}, {0, 2}, {0, 0}, {0, 1}, {0, 2}}, 6, 6, 1, 6},
      {"single", "0", {{0, 0}}, 1, 1, 1, 1},
      {"list_with_gaps", "0,2", {{0, 0}, {0, 1}, {0, 2}}, 3, 2, 1, 2},
      // Missing topology: the system's count, at least 1, with one processor
      // per package.
      {"missing_topology", "0-7", {}, 8, 8, 8, 1},
      {"system_says_zero", "", {}, 0, 1, 1, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    const std::string folder = MakeCpuFolder(c.mName, c.mOnline, c.mCpus);
    DetectProcessorInfo(folder.c_str(), c.mSystemCount);
    EXPECT_EQ(LogicalProcessorCount(), c.mLogical);
    EXPECT_EQ(ProcessorPackageCount(), c.mPackages);
    EXPECT_EQ(LogicalProcessorsPerPackage(), c.mPerPackage);
  }
  // Replaces the last case's made-up counts, which would otherwise stay for later tests in this
  // process.
  DetectProcessorInfo();
  EXPECT_GE(LogicalProcessorCount(), 1);
}

TEST(ProcessorInfoTest, CountSetBits) {
  // The last two masks reach bit 63, so a count over only the low 32 bits would fail.
  const std::pair<uint64_t, int> cases[] = {
      {0, 0}, {1, 1}, {0xF0, 4}, {0x8000000000000001ull, 2}, {~0ull, 64}};
  for (const auto& [mask, bits] : cases) {
    EXPECT_EQ(CountSetBits(mask), bits) << mask;
  }
}

}  // namespace velmora
