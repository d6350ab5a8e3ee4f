/*
 * Allocations go first to a replaceable table of heap functions; when that heap returns null,
 * MemAlloc and MemAllocAligned try a static emergency reserve for requests below a size limit, and
 * throw if that fails too. Freeing and reallocating pick the side by the block's address, but an
 * aligned block must return through MemFreeAligned. Hooks held in atomics tell whether frees take
 * place and whether deletions are handed on. The remaining routines advise the kernel about pages,
 * and fill or copy bytes.
 */
#include "foundation/memory/Memory.h"

#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "foundation/memory/EmergencyReserve.h"
#include "foundation/memory/TouchPages.h"
#include "foundation/memory/MemoryHooks.h"

namespace velmora {

namespace {

// ---- the C heap

void* CAlloc(const char* /*tag*/, size_t size) { return std::malloc(size); }
void* CRealloc(void* block, size_t size) { return std::realloc(block, size); }
void CFree(void* block) { std::free(block); }
void* CAllocAligned(const char* /*tag*/, size_t size, size_t alignment) {
  void* block = nullptr;
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  return posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
}

constexpr TRuntimeHeap kCHeap = {CAlloc, CRealloc, CFree, CAllocAligned, CFree};
// Constant initialisation lets allocations in static constructors of other units find a valid
// table, whatever their order.
constinit std::atomic<const TRuntimeHeap*> sHeap{&kCHeap};

const TRuntimeHeap& Heap() { return *sHeap.load(std::memory_order_acquire); }

// ---- the process-wide reserve: static storage, never the heap

void PostLowMemoryWarningFromReserve();

alignas(16) uint8_t sReserveStorage[TEmergencyReserve::kStorageSize];
constinit TEmergencyReserve sReserve(sReserveStorage, PostLowMemoryWarningFromReserve);

// ---- hooks of the layers above

constinit std::atomic<TModuleAttachedQuery> sModuleAttachedQuery{nullptr};
constinit std::atomic<TLowMemoryWarningPoster> sLowMemoryWarningPoster{nullptr};
constinit std::atomic<TOutsideGuiRoleQuery> sOutsideGuiRoleQuery{nullptr};
constinit std::atomic<TGuiRoleDeletePoster> sGuiRoleDeletePoster{nullptr};

// Called from the reserve's first allocation with its lock held; the poster may allocate on the
// same thread because that lock is recursive.
void PostLowMemoryWarningFromReserve() {
  if (TLowMemoryWarningPoster poster = sLowMemoryWarningPoster.load()) poster();
}

// Lays out the reserve and takes the cushion while the module loads; gives
// the cushion back at exit.
struct TReserveLifetime {
  TReserveLifetime() { InitEmergencyMemoryReserve(); }
  ~TReserveLifetime() { ShutdownEmergencyMemoryReserve(); }
} sReserveLifetime;

}  // namespace

// ---- hooks

void SetModuleAttachedQuery(TModuleAttachedQuery query) { sModuleAttachedQuery.store(query); }
void SetLowMemoryWarningPoster(TLowMemoryWarningPoster poster) {
  sLowMemoryWarningPoster.store(poster);
}
void SetGuiRoleDeletionHooks(TOutsideGuiRoleQuery outsideGuiRole, TGuiRoleDeletePoster poster) {
  sOutsideGuiRoleQuery.store(outsideGuiRole);
  sGuiRoleDeletePoster.store(poster);
}

TModuleAttachedQuery ModuleAttachedQuery() { return sModuleAttachedQuery.load(); }
TLowMemoryWarningPoster LowMemoryWarningPoster() { return sLowMemoryWarningPoster.load(); }
TOutsideGuiRoleQuery OutsideGuiRoleQuery() { return sOutsideGuiRoleQuery.load(); }
TGuiRoleDeletePoster GuiRoleDeletePoster() { return sGuiRoleDeletePoster.load(); }

// Without a query the module counts as attached, so frees made before the hook is set still take
// effect.
bool IsModuleAttachedForMemory() {
  TModuleAttachedQuery query = sModuleAttachedQuery.load(std::memory_order_acquire);
  return !query || query();
}

bool MustHandDeletionToGuiRole() {
  TOutsideGuiRoleQuery query = sOutsideGuiRoleQuery.load(std::memory_order_acquire);
  return query && IsModuleAttachedForMemory() && query();
}

bool PostDeleteToGuiRole(TReferenceCountable* object) {
  TGuiRoleDeletePoster poster = sGuiRoleDeletePoster.load(std::memory_order_acquire);
  return poster && poster(object);
}

// ---- heap selection

const TRuntimeHeap& CRuntimeHeap() { return kCHeap; }

// Null selects the C heap. The table is kept by pointer and must outlive its use. Blocks do not
// record their heap: one allocated before a switch is later freed through the new table.
const TRuntimeHeap* SetRuntimeHeap(const TRuntimeHeap* heap) {
  return sHeap.exchange(heap ? heap : &kCHeap);
}

// ---- reserve

void InitEmergencyMemoryReserve() {
  sReserve.Init(std::malloc(TEmergencyReserve::kAreaSize));
}

void ShutdownEmergencyMemoryReserve() { sReserve.Shutdown(); }

bool IsEmergencyReserveBlock(const void* block) { return sReserve.Contains(block); }
bool EmergencyReserveWarned() { return sReserve.Warned(); }
bool EmergencyReserveHoldsCushion() { return sReserve.HoldsCushion(); }

// ---- allocation

void* MemAlloc(const char* tag, size_t size) {
  if (size == 0) return nullptr;
  if (void* block = Heap().mAlloc(tag, size)) return block;
  // Requests at or above the limit skip the reserve, so they neither use up its area nor set off
  // the low-memory warning.
  if (size < kEmergencyReserveRequestLimit) {
    if (void* block = sReserve.Alloc(size)) return block;
  }
  ThrowOutOfMemoryException();
}

void* MemAllocUntagged(size_t size) { return MemAlloc(nullptr, size); }

void* MemCalloc(size_t count) {
  // The count is in 32-bit words, and the division catches counts whose byte size would wrap.
  // Count 3 gives 12 bytes; count 0 still gives a one-byte block. The reserve is not tried here.
  if (count > SIZE_MAX / sizeof(uint32_t)) ThrowOutOfMemoryException();
  const size_t size = count ? count * sizeof(uint32_t) : 1;
  void* block = Heap().mAlloc(nullptr, size);
  if (!block) ThrowOutOfMemoryException();
  std::memset(block, 0, size);
  return block;
}

void* MemRealloc(void* block, size_t size) {
  // A reserve block stays in the reserve, where old and new block must fit at once because the old
  // one is freed last. A null block goes to the heap.
  void* result = sReserve.Contains(block) ? sReserve.Realloc(block, size)
                                          : Heap().mRealloc(block, size);
  if (!result && size > 0) ThrowOutOfMemoryException();
  return result;
}

void MemFree(void* block) {
  // While the module is reported detached, the block is left as it is.
  if (!block || !IsModuleAttachedForMemory()) return;
  if (sReserve.Contains(block))
    sReserve.Free(block);
  else
    Heap().mFree(block);
}

// A reserve block for an aligned request keeps the distance from the
// reserve block to the aligned address in the 4 bytes in front of it.
void* MemAllocAligned(size_t size, size_t alignment, const char* tag) {
  if (size == 0) return nullptr;
  if (void* block = Heap().mAllocAligned(tag, size, alignment)) return block;
  if (size < kEmergencyReserveRequestLimit && alignment < kEmergencyReserveRequestLimit) {
    if (auto* base = static_cast<uint8_t*>(sReserve.Alloc(size + alignment + 4))) {
      const uintptr_t start = reinterpret_cast<uintptr_t>(base);
      // The next multiple of alignment strictly above start + 4, so distance lies between 5 and
      // alignment + 4: four bytes fit in front and size bytes behind. For alignment 32 and start
      // 0x1010, 0x1014 rounds down to 0x1000 and aligned becomes 0x1020, distance 16. The mask
      // needs a power of two.
      const uintptr_t aligned = ((start + 4) & ~uintptr_t(alignment - 1)) + alignment;
      const uint32_t distance = static_cast<uint32_t>(aligned - start);
      std::memcpy(base + distance - 4, &distance, 4);
      return base + distance;
    }
  }
  ThrowOutOfMemoryException();
}

void MemFreeAligned(void* block) {
  if (!block || !IsModuleAttachedForMemory()) return;
  if (sReserve.Contains(block)) {
    uint32_t distance = 0;
    std::memcpy(&distance, static_cast<uint8_t*>(block) - 4, 4);
    // The reserve expects its header just in front of the address it is given, so it must get the
    // original block start, not the aligned one.
    sReserve.Free(static_cast<uint8_t*>(block) - distance);
  } else {
    Heap().mFreeAligned(block);
  }
}

size_t SystemPageSize() {
  static const size_t sSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return sSize;
}

// Writing each byte back faults its page in writable and keeps the contents; volatile stops the
// compiler from dropping the stores. No other thread may write the range meanwhile, or its value
// could be lost.
__attribute__((no_sanitize("address"))) void TouchPages(void* begin, size_t count) {
  if (count == 0) return;
  volatile unsigned char* bytes = static_cast<unsigned char*>(begin);
  const size_t page = SystemPageSize();
  // From each page's first byte in the range, then the range's last byte.
  const size_t first = page - reinterpret_cast<uintptr_t>(begin) % page;
  bytes[0] = bytes[0];
  for (size_t offset = first; offset < count; offset += page) {
    bytes[offset] = bytes[offset];
  }
  bytes[count - 1] = bytes[count - 1];
}

namespace {

bool AdvisePopulate(const void* begin, size_t count, int advice) {
  if (count == 0) return true;
  // From the first page's start: the kernel takes whole pages only.
  const uintptr_t first = reinterpret_cast<uintptr_t>(begin) & ~uintptr_t(SystemPageSize() - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(begin) + count;
  return madvise(reinterpret_cast<void*>(first), end - first, advice) == 0;
}

}  // namespace

bool PopulatePages(void* begin, size_t count) {
  return AdvisePopulate(begin, count, MADV_POPULATE_WRITE);
}

bool PopulateReadPages(const void* begin, size_t count) {
  return AdvisePopulate(begin, count, MADV_POPULATE_READ);
}

// Drops resident pages of this module's own relocation table, which the loader has already worked
// through, and returns the bytes given up, or 0 when nothing qualified.
size_t ReleaseRelocationPages() {
  size_t released = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        const auto self = reinterpret_cast<uintptr_t>(&ReleaseRelocationPages);
        const auto segmentOf = [info](uintptr_t address) -> const ElfW(Phdr)* {
          for (int i = 0; i < info->dlpi_phnum; ++i) {
            const ElfW(Phdr)& segment = info->dlpi_phdr[i];
            const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
            if (segment.p_type == PT_LOAD && address >= start &&
                address < start + segment.p_memsz) {
              return &segment;
            }
          }
          return nullptr;
        };
        // Returning 0 moves dl_iterate_phdr on to the next module; the 1 at the end stops it.
        if (!segmentOf(self)) return 0;
        const ElfW(Dyn)* dynamic = nullptr;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          if (info->dlpi_phdr[i].p_type == PT_DYNAMIC) {
            dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr +
                                                         info->dlpi_phdr[i].p_vaddr);
          }
        }
        uintptr_t table = 0;
        uintptr_t size = 0;
        uintptr_t lazy = 0;
        for (; dynamic && dynamic->d_tag != DT_NULL; ++dynamic) {
          if (dynamic->d_tag == DT_RELA) table = dynamic->d_un.d_ptr;
          if (dynamic->d_tag == DT_RELASZ) size = dynamic->d_un.d_val;
          if (dynamic->d_tag == DT_JMPREL) lazy = dynamic->d_un.d_ptr;
        }
        // The loader may have made the addresses absolute in place.
        if (table != 0 && table < info->dlpi_addr) table += info->dlpi_addr;
        // Lazily bound entries inside the table cut it short: a table at 0x1000 of size 0x5000
        // with lazy at 0x4800 keeps size 0x3800.
        if (lazy != 0 && lazy < info->dlpi_addr) lazy += info->dlpi_addr;
        // The calls bound at their first use read theirs later.
        if (lazy > table && lazy < table + size) size = lazy - table;
        const ElfW(Phdr)* segment = table != 0 ? segmentOf(table) : nullptr;
        const uintptr_t page = SystemPageSize();
        // Rounded inwards, because partial pages at the ends may hold other data. In the same
        // example with 4096-byte pages, first is 0x1000 and end 0x4000, so 0x3000 bytes go.
        const uintptr_t first = (table + page - 1) & ~(page - 1);
        const uintptr_t end = (table + size) & ~(page - 1);
        // MADV_DONTNEED discards changes in private pages, so the table must lie within one
        // segment without write permission, whose pages can be read from the file again.
        if (segment && !(segment->p_flags & PF_W) && segmentOf(table + size - 1) == segment &&
            first < end &&
            madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED) == 0) {
          *static_cast<size_t*>(data) = end - first;
        }
        return 1;
      },
      &released);
  return released;
}

