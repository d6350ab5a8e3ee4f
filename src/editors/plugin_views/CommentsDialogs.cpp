/*
 * Opens two modeless windows on texts kept in the song: one for the selected instrument, one for
 * the song itself. InstallCommentDialogs hands the file handler three hooks that open or close
 * them. Each dialog holds one view, whose fields are bound to values of the model, so what is
 * typed travels through those values and not through the dialog. The instrument dialog also
 * observes the song's selection and swaps its view when that changes; it has to detach from the
 * song before it goes.
 */
#include "editors/plugin_views/CommentsDialogs.h"

#include "files/CommentDialogHooks.h"
#include "foundation/files/Directory.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/threads/ThreadRole.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/skins/pages/ConfigsPageFactories.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/SizePolicy.h"
#include "gui/views/TextField.h"
#include "gui/views/TextView.h"
#include "gui/widgets/MultilineTextField.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/GlobalSongData.h"
#include "model/song/SongInstrument.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

constexpr int32_t kCommentsCaptionButtons = 1;
constexpr int32_t kCommentsFieldMinWidth = 200;
constexpr int32_t kCommentsFieldHeight = 18;

TPtr<TLengthPolicy> CommentsGrowingLength(int32_t minimum) {
  return TPtr<TLengthPolicy>(new TDynamicLength(minimum, -1));
}

TPtr<TLengthPolicy> CommentsFixedLength(int32_t length) {
  return TPtr<TLengthPolicy>(new TFixedLength(length));
}

// Takes the text fields, labels and switches of one view in order, top to bottom.
TPtr<TDynamicColumnLayoutView> NewCommentsColumn() {
  const TPtr<TDynamicColumnLayoutView> column(new TDynamicColumnLayoutView());
  column->SetMargin(4);
  column->SetSpacing(2);
  return column;
}

TPtr<TTextField> NewCommentsLineField(TValue<TString>& value) {
  const TPtr<TTextField> field(new TTextField(value, kBackgroundFramedBackPanel));
  field->SetSize(kCommentsFieldMinWidth, kCommentsFieldHeight);
  field->SetLengths(CommentsGrowingLength(kCommentsFieldMinWidth),
                    CommentsFixedLength(kCommentsFieldHeight));
  return field;
}

// The height is fixed and only the width grows, so a larger window gives longer lines, not more of
// them.
TPtr<TMultilineTextField> NewCommentsTextField(TParagraphStrings& lines, int32_t minWidth,
                                               int32_t height) {
  const TPtr<TMultilineTextField> field(new TMultilineTextField(lines));
  field->SetFont(int32_t(TFontRole::kMonospaced));
  field->SetReadOnly(false);
  field->SetVerticalScrollBarAutoHide(false);
  field->SetSize(minWidth, height);
  field->SetLengths(CommentsGrowingLength(minWidth), CommentsFixedLength(height));
  return field;
}

TPtr<TView> NewCommentsLabel(const char16_t* text) {
  const TPtr<TTextView> label(new TTextView(ExpandProductMacros(TString(text))));
  label->SetLengths(CommentsGrowingLength(label->Width()), CommentsFixedLength(label->Height()));
  return label;
}

TPtr<TView> NewCommentsSpacer(int32_t length) {
  return FixedSized(TPtr<TView>(new TView()), length, length);
}

// Both lengths are fixed at the pair's own size, so a wider window leaves the switch and its
// caption together.
TPtr<TView> NewShowAfterLoadingSwitch(TValue<bool>& value) {
  const TPtr<TView> pair =
      NewCaptionedSwitch(value, TString(u"Show comments after loading"), TString());
  pair->SetLengths(CommentsFixedLength(pair->Width()), CommentsFixedLength(pair->Height()));
  return pair;
}

// The column at its minimum size, and the view as large.
void FitCommentsColumn(TView& view, const TPtr<TDynamicColumnLayoutView>& column) {
  // The caller must have added its children by now, as the minimum size is read once. OnResized
  // uses mpLayout unchecked, so the layout also has to exist before the view is sized.
  const TSurfaceSize size = column->MinimumSize();
  column->SetSize(size.mWidth, size.mHeight);
  view.AddChild(TPtr<TView>(column.Get()));
  view.SetSize(size.mWidth, size.mHeight);
}

void ShowInstrumentCommentsHook(TVelmoraSong* song) {
  if (DefaultDialogParent()) TInstrumentCommentsDialog::Show(song);
}

void ShowSongCommentsHook(TVelmoraSong* song) {
  // A visible dialog is left as it stands, even when it was opened for another song; unlike the
  // instrument one it is not brought to the front.
  TSongCommentsDialog* open = TSongCommentsDialog::Instance();
  if (open && open->IsVisible()) return;
  if (DefaultDialogParent()) new TSongCommentsDialog(song);
}

