/*
 * Builds and runs the strip over a phrase grid: the phrase's name, buttons that change the column
 * counts, and a header and a mute button for each column shown. The strip watches the selected
 * phrase, its column settings and the pattern font and spacing preferences; a change there leads
 * to a new size and a new layout. The child views are made once, for the largest column counts,
 * and layout then shows, hides and moves them. Clicks act on the phrase or the editor, which are
 * looked up at that moment through weak pointers, so a missing one turns the action into nothing.
 */
#include "editors/phrase/InstrumentPhraseEditorHeaderView.h"

#include <algorithm>

#include "editors/phrase/InstrumentPhraseEditorView.h"
#include "editors/phrase/PatternEditorPrefs.h"
#include "editors/phrase/PhraseEditorKeyBindings.h"
#include "foundation/product/ProductMacros.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/BitmapView.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/TextField.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// The cursor shown over a column header.
constexpr int32_t kCanDragCursor = 2;
// These offsets stack the rows inside the strip's height of 58: the name field from 2 to 20, the
// count buttons from 20 to 30, the column headers from 31 to 43 and the mute buttons from 46 down.
// Changing one means checking its neighbours.
constexpr int kHeaderTop = 31;
constexpr int kHeaderHeight = 12;
constexpr int kButtonTop = 20;
constexpr int kMuteTop = 46;

TString ProductText(const char16_t* text) { return ExpandProductMacros(TString(text)); }

// Takes the body shade from the skin, or the theme's body background while there is no skin
// instance, so drawing needs no check of its own.
TColor HeaderShadeColor() {
  const TSkin* skin = TSkin::Instance();
  return skin ? skin->BodyShadeColor() : MainThemeColor(TSkinColors::kBodyBack);
}

// The mute buttons' icons, play and off, each with a copy for the hover.
struct TMuteBitmaps {
  TPtr<TRecolorableBitmap> mPlay;
  TPtr<TRecolorableBitmap> mPlayHover;
  TPtr<TRecolorableBitmap> mOff;
  TPtr<TRecolorableBitmap> mOffHover;
};

// The braces fill TMuteBitmaps by position, so the order here must stay that of its fields.
TMuteBitmaps LoadMuteBitmaps() {
  const TString play(u"Icons/Transport_NoteColumnPlay.bmp");
  const TString off(u"Icons/Transport_NoteColumnOff.bmp");
  return {LoadKeyedSkinIcon(play), LoadKeyedSkinIcon(play), LoadKeyedSkinIcon(off),
          LoadKeyedSkinIcon(off)};
}

// The holder is a local static, made on the first call and shared by the mute buttons, which count
// themselves in and out with AddUser and RemoveUser.
TSharedSkinBitmaps<TMuteBitmaps>& MuteBitmaps() {
  static TSharedSkinBitmaps<TMuteBitmaps> bitmaps(&LoadMuteBitmaps);
  return bitmaps;
}

}  // namespace

// ---- the drag content

const char16_t* const TInstrumentPhraseColumnDragContent::kType = u"InstrumentPhraseColumn";

// The phrase goes into a weak pointer, so Phrase() can return null if the phrase dies during the
// drag; whoever takes the drop has to check it.
TInstrumentPhraseColumnDragContent::TInstrumentPhraseColumnDragContent(
    TInstrumentPhraseEditorView* editor, TInstrumentPhrase* phrase, int index, bool isNoteColumn)
    : TDragContent(editor, TString(kType), TDragImages()),
      mPhrase(phrase),
      mIsNoteColumn(isNoteColumn),
      mColumnIndex(index) {}

// ---- a column header

TInstrumentPhraseColumnHeaderView::TInstrumentPhraseColumnHeaderView(
    TInstrumentPhraseEditorView* editor, TKind kind, int index)
    : mKind(kind), mColumnIndex(index), mEditor(editor) {
  SetCursor(kCanDragCursor);
  SetToolTip(ProductText(kind == kNoteColumn
                             ? u"Drag to rearrange. Double-click to give column a custom name."
                             : u"Drag to rearrange."));
  if (kind == kNoteColumn) {
    // A rename redraws the header; polled each frame, the name is shared,
    // not copied.
    auto* text = new TConstLinkedViewValue<TString>(
        this, TLinkedGetter<TString>(this, &TInstrumentPhraseColumnHeaderView::ColumnName));
    // Effect headers need no such value, as their text is the constant "FX".
    text->AddObserver(this, &TInstrumentPhraseColumnHeaderView::OnTextChanged);
  }
}

