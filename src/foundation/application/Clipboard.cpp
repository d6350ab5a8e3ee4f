#include "foundation/application/Clipboard.h"

#include <atomic>

#include "foundation/threads/Lock.h"

namespace velmora {

namespace {

// The names every instance's slots are made from. Registrations run at the
// process start, but instances may start on other threads meanwhile.
TCriticalSection& NameListLock() {
  static TCriticalSection sLock;
  return sLock;
}

TStringList& NameList() {
  static TStringList sNames;
  return sNames;
}

TStringList RegisteredNames() {
  TScopedLock lock(NameListLock());
  return NameList();
}

std::atomic<void (*)(TClipboard&, int)> gCopy{nullptr};
std::atomic<bool (*)(TClipboard&, int)> gPaste{nullptr};

std::atomic<bool> gPrivateFormat{false};

bool IsFormatIndex(int formatIndex) {
  return formatIndex >= 0 && formatIndex < TClipboard::kFormatCount;
}

}  // namespace

void SetSystemClipboardTransfers(const TSystemClipboardTransfers& transfers) {
  gCopy.store(transfers.mpCopy);
  gPaste.store(transfers.mpPaste);
}

bool PrivateClipboardFormatEnabled() { return gPrivateFormat.load(); }

void DisablePrivateClipboardFormat() { gPrivateFormat.store(false); }

// ---- the globals

TClipboardGlobals::TClipboardGlobals()
    : mpTextSlot(new TClipboard(TClipboard::kTextContent, TString())),
      mpAudioSlot(new TClipboard(TClipboard::kSampleContent, TString())) {
  if (!mpTextSlot->PasteFromSystemClipboard(mCurrentFormatIndex)) {
    mpAudioSlot->PasteFromSystemClipboard(mCurrentFormatIndex);
  }
  for (const TString& name : RegisteredNames()) {
    AddNamedSlot(name);
  }
}

TClipboardGlobals::~TClipboardGlobals() {
  for (TClipboard* pSlot : mNamedSlots) {
    delete pSlot;
  }
}

void TClipboardGlobals::CreateInstance() {
  if (!Instance()) {
    Create();
  }
}

void TClipboardGlobals::Register(const TString& name) {
  TScopedLock lock(NameListLock());
  if (!NameList().Contains(name)) {
    NameList().Append(name);
  }
}

void TClipboardGlobals::Cleanup() {
  {
    TScopedLock lock(NameListLock());
    NameList() = TStringList();
  }
  Destroy();
}

TClipboard* TClipboardGlobals::Find(const TString& name) const {
  for (TClipboard* pSlot : mNamedSlots) {
    if (pSlot->Name() == name) {
      return pSlot;
    }
  }
  return nullptr;
}

bool TClipboardGlobals::AddNamedSlot(const TString& name) {
  if (Find(name)) {
    return false;
  }
  TClipboard* pSlot = new TClipboard(TClipboard::kNamedContent, name);
  mNamedSlots.Append(pSlot);
  return pSlot->PasteFromSystemClipboard(mCurrentFormatIndex);
}

// ---- the slots

TClipboard::TClipboard(int kind, const TString& name) : mKind(kind), mName(name) {}

TClipboard::~TClipboard() = default;

const TByteArray& TClipboard::ContentOf(int formatIndex) const {
  static const TByteArray sNone;
  return IsFormatIndex(formatIndex) ? mContents[formatIndex] : sNone;
}

void TClipboard::SetContentOf(int formatIndex, const TByteArray& bytes) {
  if (IsFormatIndex(formatIndex)) mContents[formatIndex] = bytes;
}

void TClipboard::CopyToSystemClipboard(int formatIndex) {
  if (auto copy = gCopy.load(); copy && IsFormatIndex(formatIndex)) {
    copy(*this, formatIndex);
  }
}

bool TClipboard::PasteFromSystemClipboard(int formatIndex) {
  auto paste = gPaste.load();
  return paste && IsFormatIndex(formatIndex) && paste(*this, formatIndex);
}

void TClipboard::CreateInstance() { TClipboardGlobals::CreateInstance(); }

void TClipboard::DestroyInstance() { TClipboardGlobals::Cleanup(); }

bool TClipboard::RegisterSlot(const TString& name) {
  TClipboardGlobals::Register(name);
  TClipboardGlobals* pGlobals = TClipboardGlobals::Instance();
  return pGlobals && pGlobals->AddNamedSlot(name);
}

TClipboard* TClipboard::Find(const TString& name) {
  const TClipboardGlobals* pGlobals = TClipboardGlobals::Instance();
  return pGlobals ? pGlobals->Find(name) : nullptr;
}

TClipboard* TClipboard::TextSlot() {
  const TClipboardGlobals* pGlobals = TClipboardGlobals::Instance();
  return pGlobals ? pGlobals->mpTextSlot.get() : nullptr;
}

TClipboard* TClipboard::AudioSlot() {
  const TClipboardGlobals* pGlobals = TClipboardGlobals::Instance();
  return pGlobals ? pGlobals->mpAudioSlot.get() : nullptr;
}

int TClipboard::CurrentClipboard() {
  const TClipboardGlobals* pGlobals = TClipboardGlobals::Instance();
  return pGlobals ? pGlobals->mCurrentFormatIndex : 0;
}

bool TClipboard::HasContent(const TClipboard* slot) {
  return slot && !slot->ContentOf(CurrentClipboard()).IsEmpty();
}

void TClipboard::GetContent(const TClipboard* slot, TByteArray& bytes) {
  if (slot) {
    bytes = slot->ContentOf(CurrentClipboard());
  } else {
    bytes.SetSize(0);
  }
}

void TClipboard::SetContent(TClipboard* slot, const TByteArray& bytes) {
  if (!slot) {
    return;
  }
  slot->SetContentOf(CurrentClipboard(), bytes);
  if (TClipboardGlobals* pGlobals = TClipboardGlobals::Instance()) {
    pGlobals->mpOwner = slot;
    pGlobals->mOwnerFormatIndex = pGlobals->mCurrentFormatIndex;
  }
}

TClipboard* TClipboard::Owner() {
  const TClipboardGlobals* pGlobals = TClipboardGlobals::Instance();
  return pGlobals ? pGlobals->mpOwner : nullptr;
}

}  // namespace velmora