// Newer ones give the slot back to older ones: destroys until none is left
// or one outlives its window.
template <typename TDialogType>
void DestroyCommentDialogs() {
  // With an older dialog A and a newer B, the first pass destroys B, A becomes the instance again,
  // and the second pass destroys A.
  while (TDialogType* dialog = TDialogType::Instance()) {
    {
      // Holds the dialog while Destroy runs, which may drop the last other reference. The inner
      // block ends this hold before Instance is asked again; otherwise the dialog would still be
      // the instance and the loop would stop early.
      const TPtr<TWindow> keep(dialog);
      dialog->Destroy();
    }
    if (TDialogType::Instance() == dialog) break;
  }
}

void CloseCommentDialogsHook() {
  DestroyCommentDialogs<TInstrumentCommentsDialog>();
  DestroyCommentDialogs<TSongCommentsDialog>();
}

}  // namespace

void InstallCommentDialogs(bool install) {
  // Without install the hooks go in as default constructed, which takes these dialogs out again.
  TCommentDialogHooks hooks;
  if (install) {
    hooks.mpShowInstrumentComments = &ShowInstrumentCommentsHook;
    hooks.mpShowSongComments = &ShowSongCommentsHook;
    hooks.mpCloseCommentDialogs = &CloseCommentDialogsHook;
  }
  InstallCommentDialogHooks(hooks);
}

// ---- TInstrumentCommentsDialogView

TInstrumentCommentsDialogView::TInstrumentCommentsDialogView(TSongInstrument* instrument)
    : mpInstrument(instrument), mpLayout(NewCommentsColumn()) {
  using V = TInstrumentCommentsDialogView;
  mpLayout->AddChild(NewCommentsLabel(u"Name"));
  // The name goes through a getter and a setter because the text shown and the text written are
  // different properties of the instrument.
  mpNameField = NewCommentsLineField(
      *new TLinkedViewValue<TString>(this, TLinkedGetter<TString>(this, &V::LinkedName),
                                     TLinkedSetter<TString>(this, &V::SetLinkedName)));
  mpLayout->AddChild(mpNameField);
  mpLayout->AddChild(NewCommentsSpacer(4));
  mpLayout->AddChild(NewCommentsLabel(u"Comments"));
  // Another kind of instrument, or null, gets the name row only. mpCommentsField and
  // mpShowAfterLoading then stay null, so CommentsField() and ShowAfterLoadingSwitch() may be
  // called only for a TVelmoraInstrument.
  TVelmoraInstrument* velmora = dynamic_cast<TVelmoraInstrument*>(instrument);
  if (velmora) {
    TInstrumentGlobalProperties& properties = velmora->GlobalProperties();
    mpCommentsField = NewCommentsTextField(properties.Comments(), kCommentsFieldMinWidth, 280);
    mpLayout->AddChild(mpCommentsField);
    mpLayout->AddChild(NewCommentsSpacer(2));
    mpShowAfterLoading = NewShowAfterLoadingSwitch(properties.ShowCommentsAfterLoading());
    mpLayout->AddChild(mpShowAfterLoading);
  }
  FitCommentsColumn(*this, mpLayout);
}

TInstrumentCommentsDialogView::~TInstrumentCommentsDialogView() = default;

// A selected preset file "Deep" with one of the instrument's known extensions shows as "Deep". If
// the path yields no name, the selected preset's name is taken; an instrument that is gone gives
// an empty text.
TString TInstrumentCommentsDialogView::LinkedName() const {
  const TSongInstrument* instrument = mpInstrument.Get();
  if (!instrument) return TString();
  const TString path = instrument->SelectedPresetPath();
  const TString name =
      ExtractFileNameWithoutKnownExtension(path, instrument->PresetFileWildcards());
  return name.IsEmpty() ? instrument->SelectedPresetName() : name;
}

void TInstrumentCommentsDialogView::SetLinkedName(const TString& name) {
  TSongInstrument* instrument = mpInstrument.Get();
  if (!instrument) return;
  // Runs while Name() still holds the old text, so the typed name is passed along explicitly.
  instrument->NotifyIfPresetMatches(name, instrument->SelectedPresetLibrary());
  instrument->Name() = name;
}

void TInstrumentCommentsDialogView::OnResized() { mpLayout->SetSize(Width(), Height()); }

// ---- TSongCommentsDialogView

TSongCommentsDialogView::TSongCommentsDialogView(TVelmoraSong* song)
    : mpLayout(NewCommentsColumn()) {
  // The song and its global data must exist: both are dereferenced here, and the fields are bound
  // straight to that data.
  TGlobalSongData& data = *song->GlobalSongData();
  const TPtr<TDynamicRowLayoutView> row(new TDynamicRowLayoutView());
  row->SetSpacing(2);
  mpNameField = NewCommentsLineField(data.SongName());
  row->AddChild(mpNameField);
  row->AddChild(NewCommentsLabel(u"by"));
  mpArtistField = NewCommentsLineField(data.Artist());
  row->AddChild(mpArtistField);
  FitToContent(*row);
  mpLayout->AddChild(row);
  // With a minimum width of 0 the comments ask for no width themselves; the row above, with two
  // fields of at least 200 and the "by" between them, sets it.
  mpCommentsField = NewCommentsTextField(data.SongComments(), 0, 200);
  mpLayout->AddChild(mpCommentsField);
  mpShowAfterLoading = NewShowAfterLoadingSwitch(data.ShowSongCommentsAfterLoading());
  mpLayout->AddChild(mpShowAfterLoading);
  FitCommentsColumn(*this, mpLayout);
}

