#include "foundation/memory/Memory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/memory/MemoryHooks.h"
#include "foundation/memory/TouchPages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/String.h"
#include "foundation/memory/TestHeaps.h"
#include "support/ThreadPageFaults.h"

namespace velmora {

namespace {

const char16_t kOutOfMemoryText[] = u"Out of Memory! Please try to free up some memory and try again.";

int sWarningsPosted = 0;
void CountWarning() { ++sWarningsPosted; }

class MemoryRoutines : public ::testing::Test {
 protected:
  void SetUp() override {
    sWarningsPosted = 0;
    mWarnedBefore = EmergencyReserveWarned();
    SetLowMemoryWarningPoster(CountWarning);
  }

  TMemoryHooksScope mHooks;

  // One warning in the process: in this test, unless an earlier one used
  // the reserve first.
  int ExpectedWarnings() const { return mWarnedBefore ? 0 : 1; }

  bool mWarnedBefore = false;
};

// The message of the out-of-memory exception that `call` raises; empty when
// it raises nothing.
template <typename TCall>
TString OutOfMemoryMessageOf(TCall call) {
  try {
    call();
  } catch (const TOutOfMemoryException& exception) {
    return exception.Message();
  }
  return TString();
}

TEST_F(MemoryRoutines, SizeZeroTouchesNeitherHeapNorReserve) {
  TRecordingHeapScope heap;
  EXPECT_EQ(MemAlloc("Test", 0), nullptr);
  EXPECT_EQ(MemAllocUntagged(0), nullptr);
  EXPECT_EQ(MemAllocAligned(0, 32), nullptr);
  EXPECT_TRUE(TRecordingHeapScope::Records().empty());
}

TEST_F(MemoryRoutines, TagsReachTheHeap) {
  TRecordingHeapScope heap;
  void* tagged = MemAlloc("TSomething", 24);
  void* aligned = MemAllocAligned(40, 64, "TAligned");
  MemFree(tagged);
  MemFreeAligned(aligned);
  const auto& records = TRecordingHeapScope::Records();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].mCall, "alloc");
  EXPECT_EQ(records[0].mTag, "TSomething");
  EXPECT_EQ(records[0].mSize, 24u);
  EXPECT_EQ(records[1].mCall, "aligned");
  EXPECT_EQ(records[1].mTag, "TAligned");
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 64, 0u);
}

// With the heap refusing everything: requests below 1 MiB come from the
// reserve, larger ones raise the out-of-memory exception with its text.
TEST_F(MemoryRoutines, FailingHeapFallsBackToTheReserveBelowOneMebibyte) {
  TFailingHeapScope heap;

  struct TCase {
    size_t mSize;
    bool mFromReserve;
  } const cases[] = {{1, true}, {100, true}, {1048575, true}, {1048576, false}, {4000000, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mSize);
    if (c.mFromReserve) {
      void* block = MemAlloc("Test", c.mSize);
      EXPECT_TRUE(IsEmergencyReserveBlock(block));
      std::memset(block, 0x22, c.mSize);
      MemFree(block);
    } else {
      EXPECT_EQ(OutOfMemoryMessageOf([&] { MemAlloc("Test", c.mSize); }), kOutOfMemoryText);
    }
  }
  EXPECT_TRUE(EmergencyReserveWarned());
  EXPECT_FALSE(EmergencyReserveHoldsCushion());
  EXPECT_EQ(sWarningsPosted, ExpectedWarnings());
}

TEST_F(MemoryRoutines, ExhaustedReserveRaises) {
  TFailingHeapScope heap;
  std::vector<void*> blocks;
  TString message = OutOfMemoryMessageOf([&] {
    for (;;) blocks.push_back(MemAlloc("Test", 500000));
  });
  EXPECT_EQ(message, kOutOfMemoryText);
  EXPECT_GE(blocks.size(), 7u);
  for (void* block : blocks) MemFree(block);
  // All back: the same requests fit again.
  void* again = MemAlloc("Test", 500000);
  EXPECT_TRUE(IsEmergencyReserveBlock(again));
  MemFree(again);
  EXPECT_EQ(sWarningsPosted, ExpectedWarnings());
}

