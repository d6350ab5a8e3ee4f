#pragma once

#include <cstdint>

namespace velmora {

// Processor counts of the machine, detected once at start-up and shared by
// every instance of the process.

// Detects from the system's processor topology, falling back to the
// processor count the system reports.
void DetectProcessorInfo();
// The same from a given topology folder (laid out like
// /sys/devices/system/cpu) and processor count.
void DetectProcessorInfo(const char* cpuFolder, long systemProcessorCount);

int32_t LogicalProcessorCount();
int32_t ProcessorPackageCount();
int32_t LogicalProcessorsPerPackage();

int32_t CountSetBits(uint64_t mask);

}  // namespace velmora