TInstrumentPhraseColumnHeaderView::~TInstrumentPhraseColumnHeaderView() = default;

// Asks the editor afresh each time, so a header follows a change of phrase without being told; the
// result is null once the editor is gone or while it has no phrase.
TInstrumentPhrase* TInstrumentPhraseColumnHeaderView::Phrase() const {
  const TInstrumentPhraseEditorView* editor = mEditor.Get();
  return editor ? editor->Phrase() : nullptr;
}

// An effect column and a missing phrase both give an empty string, which the linked value can poll
// at any time.
TString TInstrumentPhraseColumnHeaderView::ColumnName() const {
  TInstrumentPhrase* phrase = Phrase();
  return phrase && mKind == kNoteColumn ? phrase->NoteColumnName(mColumnIndex).Value() : TString();
}

TString TInstrumentPhraseColumnHeaderView::Text() const {
  if (mKind == kEffectColumn) return TString(u"FX");
  const TString name = ColumnName();
  return name.IsEmpty() ? TString(u"Note") : name;
}

void TInstrumentPhraseColumnHeaderView::OnTextChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) Invalidate();
}

// Does nothing unless a drag is marked, so it can be called on headers that were not dragged and
// costs no redraw there.
void TInstrumentPhraseColumnHeaderView::EndDrag() {
  if (!mDragging) return;
  mDragging = false;
  Invalidate();
}

void TInstrumentPhraseColumnHeaderView::OnCaptureEnded(int32_t, int32_t, int32_t) { EndDrag(); }

void TInstrumentPhraseColumnHeaderView::OnCaptureStarted(int32_t, int32_t, int32_t) { EndDrag(); }

// A press is taken but changes nothing yet. The cursor moves in OnMouseUp, when it is known that
// the press did not turn into a drag.
bool TInstrumentPhraseColumnHeaderView::OnMouseDown(int32_t, int32_t, int32_t) { return true; }

bool TInstrumentPhraseColumnHeaderView::OnMouseUp(int32_t, int32_t, int32_t flags) {
  // The release counts as a click only if the header is enabled, still holds the capture, was not
  // dragged and this is not the repeat click of a double click. Otherwise it is swallowed without
  // moving the cursor, for example after OnMouseDrag has given the capture away.
  if (!IsEnabled() || !HoldsMouseCapture(this) || mDragging || IsRepeatedClick(flags)) {
    return true;
  }
  if (TInstrumentPhrase* phrase = Phrase()) {
    if (mKind == kNoteColumn) {
      phrase->SetCursorInNoteColumn(mColumnIndex, 0);
    } else {
      phrase->SetCursorInEffectColumn(mColumnIndex, 0);
    }
  }
  return true;
}

// A disabled header leaves the event unhandled. An enabled one takes it even on an effect column,
// where there is nothing to rename.
bool TInstrumentPhraseColumnHeaderView::OnMouseDoubleClick(int32_t, int32_t, int32_t) {
  if (!IsEnabled()) return false;
  if (mKind == kNoteColumn && Phrase()) BeginRename();
  return true;
}

