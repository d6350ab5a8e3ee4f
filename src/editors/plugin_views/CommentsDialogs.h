#pragma once

#include <cstdint>

#include "foundation/threads/Singleton.h"
#include "foundation/threads/WeakPtr.h"
#include "document/observables/Observable.h"
#include "gui/views/Dialog.h"

namespace velmora {

class TDynamicColumnLayoutView;
class TMultilineTextField;
class TObservable;
class TSongInstrument;
class TTextField;
class TVelmoraInstrument;
class TVelmoraSong;

// One instrument's name and comments, and whether they open after it was
// loaded. The name shown is the selected preset's file name; a typed one
// becomes the instrument's name. GUI role.
class TInstrumentCommentsDialogView : public TView {
 public:
  explicit TInstrumentCommentsDialogView(TSongInstrument* instrument);
  ~TInstrumentCommentsDialogView() override;

  TSongInstrument* Instrument() const { return mpInstrument.Get(); }
  TTextField& NameField() const { return *mpNameField; }
  TMultilineTextField& CommentsField() const { return *mpCommentsField; }
  TView& ShowAfterLoadingSwitch() const { return *mpShowAfterLoading; }

  // The preset file's name without an instrument extension, else the
  // selected preset's name.
  TString LinkedName() const;
  void SetLinkedName(const TString& name);

  void OnResized() override;

 private:
  TWeakPtr<TSongInstrument> mpInstrument;
  TPtr<TDynamicColumnLayoutView> mpLayout;
  TPtr<TTextField> mpNameField;
  TPtr<TMultilineTextField> mpCommentsField;
  TPtr<TView> mpShowAfterLoading;
};

// The song's name, artist and comments, and whether they open after it
// was loaded. GUI role.
class TSongCommentsDialogView : public TView {
 public:
  explicit TSongCommentsDialogView(TVelmoraSong* song);
  ~TSongCommentsDialogView() override;

  TTextField& NameField() const { return *mpNameField; }
  TTextField& ArtistField() const { return *mpArtistField; }
  TMultilineTextField& CommentsField() const { return *mpCommentsField; }
  TView& ShowAfterLoadingSwitch() const { return *mpShowAfterLoading; }

  void OnResized() override;

 private:
  TPtr<TDynamicColumnLayoutView> mpLayout;
  TPtr<TTextField> mpNameField;
  TPtr<TTextField> mpArtistField;
  TPtr<TMultilineTextField> mpCommentsField;
  TPtr<TView> mpShowAfterLoading;
};

// "Instrument Info": the song's selected instrument in a modeless window
// that follows the selection at the size the user gave it. The newest one
// is the current one until it goes. GUI role.
class TInstrumentCommentsDialog : public TGloballyAccessible<TInstrumentCommentsDialog>,
                                  public TDialog {
 public:
  explicit TInstrumentCommentsDialog(TVelmoraSong* song);
  ~TInstrumentCommentsDialog() override;

  static TInstrumentCommentsDialog* InstanceOrNull() { return Instance(); }
  // Brings a shown one to the front, else opens a new one for the song;
  // nothing without a window to parent it.
  static void Show(TVelmoraSong* song);

  // Null once the window went.
  TInstrumentCommentsDialogView* View() const { return mpView.Get(); }

  void OnDestroy() override;

 private:
  // Windows are no observers: this one forwards the selection's news.
  class TSelectionFollower;

  void OnSelectedInstrumentChanged(TNotificationKind kind);
  void DetachFromSong();

  TPtr<TSelectionFollower> mpFollower;
  TPtr<TInstrumentCommentsDialogView> mpView;
  TWeakPtr<TVelmoraSong> mpSong;
};

// "Song Comments": the song's texts in a modeless window. The newest one
// is the current one until it goes. GUI role.
class TSongCommentsDialog : public TGloballyAccessible<TSongCommentsDialog>, public TDialog {
 public:
  explicit TSongCommentsDialog(TVelmoraSong* song);
  ~TSongCommentsDialog() override;

  static TSongCommentsDialog* InstanceOrNull() { return Instance(); }

  TSongCommentsDialogView* View() const { return mpView.Get(); }

  void OnDestroy() override;

 private:
  TPtr<TSongCommentsDialogView> mpView;
};

// Fills (or clears) the file handler's comment dialog hooks with these
// dialogs; they open only while there is a window to parent them.
void InstallCommentDialogs(bool install);

}  // namespace velmora