void AdviseHugePages(void* begin, size_t count) {
  constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
  const uintptr_t start = reinterpret_cast<uintptr_t>(begin);
  // Rounded inwards to whole 2 MiB stretches: 6 MiB starting at 3 MiB yields 4 to 8 MiB, and a
  // range without a full stretch yields nothing.
  const uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (start + count) & ~(kHugePage - 1);
  // Only advice: without huge pages the range maps in page by page.
  if (first < end) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

// ---- byte routines

void CopyBytes(void* dest, const void* source, size_t count) {
  if (count) std::memcpy(dest, source, count);
}
// Source and destination may overlap, which TList::ShiftUp relies on when it moves a tail up
// within its own block.
void MoveBytes(void* dest, const void* source, size_t count) {
  if (count) std::memmove(dest, source, count);
}
void FillBytes(void* dest, uint8_t value, size_t count) {
  if (count) std::memset(dest, value, count);
}
// The count is in 16-bit elements, not bytes, and dest must be aligned for them.
void FillWords(void* dest, uint16_t value, size_t count) {
  if (value == 0) return ZeroBytes(dest, count * sizeof(uint16_t));
  auto* d = static_cast<uint16_t*>(dest);
  for (size_t i = 0; i < count; ++i) d[i] = value;
}
void FillDWords(void* dest, uint32_t value, size_t count) {
  if (value == 0) return ZeroBytes(dest, count * sizeof(uint32_t));
  auto* d = static_cast<uint32_t*>(dest);
  for (size_t i = 0; i < count; ++i) d[i] = value;
}
void ZeroBytes(void* dest, size_t count) { FillBytes(dest, 0, count); }
void MemCopy(void* dest, const void* source, size_t count) { CopyBytes(dest, source, count); }

}  // namespace velmora
