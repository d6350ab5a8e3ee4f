// Audit library of scripts/make-start-order: records, in the order a run
// first executes them, the 4 KiB pages of code of the plug-in module.
// The module's code is made non-executable as it is mapped; each first
// execution of a page faults here, is written down and the page opened.
//   LD_AUDIT=tracer.so START_ORDER_OUT=pages.bin <program>
#define _GNU_SOURCE
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

static uintptr_t gLow, gHigh, gBase;
static int gOut = -1;

unsigned int la_version(unsigned int version) {
  (void)version;
  return LAV_CURRENT;
}

static void OnFault(int sig, siginfo_t* info, void* context) {
  (void)context;
  const uintptr_t address = (uintptr_t)info->si_addr;
  if (address >= gLow && address < gHigh) {
    const uintptr_t page = address & ~(uintptr_t)4095;
    mprotect((void*)page, 4096, PROT_READ | PROT_EXEC);
    const uint64_t offset = page - gBase;
    if (write(gOut, &offset, sizeof(offset)) != sizeof(offset)) _exit(3);
    return;
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

unsigned int la_objopen(struct link_map* map, Lmid_t lmid, uintptr_t* cookie) {
  (void)lmid;
  (void)cookie;
  if (!strstr(map->l_name, "VelmoraPlexa.so") || gOut >= 0) return 0;
  gBase = map->l_addr;
  const ElfW(Ehdr)* header = (const ElfW(Ehdr)*)gBase;
  const ElfW(Phdr)* segments = (const ElfW(Phdr)*)(gBase + header->e_phoff);
  for (int i = 0; i < header->e_phnum; ++i) {
    if (segments[i].p_type == PT_LOAD && (segments[i].p_flags & PF_X)) {
      gLow = (gBase + segments[i].p_vaddr) & ~(uintptr_t)4095;
      gHigh = (gBase + segments[i].p_vaddr + segments[i].p_memsz + 4095) & ~(uintptr_t)4095;
    }
  }
  gOut = open(getenv("START_ORDER_OUT"), O_WRONLY | O_CREAT | O_APPEND, 0644);
  struct sigaction action;
  memset(&action, 0, sizeof(action));
  action.sa_sigaction = OnFault;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigaction(SIGSEGV, &action, NULL);
  mprotect((void*)gLow, gHigh - gLow, PROT_READ);
  return 0;
}
