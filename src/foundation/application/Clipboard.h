#pragma once

#include <memory>

#include "foundation/memory/Array.h"
#include "foundation/memory/List.h"
#include "foundation/text/String.h"
#include "foundation/threads/Singleton.h"

namespace velmora {

// The application's own clipboard. Content lives in slots: the text slot,
// the audio slot (the path of a WAV file) and the named slots, each holding
// the XML document of one kind of copied document content (device chains,
// devices, patterns ...) and named after that document's root element. The
// names of the named slots form one process-wide list, so that every
// plug-in instance makes the same slots. A slot keeps four contents, one
// per format index; the current one is the instance's. The GUI platform
// installs the transfers to and from the system clipboard. GUI role only.
class TClipboard {
 public:
  enum TKind : int { kTextContent = 0, kNamedContent = 1, kSampleContent = 2 };
  static constexpr int kFormatCount = 4;

  TClipboard(int kind, const TString& name);
  ~TClipboard();
  TClipboard(const TClipboard&) = delete;
  TClipboard& operator=(const TClipboard&) = delete;

  int Kind() const { return mKind; }
  TString Name() const { return mName; }
  // The content of one format index (0 to 3); empty outside them.
  const TByteArray& ContentOf(int formatIndex) const;
  // Stores without making the slot the owner (content taken from outside).
  void SetContentOf(int formatIndex, const TByteArray& bytes);

  // Puts the content of the format index on the system clipboard.
  void CopyToSystemClipboard(int formatIndex);
  // True when new content of the system clipboard was taken into the
  // format index.
  bool PasteFromSystemClipboard(int formatIndex);

  // The clipboard globals of the calling thread's instance.
  static void CreateInstance();
  // Empties the process-wide name list and drops the instance's slots.
  static void DestroyInstance();

  // Registers the name once per process and makes its slot in the calling
  // instance unless it has one; true when the new slot took content from
  // the system clipboard.
  static bool RegisterSlot(const TString& name);
  // The instance's named slot of that name, or null.
  static TClipboard* Find(const TString& name);
  static TClipboard* TextSlot();
  static TClipboard* AudioSlot();
  // The current format index.
  static int CurrentClipboard();

  // Of the current format index. Null slots hold nothing and take nothing.
  static bool HasContent(const TClipboard* slot);
  static void GetContent(const TClipboard* slot, TByteArray& bytes);
  // Stores a copy of the bytes; the slot becomes the owner.
  static void SetContent(TClipboard* slot, const TByteArray& bytes);
  // The slot written last in the instance, or null.
  static TClipboard* Owner();

 private:
  const int mKind;
  const TString mName;
  TByteArray mContents[kFormatCount];
};

// The GUI platform's transfers between a slot and the system clipboard;
// without them nothing is exchanged. Each failure is logged by the
// transfer, never thrown.
struct TSystemClipboardTransfers {
  void (*mpCopy)(TClipboard& slot, int formatIndex) = nullptr;
  bool (*mpPaste)(TClipboard& slot, int formatIndex) = nullptr;
};
void SetSystemClipboardTransfers(const TSystemClipboardTransfers& transfers);

// Whether named slots also exchange their XML in a private format of their
// own rather than only as Unicode text. Off from the start; the plug-in's
// process start switches it off. Process-wide.
bool PrivateClipboardFormatEnabled();
void DisablePrivateClipboardFormat();

// The clipboard state of one plug-in instance: its slots, the current
// format index, the slot that stored last with its format index, and the
// system clipboard's sequence number after the last own transfer (-1
// before any). Made with the text and audio slots and one slot per
// registered name, each taking the system clipboard's content.
class TClipboardGlobals : public TSingleton<TClipboardGlobals> {
 public:
  TClipboardGlobals();
  ~TClipboardGlobals() override;

  // Creates the instance's globals unless it has them.
  static void CreateInstance();
  // Appends a name to the process-wide list (once).
  static void Register(const TString& name);
  // Empties the name list and destroys the instance's globals.
  static void Cleanup();

  TClipboard* Find(const TString& name) const;
  // Makes the named slot unless there is one; true when it took content.
  bool AddNamedSlot(const TString& name);

  int mCurrentFormatIndex = 0;
  TClipboard* mpOwner = nullptr;
  int mOwnerFormatIndex = 0;
  int mLastSequenceNumber = -1;
  std::unique_ptr<TClipboard> mpTextSlot;
  std::unique_ptr<TClipboard> mpAudioSlot;
  TList<TClipboard*> mNamedSlots;
};

}  // namespace velmora
