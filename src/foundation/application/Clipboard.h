#pragma once

#include "foundation/memory/Array.h"
#include "foundation/memory/List.h"
#include "foundation/text/String.h"

namespace velmora {

// The application's own clipboard, apart from the system's. Content lives
// in slots; a named slot holds the XML document of one kind of copied
// document content (device chains, devices, patterns ...) and is named
// after that document's root element. The names of the named slots form
// one process-wide list, so that every plug-in instance makes the same
// slots. Only clipboard 0 is kept, and nothing is exchanged with the
// system clipboard. GUI role only.
class TClipboard {
 public:
  enum TKind : int { kTextContent = 0, kNamedContent = 1, kSampleContent = 2 };

  TClipboard(int kind, const TString& name);
  ~TClipboard();
  TClipboard(const TClipboard&) = delete;
  TClipboard& operator=(const TClipboard&) = delete;

  int Kind() const { return mKind; }
  TString Name() const { return mName; }

  // The clipboard slots of the calling thread's instance: made with a slot
  // for every registered name, and for later instances with theirs.
  static void CreateInstance();
  // Empties the process-wide name list and drops the instance's slots.
  static void DestroyInstance();

  // Registers the name once per process and makes its slot in the calling
  // instance unless it has one. True when the slot took content at once
  // (never: the system clipboard is not read).
  static bool RegisterSlot(const TString& name);
  // The instance's named slot of that name, or null.
  static TClipboard* Find(const TString& name);
  static int CurrentClipboard() { return 0; }

  // Null slots hold nothing and take nothing.
  static bool HasContent(const TClipboard* slot);
  static void GetContent(const TClipboard* slot, TByteArray& bytes);
  // Stores a copy of the bytes; the slot becomes the owner.
  static void SetContent(TClipboard* slot, const TByteArray& bytes);
  // The slot written last in the instance, or null.
  static TClipboard* Owner();

 private:
  const int mKind;
  const TString mName;
  TByteArray mContent;
};

}  // namespace velmora