// Every exception is logged when it is made. With the heap and the reserve
// both used up, the log line (and a text prepared late) cannot be made:
// that failure must end in the one exception, not raise it again and again.
TEST_F(MemoryRoutines, ExhaustedMemoryRaisesOnceWhileExceptionsAreLogged) {
  static int sLogged;
  SetExceptionLogWriter([](const TString&, const TString&) { ++sLogged; });
  TFailingHeapScope heap;
  std::vector<void*> blocks;
  UseUpTheReserve(blocks);
  sLogged = 0;
  EXPECT_EQ(OutOfMemoryMessageOf([] { MemAlloc("Test", 8); }), kOutOfMemoryText);
  EXPECT_EQ(sLogged, 0) << "no memory is left for the log line";
  // Nor for a text that was not prepared at start-up.
  ReleaseOutOfMemoryMessage();
  UseUpTheReserve(blocks);
  try {
    MemAlloc("Test", 8);
    ADD_FAILURE() << "no exception";
  } catch (const TOutOfMemoryException& exception) {
    EXPECT_TRUE(exception.Message().IsEmpty());
  }

  // With the reserve given back, the next failure is logged again.
  for (void* block : blocks) MemFree(block);
  sLogged = 0;
  EXPECT_THROW(MemAlloc("Test", 1048576), TOutOfMemoryException);
  EXPECT_EQ(sLogged, 1);
  SetExceptionLogWriter(nullptr);
  ReleaseOutOfMemoryMessage();  // made late, in the reserve
}

TEST_F(MemoryRoutines, AlignedBlocksFromTheReserve) {
  TFailingHeapScope heap;
  for (size_t alignment : {1u, 2u, 8u, 16u, 32u, 64u, 4096u}) {
    SCOPED_TRACE(alignment);
    auto* block = static_cast<uint8_t*>(MemAllocAligned(100, alignment));
    EXPECT_TRUE(IsEmergencyReserveBlock(block));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
    std::memset(block, 0x33, 100);
    MemFreeAligned(block);
  }
  // Every free found its reserve block: far more than the reserve holds
  // passes through it.
  for (int i = 0; i < 30000; ++i) MemFreeAligned(MemAllocAligned(200, 32));
  EXPECT_EQ(OutOfMemoryMessageOf([] { MemAllocAligned(1048576, 16); }), kOutOfMemoryText);
}

TEST_F(MemoryRoutines, ReallocKeepsBlocksWhereTheyLive) {
  {
    TFailingHeapScope heap;
    auto* block = static_cast<uint8_t*>(MemAlloc("Test", 10));
    std::memcpy(block, "abcdefghij", 10);
    block = static_cast<uint8_t*>(MemRealloc(block, 5000));
    EXPECT_TRUE(IsEmergencyReserveBlock(block));
    EXPECT_EQ(std::memcmp(block, "abcdefghij", 10), 0);
    MemFree(block);

    // A heap block (and null) gets no reserve fallback.
    EXPECT_EQ(OutOfMemoryMessageOf([] { MemRealloc(nullptr, 16); }), kOutOfMemoryText);
    EXPECT_EQ(OutOfMemoryMessageOf([] { MemCalloc(4); }), kOutOfMemoryText);
  }
  auto* heapBlock = static_cast<uint8_t*>(MemAlloc("Test", 8));
  EXPECT_FALSE(IsEmergencyReserveBlock(heapBlock));
  std::memcpy(heapBlock, "12345678", 8);
  heapBlock = static_cast<uint8_t*>(MemRealloc(heapBlock, 4096));
  EXPECT_EQ(std::memcmp(heapBlock, "12345678", 8), 0);
  MemFree(heapBlock);
}

TEST_F(MemoryRoutines, CallocZeroesThirtyTwoBitElements) {
  auto* words = static_cast<uint32_t*>(MemCalloc(1000));
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(words[i], 0u);
  MemFree(words);
}

bool sAttached = true;
bool AttachedQuery() { return sAttached; }

