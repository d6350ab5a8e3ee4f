// The import option dialogs: what they copy, store and load. GUI role.

#include "files/ImportDialogs.h"

#include <atomic>

#include "files/FileHandler.h"
#include "files/FileKinds.h"
#include "files/options/VelmoraSongViewsPrefs.h"
#include "foundation/system/Seam.h"

namespace velmora {

namespace {

// Takes an import from the question about its options to the load that uses them. A dialog copies
// the stored defaults when it is built, its window edits that copy, and Load hands the copy to the
// file handler before asking it for the same file again. PresentImportDialog passes the dialog to
// the installed presenter, which ends it through Load, Cancel or a key. The closed flag lets a
// dialog load at most once.
TSeam<TImportDialogPresenter> sImportDialogPresenter("import dialog presenter");

constexpr char16_t kReturnKey = u'\r';
constexpr char16_t kEscapeKey = 0x1B;

}  // namespace

// ---- the dialogs

TImportDialog::TImportDialog(const TDirectory& folder, const TString& fileName)
    : mFolder(folder), mFileName(fileName) {}

TImportDialog::~TImportDialog() = default;

void TImportDialog::Load() {
  // A second Load, or one after Cancel, does nothing, so a repeated key press can't load the file
  // twice.
  if (mClosed) {
    return;
  }
  // Set before the work below, so that a call coming back into this dialog meanwhile already finds
  // it closed.
  mClosed = true;
  // Storing doesn't depend on the file handler: without one the defaults are still updated, but
  // nothing is loaded.
  if (mUseAsDefault.Value()) {
    StoreAsDefaults();
  }
  if (TFileHandler::Instance()) {
    LoadWithOptions();
  }
}

void TImportDialog::Cancel() { mClosed = true; }

// The result tells whether the key belongs to the dialog, not whether it had an effect: Return on
// a closed dialog still gives true.
bool TImportDialog::HandleKey(char16_t key) {
  switch (key) {
    case u'l':
    case u'L':
    case kReturnKey: Load(); return true;
    case u'c':
    case u'C':
    case kEscapeKey: Cancel(); return true;
    default: return false;
  }
}

template <typename TPrefs>
TImportOptionsDialog<TPrefs>::TImportOptionsDialog(const TDirectory& folder, const TString& fileName,
                                                   TDefaults defaults, THandlerSetter setter, TFileKind kind,
                                                   const TLoadOptions& load)
    : TImportDialog(folder, fileName),
      mDefaults(defaults),
      mSetter(setter),
      mKind(kind),
      mLoad(load),
      mpOptions(new TPrefs()) {
  // Without stored defaults the document's own stand.
  if (const TVelmoraSongViewsPrefs* prefs = TVelmoraSongViewsPrefs::Instance(); prefs && (prefs->*mDefaults)) {
    // Copies the contents instead of sharing the stored object, so that edits reach the defaults
    // only through StoreAsDefaults.
    mpOptions->Assign(*(prefs->*mDefaults));
  }
}

template <typename TPrefs>
void TImportOptionsDialog<TPrefs>::StoreAsDefaults() {
  // Without preferences, or with this entry unset, nothing is stored and the load still goes on.
  if (TVelmoraSongViewsPrefs* prefs = TVelmoraSongViewsPrefs::Instance(); prefs && (prefs->*mDefaults)) {
    (prefs->*mDefaults)->Assign(*mpOptions);
  }
}

template <typename TPrefs>
void TImportOptionsDialog<TPrefs>::LoadWithOptions() {
  // Relies on Load having checked that the handler exists.
  TFileHandler& handler = *TFileHandler::Instance();
  (handler.*mSetter)(*mpOptions);
  // Must follow the setter, because the load mode the dialogs pass makes the handler use the
  // options it holds.
  handler.Load(Folder(), FileName(), mKind, mLoad);
}

// The template's members are defined in this source file, so other translation units link against
// these instantiations.
template class TImportOptionsDialog<TWavImportPrefs>;
template class TImportOptionsDialog<TRawSampleImportPrefs>;
template class TImportOptionsDialog<TDeviceChainImportPrefs>;
template class TImportOptionsDialog<TMidiImportPrefs>;

// The samples load in a thread of their own; the options are the handler's
// now.
TWavImportDialog::TWavImportDialog(const TDirectory& folder, const TString& fileName)
    : TImportOptionsDialog(folder, fileName, &TVelmoraSongViewsPrefs::mpWavImportPrefs,
                           &TFileHandler::SetWavImportPrefs, kFileKindSample,
                           {.mMode = kLoadWithHandlerOptions, .mAsync = true, .mTrackChain = true}) {}

TString TWavImportDialog::Caption() const { return TString(u"Audio file Import Options"); }

TRawImportDialog::TRawImportDialog(const TDirectory& folder, const TString& fileName)
    : TImportOptionsDialog(folder, fileName, &TVelmoraSongViewsPrefs::mpRawImportPrefs,
                           &TFileHandler::SetRawSampleImportPrefs, kFileKindSample,
                           {.mMode = kLoadWithHandlerOptions, .mAsync = true, .mTrackChain = true}) {}

TString TRawImportDialog::Caption() const { return TString(u"Raw Audio file Import Options"); }

// Unlike the other three dialogs, this one loads synchronously and takes the track chain choice
// from its caller.
TDeviceChainImportDialog::TDeviceChainImportDialog(const TDirectory& folder, const TString& fileName, bool trackChain)
    : TImportOptionsDialog(folder, fileName, &TVelmoraSongViewsPrefs::mpDeviceChainImportPrefs,
                           &TFileHandler::SetDeviceChainImportPrefs, kFileKindDeviceChain,
                           {.mMode = kLoadWithHandlerOptions, .mAsync = false, .mTrackChain = trackChain}) {}

TString TDeviceChainImportDialog::Caption() const { return TString(u"Device Chain Import Options"); }

TMidiImportDialog::TMidiImportDialog(const TDirectory& folder, const TString& fileName)
    : TImportOptionsDialog(folder, fileName, &TVelmoraSongViewsPrefs::mpMidiImportPrefs,
                           &TFileHandler::SetMidiImportPrefs, kFileKindSong,
                           {.mMode = kLoadWithHandlerOptions, .mAsync = true, .mTrackChain = true}) {}

TString TMidiImportDialog::Caption() const { return TString(u"MIDI file Import Options"); }

// ---- presenting them

void InstallImportDialogPresenter(TImportDialogPresenter presenter) { sImportDialogPresenter.Set(presenter); }

TImportDialogPresenter InstalledImportDialogPresenter() { return sImportDialogPresenter.Get(); }

void PresentImportDialog(const TPtr<TImportDialog>& dialog) {
  // Read once into a local, so that the hook tested is also the hook called.
  if (const TImportDialogPresenter presenter = sImportDialogPresenter.Get()) {
    presenter(dialog);
    return;
  }
  dialog->Cancel();
}

}  // namespace velmora
