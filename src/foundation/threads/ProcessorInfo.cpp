/*
 * Counts logical processors and packages from the sysfs topology files and publishes the results
 * in process-wide atomics that the getters read. Detection works on local variables and stores
 * them only at the end, after either a complete topology read or the fallback to the given
 * processor count.
 */
#include "foundation/threads/ProcessorInfo.h"

#include <unistd.h>

#include <atomic>
#include <bit>
#include <cstdio>
#include <set>
#include <string>
#include <utility>

namespace velmora {

namespace {

// All three start at 1, so a getter called before detection still gives a usable count.
constinit std::atomic<int32_t> sLogicalProcessors{1};
constinit std::atomic<int32_t> sPackages{1};
constinit std::atomic<int32_t> sLogicalPerPackage{1};

bool ReadNumber(const std::string& path, long& value) {
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file) {
    return false;
  }
  const bool ok = std::fscanf(file, "%ld", &value) == 1;
  std::fclose(file);
  return ok;
}

// Reads "online" (a list such as "0-3,5") and the topology of each listed
// processor. Fails when anything is missing or a count is 0.
bool ReadProcessorTopology(const std::string& folder, int32_t& logical, int32_t& cores,
                           int32_t& packages) {
  FILE* file = std::fopen((folder + "/online").c_str(), "r");
  if (!file) {
    return false;
  }
  char list[4096] = {};
  const bool read = std::fgets(list, sizeof(list), file) != nullptr;
  std::fclose(file);
  if (!read) {
    return false;
  }

  std::set<long> packageIds;
  std::set<std::pair<long, long>> coreIds;
  logical = 0;
  const char* cursor = list;
  // For "0-3,5" the first pass takes 0 to 3 and steps over the comma, the second takes 5, and the
  // line end stops the loop with logical at 5.
  while (*cursor >= '0' && *cursor <= '9') {
    char* end;
    const long first = std::strtol(cursor, &end, 10);
    long last = first;
    if (*end == '-') {
      last = std::strtol(end + 1, &end, 10);
    }
    if (last < first || last - first > 65536) {
      return false;
    }
    for (long cpu = first; cpu <= last; ++cpu) {
      const std::string topology = folder + "/cpu" + std::to_string(cpu) + "/topology/";
      long package = 0;
      long core = 0;
      if (!ReadNumber(topology + "physical_package_id", package) ||
          !ReadNumber(topology + "core_id", core)) {
        return false;
      }
      ++logical;
      packageIds.insert(package);
      // Core ids can repeat in different packages, so a core is identified by the pair. Two
      // threads of one core give the same pair and count once.
      coreIds.insert({package, core});
    }
    cursor = *end == ',' ? end + 1 : end;
  }
  cores = static_cast<int32_t>(coreIds.size());
  packages = static_cast<int32_t>(packageIds.size());
  return logical > 0 && cores > 0 && packages > 0;
}

}  // namespace

void DetectProcessorInfo(const char* cpuFolder, long systemProcessorCount) {
  int32_t logical = 0;
  int32_t cores = 0;
  int32_t packages = 0;
  int32_t perPackage = 1;
  if (ReadProcessorTopology(cpuFolder, logical, cores, packages)) {
    // The division can't meet a zero, because success requires packages above 0. With 16 logical
    // processors in 2 packages this gives 8.
    perPackage = logical / packages;
  } else {
    logical = systemProcessorCount > 0 ? static_cast<int32_t>(systemProcessorCount) : 1;
    // Overwrites whatever a partly finished read left behind. Each processor then counts as a
    // package of its own: 8 processors give 8 packages with 1 each.
    cores = packages = logical;
    perPackage = 1;
  }
  sLogicalProcessors.store(logical);
  sPackages.store(packages);
  sLogicalPerPackage.store(perPackage);
}

void DetectProcessorInfo() {
  DetectProcessorInfo("/sys/devices/system/cpu", sysconf(_SC_NPROCESSORS_ONLN));
}

int32_t LogicalProcessorCount() { return sLogicalProcessors.load(); }
int32_t ProcessorPackageCount() { return sPackages.load(); }
int32_t LogicalProcessorsPerPackage() { return sLogicalPerPackage.load(); }

// A mask of 11 (binary 1011) gives 3, and 0 gives 0.
int32_t CountSetBits(uint64_t mask) { return std::popcount(mask); }

}  // namespace velmora
