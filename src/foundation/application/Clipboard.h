#pragma once

#include <memory>

#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/memory/Array.h"
#include "foundation/memory/List.h"
#include "foundation/text/String.h"
#include "foundation/threads/Singleton.h"
#include "foundation/threads/Timers.h"

namespace velmora {

// The application's own clipboard, with four clipboards (0 to 3) of which
// one is current. Content lives in slots: the text slot, the sample slot
// (the path of a WAV file in the system code page, whose file the slot
// owns) and the named slots, each holding the XML document of one kind of
// copied document content (device chains, devices, patterns ...) and named
// after that document's root element. The names of the named slots form
// one process-wide list, so that every plug-in instance makes the same
// slots. A slot keeps one content per clipboard. The slot stored to last is
// the owner; only its content goes to the system clipboard, when the
// application is left, and every slot takes what changed there when it
// comes back. Changes are announced with TClipboardContentChangedEvent.
// The GUI platform installs the transfers to and from the system
// clipboard. GUI role only.
class TClipboard : public TApplicationEventListener {
 public:
  enum TKind : int { kTextContent = 0, kNamedContent = 1, kSampleContent = 2 };
  static constexpr int kFormatCount = 4;

  TClipboard(int kind, const TString& name);
  ~TClipboard() override;

  int Kind() const { return mKind; }
  TString Name() const { return mName; }
  // The content of one clipboard (0 to 3); empty outside them.
  const TByteArray& ContentOf(int formatIndex) const;
  // Stores without making the slot the owner (content taken from outside).
  void SetContentOf(int formatIndex, const TByteArray& bytes);

  // Puts the content of the clipboard on the system clipboard.
  void CopyToSystemClipboard(int formatIndex);
  // True when new content of the system clipboard was taken into the
  // clipboard.
  bool PasteFromSystemClipboard(int formatIndex);

  // Activation takes what changed on the system clipboard, leaving gives
  // it the owner's content.
  int32_t EventKindMask() const override { return kOtherEventKind; }
  bool HandleApplicationEvent(const TApplicationEvent& event) override;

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
  static TClipboard* SampleSlot();

  // The current clipboard, and the choice of another; an index outside 0 to
  // 3 or the current one changes nothing and announces nothing.
  static int CurrentClipboard();
  static void SelectClipboard(int index);

  // Of the current clipboard. Null slots hold nothing and take nothing.
  static bool HasContent(const TClipboard* slot);
  static void GetContent(const TClipboard* slot, TByteArray& bytes);
  // The content as UTF-8 text, and as a path in the system code page.
  static TString GetTextContent(const TClipboard* slot);
  static TString GetFilePath(const TClipboard* slot);
  // Stores a copy of the bytes; the slot becomes the owner, with the
  // current clipboard as the owner's.
  static void SetContent(TClipboard* slot, const TByteArray& bytes);
  static void SetTextContent(TClipboard* slot, const TString& text);
  // Stores the path, deleting the file of the path it replaces.
  static void SetFilePath(TClipboard* slot, const TString& path);
  // Milliseconds since the slot last changed.
  static float TimeSinceChange(const TClipboard* slot);

  // Every slot in turn (text, sample, named) takes what changed on the
  // system clipboard; one change reaches one slot at most.
  static void ReadSystemClipboard();
  // The owner's content for the owner's clipboard goes there; the owner is
  // cleared.
  static void WriteSystemClipboard();
  // The slot stored to last in the instance, or null.
  static TClipboard* Owner();

 private:
  void Changed();

  const int mKind;
  const TString mName;
  // Fine enough that of two slots filled one after the other the later is
  // the younger.
  THighResolutionTimer mChanged;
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
// clipboard, the slot that stored last with its clipboard, and the system
// clipboard's sequence number after the last own transfer (-1 before any).
// Made with the text and sample slots and one slot per registered name,
// which take the system clipboard's content. The sample slot takes the file
// its current clipboard names with it.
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
  // The text slot, the sample slot, then the named slots.
  TList<TClipboard*> Slots() const;

  int mCurrentFormatIndex = 0;
  TClipboard* mpOwner = nullptr;
  int mOwnerFormatIndex = 0;
  int mLastSequenceNumber = -1;
  std::unique_ptr<TClipboard> mpTextSlot;
  std::unique_ptr<TClipboard> mpSampleSlot;
  TList<TClipboard*> mNamedSlots;
};

}  // namespace velmora