TEST_F(MemoryRoutines, NothingIsFreedOnceTheModuleIsDetached) {
  void* block = MemAlloc("Test", 32);
  {
    TRecordingHeapScope heap;
    SetModuleAttachedQuery(AttachedQuery);
    sAttached = false;
    MemFree(block);
    MemFreeAligned(block);
    EXPECT_TRUE(TRecordingHeapScope::Records().empty());
    sAttached = true;
    MemFree(block);
    EXPECT_EQ(TRecordingHeapScope::Records().size(), 1u);
  }
  MemFree(nullptr);
}

TEST(ByteRoutines, FillAndCopyTouchOnlyTheirCount) {
  uint8_t bytes[16];
  auto reset = [&] { std::memset(bytes, 0xEE, sizeof bytes); };
  auto untouchedFrom = [&](size_t from) {
    for (size_t i = from; i < sizeof bytes; ++i)
      if (bytes[i] != 0xEE) return false;
    return true;
  };

  reset();
  FillBytes(bytes, 0x01, 3);
  EXPECT_EQ(bytes[2], 0x01);
  EXPECT_TRUE(untouchedFrom(3));

  reset();
  FillWords(bytes, 0xA1B2, 3);
  uint16_t words[3];
  std::memcpy(words, bytes, sizeof words);
  EXPECT_EQ(words[2], 0xA1B2);
  EXPECT_TRUE(untouchedFrom(6));

  reset();
  FillDWords(bytes, 0, 2);
  EXPECT_EQ(bytes[7], 0);
  EXPECT_TRUE(untouchedFrom(8));

  reset();
  FillDWords(bytes, 0x01020304, 1);
  uint32_t dword;
  std::memcpy(&dword, bytes, 4);
  EXPECT_EQ(dword, 0x01020304u);

  reset();
  ZeroBytes(bytes, 0);
  FillWords(bytes, 7, 0);
  CopyBytes(bytes, "xyz", 0);
  EXPECT_TRUE(untouchedFrom(0));

  // Overlapping move.
  std::memcpy(bytes, "abcdef", 6);
  MoveBytes(bytes + 1, bytes, 5);
  EXPECT_EQ(std::memcmp(bytes, "aabcde", 6), 0);
  MemCopy(bytes, "QR", 2);
  EXPECT_EQ(std::memcmp(bytes, "QRbcde", 6), 0);

  EXPECT_GT(SystemPageSize(), 0u);
  EXPECT_EQ(SystemPageSize() & (SystemPageSize() - 1), 0u);
}

// Each page the range reaches is mapped in, none past it, and no byte
// changes: by writing each page back, or by the kernel without a write.
TEST(ByteRoutines, TouchAndPopulatePagesMapInTheRangesPagesAndKeepTheirBytes) {
  const size_t page = SystemPageSize();
  const struct {
    size_t mOffset;
    size_t mCount;
    std::vector<unsigned char> mResident;
  } cases[] = {{0, 0, {0, 0, 0, 0}},
               {0, 1, {1, 0, 0, 0}},
               {100, page, {1, 1, 0, 0}},
               {page - 1, 2, {1, 1, 0, 0}},
               {page, 2 * page, {0, 1, 1, 0}},
               {1, 4 * page - 2, {1, 1, 1, 1}}};
  const struct {
    const char* mName;
    void (*mMap)(void* begin, size_t count);
  } ways[] = {{"touch", [](void* begin, size_t count) { TouchPages(begin, count); }},
              {"populate", [](void* begin, size_t count) {
                 EXPECT_TRUE(PopulatePages(begin, count));
               }}};
  for (const auto& way : ways) {
    for (const auto& c : cases) {
      void* map =
          mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      ASSERT_NE(MAP_FAILED, map);
      auto* bytes = static_cast<unsigned char*>(map);
      way.mMap(bytes + c.mOffset, c.mCount);
      std::vector<unsigned char> resident(4);
      ASSERT_EQ(0, mincore(map, 4 * page, resident.data()));
      for (unsigned char& flag : resident) flag &= 1;
      EXPECT_EQ(c.mResident, resident) << way.mName << " " << c.mOffset << " " << c.mCount;
      munmap(map, 4 * page);
    }
    std::vector<unsigned char> pattern(3 * page + 5);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<unsigned char>(i * 7);
    const std::vector<unsigned char> before = pattern;
    way.mMap(pattern.data() + 3, pattern.size() - 3);
    EXPECT_EQ(before, pattern) << way.mName;
  }
}

