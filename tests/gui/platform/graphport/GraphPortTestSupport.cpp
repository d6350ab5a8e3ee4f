/*
 * Supplies graph port tests with a port whose surfaces live in ordinary memory, and a fixture that
 * installs it. SetUp makes the folder, then the log, then the port, and UsePort may later swap in
 * another pixel format. The port counts image reads by path, and the log is read back from its
 * file, so tests can check both.
 */
#include "gui/platform/graphport/GraphPortTestSupport.h"

#include "foundation/system/Log.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace GraphPortTest {

using VelmoraTest::CurrentTestFolder;
using VelmoraTest::ReadFileText;

TPtr<TSurface> TMemoryGraphPort::CreateOffscreenSurface(const TSurfaceSize& size) {
  // The size is checked before any memory is requested for it.
  CheckSurfaceSize(size);
  return TPtr<TSurface>(new TSurfaceImpl(
      std::make_unique<THeapNativeSurface>(size, StandardPixelFormat(mFormat)), size));
}

TPtr<TSurface> TMemoryGraphPort::CreateLockedOffscreenSurface(
    const TSurfaceSize& size, const TRestoreCallback& restoreCallback) {
  CheckSurfaceSize(size);
  const TPtr<TSurfaceImpl> surface(new TSurfaceImpl(
      std::make_unique<THeapNativeSurface>(size, StandardPixelFormat(mFormat)), size));
  return PrepareLockedSurface(surface, restoreCallback);
}

bool TMemoryGraphPort::ReadImageFile(const TString& path, std::vector<uint8_t>& bytes) {
  // Counted before the read, so failed attempts count too. A picture answered from the cache never
  // gets here.
  ++mReads[Utf8(path)];
  return TPixelCopyGraphPort::ReadImageFile(path, bytes);
}

void TGraphPortFixture::SetUp() {
  mFolder = CurrentTestFolder("graphport-");
  SetLog(new TLog(TString(mFolder.c_str()), TString(u"Log.txt")));
  UsePort(TPixelFormatId::kBgra32);
}

void TGraphPortFixture::UsePort(TPixelFormatId format) {
  // The slot belongs to a plug-in instance, so the fixture's instance must be current while the
  // port is replaced.
  TScopedInstanceContext context(mInstance.Index());
  delete mpPort;
  mpPort = new TMemoryGraphPort(format);
  // The cast stores the port under its base type, which is the type the slot is filled with.
  SetGlobalSlot(TGraphPort::Slot(), static_cast<TSingletonBase*>(mpPort));
}

void TGraphPortFixture::TearDown() {
  // The port goes while the log is still installed.
  delete mpPort;
  mpPort = nullptr;
  SetLog(nullptr);
}

std::string TGraphPortFixture::LogText() const { return ReadFileText(mFolder + "Log.txt"); }

int TGraphPortFixture::LogCount(const std::string& line) const {
  const std::string log = LogText();
  int count = 0;
  // Counts places in the text and not lines, and a search resumes one character after the last
  // hit.
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
  return count;
}

std::string Utf8(const TString& text) { return text.CString(kStringEncodingUtf8); }

}  // namespace GraphPortTest

}  // namespace velmora
