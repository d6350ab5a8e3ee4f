/*
 * Keeps each instance's copied content in slots and trades it with the system clipboard when the
 * application is left or entered. SetContent fills a slot for the current clipboard, makes it the
 * owner and sends a change event; on deactivation the owner's content goes to the installed copy
 * hook. Activation runs the paste hook, and a successful paste sends the same event without going
 * through Changed. The instance's state sits in TClipboardGlobals, while the name list and the
 * hooks are shared by the whole process.
 */
#include "foundation/application/Clipboard.h"

#include <atomic>

#include "foundation/files/File.h"
#include "foundation/threads/Lock.h"

namespace velmora {

namespace {

// The names every instance's slots are made from. Registrations run at the
// process start, but instances may start on other threads meanwhile.
TCriticalSection& NameListLock() {
  // A function-local static is built on first use, so names can be registered during static
  // initialisation whatever order the source files are initialised in.
  static TCriticalSection sLock;
  return sLock;
}

TStringList& NameList() {
  static TStringList sNames;
  return sNames;
}

// Returns a copy, so the caller can make slots and run paste hooks without holding the lock.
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

void AnnounceChange() {
  // Without a queue no event is created, so nothing is left to release.
  if (TApplicationEventQueue* queue = TApplicationEventQueue::Instance()) {
    queue->SendEvent(new TClipboardContentChangedEvent());
  }
}

TString PathOf(const TByteArray& content) {
  return TString().FromMultiByteArray(content, kStringEncodingSystem);
}

// What changed on the system clipboard, taken into the current clipboard.
void TakeSystemClipboard(TClipboard& slot) {
  if (slot.PasteFromSystemClipboard(TClipboard::CurrentClipboard())) {
    AnnounceChange();
  }
}

// The slot stored to last gives the system clipboard its content and stops
// being the owner; false for any other slot.
bool HandOverIfOwner(TClipboard& slot) {
  TClipboardGlobals* pGlobals = TClipboardGlobals::Instance();
  // At most one slot matches, since the instance keeps a single owner pointer.
  if (!pGlobals || pGlobals->mpOwner != &slot) {
    return false;
  }
  // Clearing the owner means one store is handed over once: a second deactivation without a new
  // store in between copies nothing.
  pGlobals->mpOwner = nullptr;
  // Uses the clipboard recorded at the store, not the current one. After a store on clipboard 2
  // and a switch to 0, the content of 2 is still what goes out.
  slot.CopyToSystemClipboard(pGlobals->mOwnerFormatIndex);
  return true;
}

// A missing file is no error: the path may name one deleted meanwhile.
void DeleteFileOf(const TByteArray& content) {
  const TString path = PathOf(content);
  if (path.IsEmpty()) {
    return;
  }
  TFile file(path);
  if (file.Exists()) {
    file.Delete();
  }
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
      mpSampleSlot(new TClipboard(TClipboard::kSampleContent, TString())) {
  // The sample slot is tried only when the text slot took nothing. The paste is called directly
  // rather than through TakeSystemClipboard, so building the globals announces no change. The
  // index is passed as a member because Instance may not yet lead to this object.
  if (!mpTextSlot->PasteFromSystemClipboard(mCurrentFormatIndex)) {
    mpSampleSlot->PasteFromSystemClipboard(mCurrentFormatIndex);
  }
  for (const TString& name : RegisteredNames()) {
    AddNamedSlot(name);
  }
}

// Named slots are held by raw pointers and deleted here; the text and sample slots go with their
// unique_ptr members, so the sample slot can still be read below.
TClipboardGlobals::~TClipboardGlobals() {
  for (TClipboard* pSlot : mNamedSlots) {
    delete pSlot;
  }
  // The other clipboards' files may still be pasted elsewhere.
  DeleteFileOf(mpSampleSlot->ContentOf(mCurrentFormatIndex));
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
    // The inner scope releases the lock before Destroy runs, so slots are torn down without it.
    // The list is shared, so globals created afterwards get named slots only for names registered
    // again.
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
  // False has two meanings: the slot already existed, or it was made but took no content. Use Find
  // to tell them apart.
  if (Find(name)) {
    return false;
  }
  TClipboard* pSlot = new TClipboard(TClipboard::kNamedContent, name);
  mNamedSlots.Append(pSlot);
  return pSlot->PasteFromSystemClipboard(mCurrentFormatIndex);
}

TList<TClipboard*> TClipboardGlobals::Slots() const {
  // The list is a snapshot of pointers the globals still own; callers must not delete them. Its
  // order decides which slot is offered the system clipboard first.
  TList<TClipboard*> slots;
  slots.Append(mpTextSlot.get());
  slots.Append(mpSampleSlot.get());
  for (TClipboard* pSlot : mNamedSlots) {
    slots.Append(pSlot);
  }
  return slots;
}

// ---- the slots

TClipboard::TClipboard(int kind, const TString& name) : mKind(kind), mName(name) {}

TClipboard::~TClipboard() = default;

const TByteArray& TClipboard::ContentOf(int formatIndex) const {
  // Static, so the reference returned for an index such as -1 or 4 stays valid after the call.
  static const TByteArray sNone;
  return IsFormatIndex(formatIndex) ? mContents[formatIndex] : sNone;
}

void TClipboard::SetContentOf(int formatIndex, const TByteArray& bytes) {
  if (IsFormatIndex(formatIndex)) {
    mContents[formatIndex] = bytes;
    // One timer serves all four clipboards, so a store on any of them makes the whole slot young
    // again.
    mChanged.Restart();
  }
}

void TClipboard::CopyToSystemClipboard(int formatIndex) {
  // The index is checked before the hook runs, so a transfer is not called with one outside 0 to
  // 3.
  if (auto copy = gCopy.load(); copy && IsFormatIndex(formatIndex)) {
    copy(*this, formatIndex);
  }
}

bool TClipboard::PasteFromSystemClipboard(int formatIndex) {
  auto paste = gPaste.load();
  return paste && IsFormatIndex(formatIndex) && paste(*this, formatIndex);
}

bool TClipboard::HandleApplicationEvent(const TApplicationEvent& event) {
  if (IsEventOf<TAppActivatedEvent>(event)) {
    TakeSystemClipboard(*this);
  } else if (IsEventOf<TAppDeactivatedEvent>(event)) {
    HandOverIfOwner(*this);
  }
  return true;
}

void TClipboard::CreateInstance() { TClipboardGlobals::CreateInstance(); }

void TClipboard::DestroyInstance() { TClipboardGlobals::Cleanup(); }

bool TClipboard::RegisterSlot(const TString& name) {
  // The name is registered even when the instance has no globals yet; their constructor then makes
  // the slot from the list.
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

TClipboard* TClipboard::SampleSlot() {
  const TClipboardGlobals* pGlobals = TClipboardGlobals::Instance();
  return pGlobals ? pGlobals->mpSampleSlot.get() : nullptr;
}

int TClipboard::CurrentClipboard() {
  const TClipboardGlobals* pGlobals = TClipboardGlobals::Instance();
  return pGlobals ? pGlobals->mCurrentFormatIndex : 0;
}

void TClipboard::SelectClipboard(int index) {
  TClipboardGlobals* pGlobals = TClipboardGlobals::Instance();
  // Selecting leaves the owner and its recorded clipboard alone. The event is still needed because
  // readers such as HasContent now look at other content.
  if (!pGlobals || !IsFormatIndex(index) || index == pGlobals->mCurrentFormatIndex) {
    return;
  }
  pGlobals->mCurrentFormatIndex = index;
  AnnounceChange();
}

bool TClipboard::HasContent(const TClipboard* slot) {
  return slot && !slot->ContentOf(CurrentClipboard()).IsEmpty();
}

void TClipboard::GetContent(const TClipboard* slot, TByteArray& bytes) {
  if (slot) {
    bytes = slot->ContentOf(CurrentClipboard());
  } else {
    // Empties the caller's array, so bytes from an earlier call are not mistaken for this slot's
    // content.
    bytes.SetSize(0);
  }
}

TString TClipboard::GetTextContent(const TClipboard* slot) {
  return slot ? TString().FromMultiByteArray(slot->ContentOf(CurrentClipboard()),
                                             kStringEncodingUtf8)
              : TString();
}

TString TClipboard::GetFilePath(const TClipboard* slot) {
  return slot ? PathOf(slot->ContentOf(CurrentClipboard())) : TString();
}

void TClipboard::SetContent(TClipboard* slot, const TByteArray& bytes) {
  if (!slot) {
    return;
  }
  // The bytes are stored before Changed sends the event, so the content is in place when listeners
  // hear of it.
  slot->SetContentOf(CurrentClipboard(), bytes);
  slot->Changed();
}

void TClipboard::SetTextContent(TClipboard* slot, const TString& text) {
  TByteArray bytes;
  // Must stay the same encoding that GetTextContent decodes with; paths use the system code page
  // instead.
  text.ToMultiByte(bytes, kStringEncodingUtf8);
  SetContent(slot, bytes);
}

void TClipboard::SetFilePath(TClipboard* slot, const TString& path) {
  if (!slot) {
    return;
  }
  // Setting the path it holds again keeps its file.
  if (GetFilePath(slot) != path) {
    // Has to come before the store, which overwrites the only record of the old path. Just the
    // current clipboard's file goes; those named by the slot's other three clipboards stay.
    DeleteFileOf(slot->ContentOf(CurrentClipboard()));
  }
  TByteArray bytes;
  path.ToMultiByte(bytes, kStringEncodingSystem);
  SetContent(slot, bytes);
}

float TClipboard::TimeSinceChange(const TClipboard* slot) {
  // A null slot gives 0, the same as one changed this instant, so check for null before comparing
  // ages.
  return slot ? slot->mChanged.ElapsedMs() : 0.0f;
}

void TClipboard::ReadSystemClipboard() {
  const TClipboardGlobals* pGlobals = TClipboardGlobals::Instance();
  if (!pGlobals) {
    return;
  }
  for (TClipboard* pSlot : pGlobals->Slots()) {
    TakeSystemClipboard(*pSlot);
  }
}

void TClipboard::WriteSystemClipboard() {
  const TClipboardGlobals* pGlobals = TClipboardGlobals::Instance();
  if (!pGlobals) {
    return;
  }
  for (TClipboard* pSlot : pGlobals->Slots()) {
    // Stops at the first hand-over, as there is no second owner to find.
    if (HandOverIfOwner(*pSlot)) {
      return;
    }
  }
}

TClipboard* TClipboard::Owner() {
  const TClipboardGlobals* pGlobals = TClipboardGlobals::Instance();
  return pGlobals ? pGlobals->mpOwner : nullptr;
}

// The store's owner, with the clipboard it was stored to, and the news.
void TClipboard::Changed() {
  // Without globals there is no owner to record, but the change is still announced.
  if (TClipboardGlobals* pGlobals = TClipboardGlobals::Instance()) {
    pGlobals->mpOwner = this;
    pGlobals->mOwnerFormatIndex = pGlobals->mCurrentFormatIndex;
  }
  AnnounceChange();
}

}  // namespace velmora
