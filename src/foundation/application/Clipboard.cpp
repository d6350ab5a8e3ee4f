#include "foundation/application/Clipboard.h"

#include "foundation/threads/Lock.h"
#include "foundation/threads/Singleton.h"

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

// The slots of one plug-in instance.
class TClipboardGlobals : public TSingleton<TClipboardGlobals> {
 public:
  TClipboardGlobals() {
    for (const TString& name : RegisteredNames()) {
      AddNamedSlot(name);
    }
  }
  ~TClipboardGlobals() override {
    for (TClipboard* pSlot : mNamedSlots) {
      delete pSlot;
    }
  }

  TClipboard* Find(const TString& name) const {
    for (TClipboard* pSlot : mNamedSlots) {
      if (pSlot->Name() == name) {
        return pSlot;
      }
    }
    return nullptr;
  }
  void AddNamedSlot(const TString& name) {
    if (!Find(name)) {
      mNamedSlots.Append(new TClipboard(TClipboard::kNamedContent, name));
    }
  }

  TClipboard* mpOwner = nullptr;

 private:
  TList<TClipboard*> mNamedSlots;
};

}  // namespace

TClipboard::TClipboard(int kind, const TString& name) : mKind(kind), mName(name) {}

TClipboard::~TClipboard() = default;

void TClipboard::CreateInstance() {
  if (!TClipboardGlobals::Instance()) {
    TClipboardGlobals::Create();
  }
}

void TClipboard::DestroyInstance() {
  {
    TScopedLock lock(NameListLock());
    NameList() = TStringList();
  }
  TClipboardGlobals::Destroy();
}

bool TClipboard::RegisterSlot(const TString& name) {
  {
    TScopedLock lock(NameListLock());
    if (!NameList().Contains(name)) {
      NameList().Append(name);
    }
  }
  if (TClipboardGlobals* pGlobals = TClipboardGlobals::Instance()) {
    pGlobals->AddNamedSlot(name);
  }
  return false;
}

TClipboard* TClipboard::Find(const TString& name) {
  const TClipboardGlobals* pGlobals = TClipboardGlobals::Instance();
  return pGlobals ? pGlobals->Find(name) : nullptr;
}

bool TClipboard::HasContent(const TClipboard* slot) { return slot && !slot->mContent.IsEmpty(); }

void TClipboard::GetContent(const TClipboard* slot, TByteArray& bytes) {
  if (slot) {
    bytes = slot->mContent;
  } else {
    bytes.SetSize(0);
  }
}

void TClipboard::SetContent(TClipboard* slot, const TByteArray& bytes) {
  if (!slot) {
    return;
  }
  slot->mContent = bytes;
  if (TClipboardGlobals* pGlobals = TClipboardGlobals::Instance()) {
    pGlobals->mpOwner = slot;
  }
}

TClipboard* TClipboard::Owner() {
  const TClipboardGlobals* pGlobals = TClipboardGlobals::Instance();
  return pGlobals ? pGlobals->mpOwner : nullptr;
}

}  // namespace velmora