bool TInstrumentPhraseColumnHeaderView::OnMouseDrag(int32_t x, int32_t y, int32_t) {
  TInstrumentPhrase* phrase = Phrase();
  TInstrumentPhraseEditorView* editor = mEditor.Get();
  if (!phrase || !editor) return false;
  // Below the threshold the move is taken but starts nothing, so a slightly shaky click still ends
  // as a click in OnMouseUp.
  if (!DragThresholdPassed(x, y)) return true;
  const TPtr<TDragContent> content(new TInstrumentPhraseColumnDragContent(
      editor, phrase, mColumnIndex, mKind == kNoteColumn));
  // Holds a reference to this header for the rest of the method, so the member writes below stay
  // valid even if a handler called on the way drops another reference to it.
  const TPtr<TView> keep(this);
  // The drag runs without the capture, as every drag of the toolkit; the
  // editor clears the flag when the drag ends.
  ReleaseMouseCapture(x, y, 0);
  // Set after the capture is released, because OnCaptureEnded calls EndDrag, which would clear a
  // flag set earlier and lose the drag outline.
  mDragging = true;
  SetDragContent(content.Get());
  Invalidate();
  return true;
}

// Puts a text field over the whole header, bound straight to the column's name value, which is why
// EndRename has nothing to write back. A field still open from an earlier rename is closed first,
// so there is at most one.
void TInstrumentPhraseColumnHeaderView::BeginRename() {
  EndRename();
  TInstrumentPhrase* phrase = Phrase();
  if (!phrase || mKind != kNoteColumn) return;
  mpRenameField = new TTextField(phrase->NoteColumnName(mColumnIndex), kBackgroundBackPanel);
  mpRenameField->SetEditStateCallback(TTextField::TEditStateCallback(
      this, &TInstrumentPhraseColumnHeaderView::OnRenameStateChanged));
  mpRenameField->SetPosition(0, 0);
  mpRenameField->SetSize(Width(), Height());
  AddChild(mpRenameField);
  // Cleared before editing begins, since OnRenameStateChanged may set it as soon as the field
  // reports that it is being edited.
  mRenameStarted = false;
  mpRenameField->BeginEditing();
}

// Closes the field when editing stops, but not before it has been seen to start. A report of "not
// editing" that comes ahead of the first "editing" would otherwise remove the field before the
// user could type.
void TInstrumentPhraseColumnHeaderView::OnRenameStateChanged() {
  if (!mpRenameField) return;
  if (mpRenameField->IsEditing()) {
    mRenameStarted = true;
  } else if (mRenameStarted) {
    EndRename();
  }
}

void TInstrumentPhraseColumnHeaderView::EndRename() {
  // This can run inside the field's own callback, so a local reference keeps the field alive until
  // the method returns.
  const TPtr<TTextField> field = mpRenameField;
  if (!field) return;
  // The member is emptied and the callback cut before the child is removed. If the removal ends
  // the editing, no report comes back here, and a nested call finds no field and returns.
  mpRenameField.Reset();
  field->SetEditStateCallback(TTextField::TEditStateCallback());
  RemoveChild(field.Get());
  Invalidate();
}