// A read-only mapping of a file, as a module's code: its pages are mapped in
// without a copy, so that reading each of them afterwards faults nothing.
TEST(ByteRoutines, PopulateReadPagesMapsInAReadOnlyFilesPages) {
  const size_t page = SystemPageSize();
  constexpr size_t kPages = 64;
  const int file = memfd_create("populate-read", 0);
  ASSERT_GE(file, 0);
  const std::vector<unsigned char> content(kPages * page, 7);
  ASSERT_EQ(ssize_t(content.size()), write(file, content.data(), content.size()));
  for (const bool populate : {false, true}) {
    void* map = mmap(nullptr, kPages * page, PROT_READ, MAP_PRIVATE, file, 0);
    ASSERT_NE(MAP_FAILED, map);
    if (populate) {
      EXPECT_TRUE(PopulateReadPages(map, kPages * page));
    }
    const auto* bytes = static_cast<const volatile unsigned char*>(map);
    const uint64_t before = ThreadPageFaults();
    size_t sum = 0;
    for (size_t i = 0; i < kPages; ++i) sum += bytes[i * page];
    const uint64_t faults = ThreadPageFaults() - before;
    EXPECT_EQ(kPages * 7, sum);
    if (kPageFaultsCounted) {
      EXPECT_EQ(populate, faults == 0) << faults << " faults, populated " << populate;
    }
    munmap(map, kPages * page);
  }
  close(file);
}

// The program's relocation table, read at its load, leaves its resident
// memory, and the program goes on.
TEST(ByteRoutines, ReleaseRelocationPagesUnmapsTheLoadedRelocationTable) {
  // The program's segments that are not written, the table's among them,
  // each mapped in first: the table's pages may have left already.
  std::vector<std::pair<uintptr_t, size_t>> segments;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        const auto self = reinterpret_cast<uintptr_t>(&ReleaseRelocationPages);
        bool holds = false;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = info->dlpi_phdr[i];
          const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
          holds |= segment.p_type == PT_LOAD && self >= start && self < start + segment.p_memsz;
        }
        for (int i = 0; holds && i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = info->dlpi_phdr[i];
          if (segment.p_type == PT_LOAD && !(segment.p_flags & PF_W)) {
            const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
            EXPECT_TRUE(PopulateReadPages(reinterpret_cast<const void*>(start), segment.p_memsz));
            static_cast<std::vector<std::pair<uintptr_t, size_t>>*>(data)->emplace_back(
                start, segment.p_memsz);
          }
        }
        return holds;
      },
      &segments);
  ASSERT_FALSE(segments.empty());
  // Pages of those segments mapped into this process, from its page table:
  // what other code allocates or maps meanwhile is not counted.
  const auto presentPages = [&segments] {
    const int file = open("/proc/self/pagemap", O_RDONLY);
    EXPECT_GE(file, 0);
    long present = 0;
    const uintptr_t page = SystemPageSize();
    for (const auto& [start, size] : segments) {
      for (uintptr_t at = start & ~(page - 1); at < start + size; at += page) {
        uint64_t entry = 0;
        const off_t offset = off_t(at / page * sizeof(entry));
        if (pread(file, &entry, sizeof(entry), offset) == ssize_t(sizeof(entry))) {
          present += long(entry >> 63);
        }
      }
    }
    close(file);
    return present;
  };
  const long before = presentPages();
  const size_t released = ReleaseRelocationPages();
  const long after = presentPages();
  // Position-independent Release programs and the sanitized ones, linked
  // position dependent, both keep pages of relocations for the loader.
  const long pages = long(released / SystemPageSize());
  ASSERT_GE(pages, 4);
  EXPECT_LE(after, before - pages) << pages << " pages released";
  EXPECT_EQ(released, ReleaseRelocationPages());
}

}  // namespace

}  // namespace velmora