TSongCommentsDialogView::~TSongCommentsDialogView() = default;

void TSongCommentsDialogView::OnResized() { mpLayout->SetSize(Width(), Height()); }

// ---- TInstrumentCommentsDialog

class TInstrumentCommentsDialog::TSelectionFollower : public TObserver {
 public:
  // The plain pointer back is enough: the dialog owns the follower and takes it off the song in
  // OnDestroy or, at the latest, in its destructor. An owning pointer would make a cycle.
  explicit TSelectionFollower(TInstrumentCommentsDialog* dialog)
      : TObserver(kThreadRoleGui), mpDialog(dialog) {}
  void Changed(TObservable* /*sender*/, TNotificationKind kind) {
    mpDialog->OnSelectedInstrumentChanged(kind);
  }

 private:
  TInstrumentCommentsDialog* mpDialog;
};

TInstrumentCommentsDialog::TInstrumentCommentsDialog(TVelmoraSong* song)
    : TDialog(nullptr, kModelessDialogKind, kCommentsCaptionButtons, true),
      mpFollower(new TSelectionFollower(this)),
      mpSong(song) {
  SetButtonHandlers(THandler(), 0, [this] { Destroy(); }, 0);
  // The view comes first because the frame is set up around its size.
  mpView = new TInstrumentCommentsDialogView(song->SelectedInstrument());
  ContentView()->AddChild(TPtr<TView>(mpView.Get()));
  const TSurfaceSize client =
      SetupFrame(ExpandProductMacros(TString(u"Instrument Info")), mpView->Size());
  SetupWindow(client, false);
  song->SelectedInstrumentBang().AddObserver(mpFollower.Get(), &TSelectionFollower::Changed);
}

TInstrumentCommentsDialog::~TInstrumentCommentsDialog() { DetachFromSong(); }

void TInstrumentCommentsDialog::Show(TVelmoraSong* song) {
  // An open dialog keeps the song it was made for; the argument counts only for a new one. The
  // base's Show is named in full because the static Show of this class hides it.
  TInstrumentCommentsDialog* open = Instance();
  if (open && open->IsVisible()) {
    open->TWindow::Show(false, true);
    return;
  }
  // Its parent holds a modeless dialog: without one it would be freed at
  // once while the window system still pointed at it.
  if (!DefaultDialogParent()) return;
  new TInstrumentCommentsDialog(song);
}

// Detaching comes before the view is dropped, so no later change of selection tries to build a new
// one in a closed window.
void TInstrumentCommentsDialog::OnDestroy() {
  TDialog::OnDestroy();
  DetachFromSong();
  if (mpView) ContentView()->RemoveChild(mpView.Get());
  mpView.Reset();
}

void TInstrumentCommentsDialog::DetachFromSong() {
  if (TVelmoraSong* song = mpSong.Get()) {
    song->SelectedInstrumentBang().RemoveObserver(mpFollower.Get(), &TSelectionFollower::Changed);
  }
  // Clearing the pointer makes a second call do nothing, which matters as both OnDestroy and the
  // destructor come here.
  mpSong = nullptr;
}

void TInstrumentCommentsDialog::OnSelectedInstrumentChanged(TNotificationKind kind) {
  TVelmoraSong* song = mpSong.Get();
  // Before the change the song would still report the old instrument, so only the news after it
  // counts.
  if (kind != kNotifyAfterChange || !song || !mpView) return;
  // The user's size stays: the new view takes the old one's.
  const TSurfaceSize size = mpView->Size();
  ContentView()->RemoveChild(mpView.Get());
  // A view is tied to one instrument from its constructor on, so it is replaced and not updated.
  // The old one had to leave the content view first, while mpView still pointed at it.
  mpView = new TInstrumentCommentsDialogView(song->SelectedInstrument());
  mpView->SetSize(size.mWidth, size.mHeight);
  ContentView()->AddChild(TPtr<TView>(mpView.Get()));
}

// ---- TSongCommentsDialog

TSongCommentsDialog::TSongCommentsDialog(TVelmoraSong* song)
    : TDialog(nullptr, kModelessDialogKind, kCommentsCaptionButtons, true) {
  SetButtonHandlers(THandler(), 0, [this] { Destroy(); }, 0);
  mpView = new TSongCommentsDialogView(song);
  ContentView()->AddChild(TPtr<TView>(mpView.Get()));
  const TSurfaceSize client =
      SetupFrame(ExpandProductMacros(TString(u"Song Comments")), mpView->Size());
  SetupWindow(client, false);
}

TSongCommentsDialog::~TSongCommentsDialog() = default;

// Nothing to detach here: this dialog observes nothing and shows the same song until it closes.
void TSongCommentsDialog::OnDestroy() {
  TDialog::OnDestroy();
  if (mpView) ContentView()->RemoveChild(mpView.Get());
  mpView.Reset();
}

}  // namespace velmora