void TInstrumentPhraseColumnHeaderView::Draw(TSurface& surface) {
  // While a rename is open the text field covers the header, so there is nothing to paint beneath
  // it.
  if (mpRenameField || !HasSize()) return;
  const TColor back = MainThemeColor(TSkinColors::kMainBack);
  const TColor shade = HeaderShadeColor();
  const int k = mKind == kEffectColumn ? kEffectShade : kNoteShade;
  const TRect rect = AbsoluteRect();
  // The face is drawn one pixel smaller on each side, leaving the edge to the rounded outline. Its
  // colour mixes body shade into the main background, with 25 of 256 parts for a note column and
  // 89 for an effect column.
  surface.FillRect(ShrunkRect(rect, 1), BlendColors(shade, back, k), 1.0f);
  // A dragged header is outlined in a darkened selection colour, so a change of mDragging must be
  // followed by a redraw, as OnMouseDrag and EndDrag do.
  const TColor outline = mDragging
                             ? ScaleColor(MainThemeColor(TSkinColors::kSelectionBack), 0.85f)
                             : BlendColors(shade, back, 128);
  surface.DrawRoundedRect(rect, outline, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
  DrawSkinText(surface, VisibleRect(), Text(), 0, MainThemeColor(TSkinColors::kMainFont),
               TFontRole::kStandard);
}

// ---- a mute button

TInstrumentPhraseNoteColumnMuteStateView::TInstrumentPhraseNoteColumnMuteStateView(
    TInstrumentPhraseEditorHeaderView* header, int index)
    : mColumnIndex(index), mHeader(header) {
  // Counted in before the bitmaps are fetched; the destructor gives the count back.
  MuteBitmaps().AddUser();
  const TMuteBitmaps& bitmaps = MuteBitmaps().Bitmaps();
  auto* state = new TConstLinkedViewValue<int>(
      this, TLinkedGetter<int>(this, &TInstrumentPhraseNoteColumnMuteStateView::StateValue));
  // The linked state is the index into these lists: 0 shows the play icon and 1 the off icon. The
  // hover list has to keep the same order.
  TRecolorableMultiBitmapView::TBitmaps shown;
  shown.Append(bitmaps.mPlay);
  shown.Append(bitmaps.mOff);
  TRecolorableMultiBitmapView::TBitmaps hovered;
  hovered.Append(bitmaps.mPlayHover);
  hovered.Append(bitmaps.mOffHover);
  mpButton = new TRecolorableMultiBitmapView(state, shown);
  mpButton->SetHoverBitmaps(hovered);
  mpButton->SetColorKey(true, TColor(0, 0, 0));
  // The editor's own operations, with this column for the cursor's.
  mpButton->SetClickHandler([this] {
    if (TInstrumentPhraseEditorView* editor = Editor()) editor->ToggleNoteColumnMute(mColumnIndex);
  });
  mpButton->SetRightClickHandler([this] {
    if (TInstrumentPhraseEditorView* editor = Editor()) editor->ToggleNoteColumnSolo(mColumnIndex);
  });
  mpButton->SetKeyBindingHandler(
      PhraseEditorKeyHandler(TString(u"Columns"), TString(u"Mute/Unmute Selected Column")));
  mpButton->SetToolTip(
      ProductText(u"Left-click to mute note column, right-click to mute all others."));
  AddChild(mpButton);
  // The view takes the button's size, and the strip's Layout uses that width to decide whether the
  // button fits in view.
  SetSize(mpButton->Width(), mpButton->Height());
  // Has to come after the button is made, because OnSkinChanged uses mpButton without a check.
  OnSkinChanged();
}

TInstrumentPhraseNoteColumnMuteStateView::~TInstrumentPhraseNoteColumnMuteStateView() {
  // The button goes before the user count is given back, so this view no longer shows the shared
  // bitmaps when it stops counting as their user.
  RemoveChild(mpButton.Get());
  mpButton = nullptr;
  MuteBitmaps().RemoveUser();
}

TInstrumentPhraseEditorView* TInstrumentPhraseNoteColumnMuteStateView::Editor() const {
  const TInstrumentPhraseEditorHeaderView* header = mHeader.Get();
  return header ? header->Editor() : nullptr;
}

TInstrumentPhrase* TInstrumentPhraseNoteColumnMuteStateView::Phrase() const {
  const TInstrumentPhraseEditorView* editor = Editor();
  return editor ? editor->Phrase() : nullptr;
}

// Folds any state other than 0 into 1, because the button has just two bitmaps to choose from.
int TInstrumentPhraseNoteColumnMuteStateView::StateValue() const {
  const TInstrumentPhrase* phrase = Phrase();
  return phrase && phrase->NoteColumnStateValue(mColumnIndex) != 0 ? 1 : 0;
}

void TInstrumentPhraseNoteColumnMuteStateView::OnSkinChanged() {
  mpButton->SetRecolorColors(MainThemeColor(TSkinColors::kMainFont),
                             MainThemeColor(TSkinColors::kMainBack));
}

// ---- the strip

TInstrumentPhraseEditorHeaderView::TInstrumentPhraseEditorHeaderView(
    TInstrumentPhraseEditorView* editor, TVelmoraSong* song)
    : mEditor(editor), mpSong(song) {
  using V = TInstrumentPhraseEditorHeaderView;
  // The field reads and writes through PhraseName and SetPhraseName, so it follows the editor's
  // current phrase and need not be rebuilt when another one is selected.
  mpNameField = new TTextField(
      *new TLinkedViewValue<TString>(this, TLinkedGetter<TString>(this, &V::PhraseName),
                                     TLinkedSetter<TString>(this, &V::SetPhraseName)),
      kBackgroundFramedBackPanel);
  mpNameField->SetTextAlignment(2);
  AddChild(mpNameField);

  const TPtr<TRecolorableBitmap> minus = LoadKeyedSkinIcon(TString(u"Icons/MinusSmall.bmp"));
  const TPtr<TRecolorableBitmap> minusHover = LoadKeyedSkinIcon(TString(u"Icons/MinusSmall.bmp"));
  const TPtr<TRecolorableBitmap> plus = LoadKeyedSkinIcon(TString(u"Icons/PlusSmall.bmp"));
  const TPtr<TRecolorableBitmap> plusHover = LoadKeyedSkinIcon(TString(u"Icons/PlusSmall.bmp"));
  // One row per button; mpButton points at the member that receives the finished view.
  struct TButtonPlan {
    TPtr<TRecolorableBitmapView>* mpButton;
    bool mAppend;
    bool mNoteColumns;
    int mWidth;
    const char16_t* mpToolTip;
  };
  const TButtonPlan buttons[] = {
      {&mpAppendNoteButton, true, true, 10, u"Append a note column."},
      {&mpDeleteNoteButton, false, true, 10, u"Delete the last note column."},
      {&mpAppendEffectButton, true, false, 8, u"Append an effect column."},
      {&mpDeleteEffectButton, false, false, 8, u"Delete the last effect column."},
  };
  for (const TButtonPlan& plan : buttons) {
    TPtr<TRecolorableBitmapView> button(new TRecolorableBitmapView(plan.mAppend ? plus : minus));
    button->SetHoverBitmap(plan.mAppend ? plusHover : minusHover);
    button->SetSize(plan.mWidth, 10);
    button->SetToolTip(ProductText(plan.mpToolTip));
    // Copied into locals so that the click handler captures values. The plan table lives only as
    // long as the constructor, and a captured reference to it would dangle.
    const bool noteColumns = plan.mNoteColumns;
    const int delta = plan.mAppend ? 1 : -1;
    button->SetClickHandler([this, noteColumns, delta] { ChangeColumnCount(noteColumns, delta); });
    AddChild(button);
    *plan.mpButton = button;
  }
  // The views for all 12 note and 8 effect columns are made up front. Changing a column count
  // later creates nothing; Layout just shows and hides them.
  for (int i = 0; i < kMaxNoteColumns; ++i) {
    mMuteButtons[size_t(i)] = new TInstrumentPhraseNoteColumnMuteStateView(this, i);
    AddChild(mMuteButtons[size_t(i)]);
  }
  for (int i = 0; i < kMaxNoteColumns; ++i) {
    mNoteHeaders[size_t(i)] =
        new TInstrumentPhraseColumnHeaderView(editor, TInstrumentPhraseColumnHeaderView::kNoteColumn, i);
    AddChild(mNoteHeaders[size_t(i)]);
  }
  for (int i = 0; i < kMaxEffectColumns; ++i) {
    mEffectHeaders[size_t(i)] = new TInstrumentPhraseColumnHeaderView(
        editor, TInstrumentPhraseColumnHeaderView::kEffectColumn, i);
    AddChild(mEffectHeaders[size_t(i)]);
  }

  if (TPatternEditorPrefs* prefs = TPatternEditorPrefs::Instance()) {
    prefs->mPatternFont.AddObserver(this, &V::OnLayoutChanged);
    prefs->mPatternHSpacing.AddObserver(this, &V::OnLayoutChanged);
    prefs->mPatternVSpacing.AddObserver(this, &V::OnLayoutChanged);
  }
  // The song is used without a check, so the strip must be built with a valid one.
  mpSong->SelectedPhraseBang().AddObserver(this, &V::OnSelectedPhraseChanged);
  OnSkinChanged();
  // Comes after the children are made, since attaching can run Layout, which uses every one of
  // them.
  AttachToPhrase();
  UpdateSize();
}

TInstrumentPhraseEditorHeaderView::~TInstrumentPhraseEditorHeaderView() {
  DetachFromPhrase();
  // The field observes a linked value this view owns, which dies before
  // the children.
  RemoveChild(mpNameField.Get());
  mpNameField = nullptr;
}

// The phrase the editor shows now. mPhrase is the one this strip observes, and the two can differ
// between a change of selection and the next AttachToPhrase.
TInstrumentPhrase* TInstrumentPhraseEditorHeaderView::Phrase() const {
  const TInstrumentPhraseEditorView* editor = mEditor.Get();
  return editor ? editor->Phrase() : nullptr;
}

TString TInstrumentPhraseEditorHeaderView::PhraseName() const {
  const TInstrumentPhrase* phrase = Phrase();
  return phrase ? phrase->NameValue() : TString();
}

void TInstrumentPhraseEditorHeaderView::SetPhraseName(const TString& name) {
  if (TInstrumentPhrase* phrase = Phrase()) phrase->Name() = name;
}

// Undoes the registrations of AttachToPhrase one for one; an observer added there has to be
// removed here too. If the phrase has already died, the weak pointer is null and there is nothing
// to undo.
void TInstrumentPhraseEditorHeaderView::DetachFromPhrase() {
  TInstrumentPhrase* phrase = mPhrase.Get();
  if (!phrase) return;
  using V = TInstrumentPhraseEditorHeaderView;
  phrase->VisibleEffectColumns().RemoveObserver(this, &V::OnLayoutChanged);
  phrase->VisibleNoteColumns().RemoveObserver(this, &V::OnLayoutChanged);
  phrase->VolumeColumnIsVisibleObservable().RemoveObserver(this, &V::OnLayoutChanged);
  phrase->PanningColumnIsVisibleObservable().RemoveObserver(this, &V::OnLayoutChanged);
  phrase->DelayColumnIsVisibleObservable().RemoveObserver(this, &V::OnLayoutChanged);
  phrase->SampleEffectsColumnIsVisibleObservable().RemoveObserver(this, &V::OnLayoutChanged);
  phrase->InstrumentColumnIsVisibleObservable().RemoveObserver(this, &V::OnLayoutChanged);
  mPhrase = nullptr;
}

void TInstrumentPhraseEditorHeaderView::AttachToPhrase() {
  TInstrumentPhrase* phrase = Phrase();
  // Attaching twice to the same phrase would register each observer twice, so an unchanged phrase
  // ends the call here.
  if (phrase == mPhrase.Get()) return;
  DetachFromPhrase();
  mPhrase = phrase;
  if (phrase) {
    using V = TInstrumentPhraseEditorHeaderView;
    phrase->VisibleEffectColumns().AddObserver(this, &V::OnLayoutChanged);
    phrase->VisibleNoteColumns().AddObserver(this, &V::OnLayoutChanged);
    phrase->VolumeColumnIsVisibleObservable().AddObserver(this, &V::OnLayoutChanged);
    phrase->PanningColumnIsVisibleObservable().AddObserver(this, &V::OnLayoutChanged);
    phrase->DelayColumnIsVisibleObservable().AddObserver(this, &V::OnLayoutChanged);
    phrase->SampleEffectsColumnIsVisibleObservable().AddObserver(this, &V::OnLayoutChanged);
    // The instrument column widens the note columns as the others do.
    phrase->InstrumentColumnIsVisibleObservable().AddObserver(this, &V::OnLayoutChanged);
  }
  // The first note column may have another width in the new phrase, and the visible area depends
  // on it.
  UpdateVisibleArea();
}

// The strip is as wide as the grid's whole content, not just the part in view, and has no width
// without an editor or a phrase.
void TInstrumentPhraseEditorHeaderView::UpdateSize() {
  const TInstrumentPhraseEditorView* editor = mEditor.Get();
  const int width = editor && Phrase() ? editor->ContentView().TotalWidth() : 0;
  SetSize(width, kHeight);
}

void TInstrumentPhraseEditorHeaderView::OnLayoutChanged(TObservable*, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  // The order matters: UpdateVisibleArea reads the new width and Layout reads the new area. Layout
  // is called here as well because UpdateVisibleArea skips it when the area is unchanged, though
  // the columns inside may have moved.
  UpdateSize();
  UpdateVisibleArea();
  Layout();
  Invalidate();
}

void TInstrumentPhraseEditorHeaderView::OnSelectedPhraseChanged(TObservable*,
                                                                TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  AttachToPhrase();
  UpdateSize();
  Layout();
  Invalidate();
}

void TInstrumentPhraseEditorHeaderView::OnVisibleRectChanged() { UpdateVisibleArea(); }

void TInstrumentPhraseEditorHeaderView::UpdateVisibleArea() {
  const TInstrumentPhraseEditorView* editor = mEditor.Get();
  if (!editor || !Phrase()) return;
  const TRect visible = VisibleRect();
  const TPoint origin = AbsoluteOrigin();
  // Turns the visible rectangle into the strip's own coordinates: with the strip's origin at -200
  // and the visible part starting at 0, vx is 200.
  const int vx = visible.mX - origin.mX;
  const int vy = visible.mY - origin.mY;
  const int vw = visible.mWidth;
  const int vh = visible.mHeight;
  // At least the first note column stays laid out, even when less of the
  // strip shows.
  const int first = editor->ContentView().ColumnSpanWidth(0, 1);
  // With a first column of 80, a strip of 400 and 50 pixels in view, the area is widened to 80.
  // The strip's own width is the upper limit of that widening.
  const int widened = std::max(vw, std::min(first, Width()));
  // If the previous area began right of the strip's start, the widening goes to the left and the
  // right edge stays put: vx 350 and vw 50 give 320 to 400. Otherwise it grows to the right from
  // vx.
  const int x = mVisibleArea.mX > 0 ? vx + vw - widened : vx;
  const TRect area{x, vy, widened, vh};
  if (area == mVisibleArea) return;
  mVisibleArea = area;
  if (HasSize()) Layout();
}

// With the visible area from 0 to 100, a button 10 wide is shown at 90 but hidden at 91. A button
// that is not placed keeps its old position.
void TInstrumentPhraseEditorHeaderView::PlaceButton(TView& button, int x, bool placed) {
  if (!placed) {
    button.SetVisible(false);
    return;
  }
  button.SetPosition(x, kButtonTop);
  const int left = mVisibleArea.mX;
  const int right = mVisibleArea.mX + mVisibleArea.mWidth;
  button.SetVisible(x >= left && x + button.Width() <= right);
}

void TInstrumentPhraseEditorHeaderView::Layout() {
  const TInstrumentPhraseEditorView* editor = mEditor.Get();
  TInstrumentPhrase* phrase = Phrase();
  if (!editor || !phrase || mVisibleArea.mWidth == 0 || mVisibleArea.mHeight == 0) return;
  const TInstrumentPhraseEditorContentView& content = editor->ContentView();
  const int vx = mVisibleArea.mX;
  const int vw = mVisibleArea.mWidth;
  // The counts are held within the sizes of the view arrays, with at least one note column.
  const int n = std::clamp(phrase->NumberOfVisibleNoteColumns(), 1, kMaxNoteColumns);
  const int m = std::clamp(phrase->NumberOfVisibleEffectColumns(), 0, kMaxEffectColumns);
  const int g = content.NoteColumnWidth();
  const int h = content.EffectColumnWidth();

  // The name field is placed from the visible area, so it stays in view while the grid scrolls
  // sideways.
  mpNameField->SetPosition(vx + 2, 2);
  mpNameField->SetSize(vw - 4, 18);

  // The note buttons hold to the left edge of the visible area and the effect buttons to the right
  // edge. For an area from 0 to 200 they sit at 2, 10, 190 and 182. Each is hidden when its count
  // is at the limit.
  PlaceButton(*mpDeleteNoteButton, vx + 2, n > 1);
  PlaceButton(*mpAppendNoteButton, vx + 10, n < kMaxNoteColumns);
  PlaceButton(*mpAppendEffectButton, vx + vw - 10, m < kMaxEffectColumns);
  PlaceButton(*mpDeleteEffectButton, vx + vw - 18, m > 0);

  for (int i = 0; i < kMaxNoteColumns; ++i) {
    TView& mute = *mMuteButtons[size_t(i)];
    if (i < n) {
      // Mute buttons keep to their columns and scroll with them, so one that is partly out of view
      // is hidden.
      const int x = 2 + i * g;
      mute.SetPosition(x, kMuteTop);
      mute.SetVisible(x >= vx && x + mute.Width() <= vx + vw);
    } else {
      mute.SetVisible(false);
    }
  }
  for (int i = 0; i < kMaxNoteColumns; ++i) {
    TView& header = *mNoteHeaders[size_t(i)];
    header.SetVisible(i < n);
    if (i >= n) continue;
    // The widths leave one pixel between headers. With g at 60 the first spans 0 to 57, the second
    // 58 to 117 and the third starts at 118. The last note header gives up three more pixels when
    // no effect column follows.
    int width = i == 0 ? g - 3 : g - 1;
    if (i == n - 1 && m == 0) width -= 3;
    header.SetPosition(i == 0 ? 0 : i * g - 2, kHeaderTop);
    header.SetSize(width, kHeaderHeight);
  }
  for (int j = 0; j < kMaxEffectColumns; ++j) {
    TView& header = *mEffectHeaders[size_t(j)];
    header.SetVisible(j < m);
    if (j >= m) continue;
    // Continues the same one pixel gap: with n 3, g 60, h 40 and m 2, the last note header ends at
    // 177 and the effect headers span 178 to 217 and 218 to 254.
    header.SetPosition(n * g - 2 + j * h, kHeaderTop);
    header.SetSize(j == m - 1 ? h - 4 : h - 1, kHeaderHeight);
  }
}

void TInstrumentPhraseEditorHeaderView::OnResized() { Layout(); }

// Steps the count by delta and ignores a step past the phrase's own limits. Nothing is laid out
// here; that is left to the observers AttachToPhrase puts on the visible column counts.
void TInstrumentPhraseEditorHeaderView::ChangeColumnCount(bool noteColumns, int delta) {
  TInstrumentPhrase* phrase = Phrase();
  if (!phrase) return;
  if (noteColumns) {
    const int count = phrase->NumberOfVisibleNoteColumns() + delta;
    if (count >= phrase->MinVisibleNoteColumns() && count <= phrase->MaxVisibleNoteColumns()) {
      phrase->SetNumberOfVisibleNoteColumns(count);
    }
  } else {
    const int count = phrase->NumberOfVisibleEffectColumns() + delta;
    if (count >= phrase->MinVisibleEffectColumns() && count <= phrase->MaxVisibleEffectColumns()) {
      phrase->SetNumberOfVisibleEffectColumns(count);
    }
  }
}

void TInstrumentPhraseEditorHeaderView::BeginPhraseRename() { mpNameField->BeginEditing(); }

// Asks each header, since EndDrag has no effect on those that were not dragged.
void TInstrumentPhraseEditorHeaderView::EndColumnDrags() {
  for (const auto& header : mNoteHeaders) header->EndDrag();
  for (const auto& header : mEffectHeaders) header->EndDrag();
}

void TInstrumentPhraseEditorHeaderView::Draw(TSurface& surface) {
  if (HasSize()) {
    surface.FillRect(AbsoluteRect(), MainThemeColor(TSkinColors::kMainBack), 1.0f);
  }
}

void TInstrumentPhraseEditorHeaderView::OnSkinChanged() {
  const TColor font = MainThemeColor(TSkinColors::kMainFont);
  const TColor back = MainThemeColor(TSkinColors::kMainBack);
  for (TRecolorableBitmapView* button : {mpAppendNoteButton.Get(), mpDeleteNoteButton.Get(),
                                         mpAppendEffectButton.Get(), mpDeleteEffectButton.Get()}) {
    button->SetRecolorColors(font, back);
  }
}

}  // namespace velmora
