/*
 * Builds the phrase editor from its child views and carries out its commands on the phrase. The
 * phrase holds the cursor, the lines and the column flags, so nothing is cached here: commands
 * fetch Phrase(), do nothing without one, write back and usually move on by the edit step. Writing
 * typed values depends on IsEditMode(), which joins the song's edit mode with the phrase's
 * playback mode. Typing with Shift held keeps state between key calls, for chords and for value
 * entry, until Shift is released. Layout runs through OnResized, which is called again when the
 * phrase, the instrument, the content's width or the properties bar's height changes.
 */
#include "editors/phrase/InstrumentPhraseEditorView.h"

#include <algorithm>

#include "editors/phrase/InstrumentPhraseEditorHeaderView.h"
#include "editors/phrase/InstrumentPhraseEditorPreview.h"
#include "editors/phrase/PatternEditorFxMenu.h"
#include "editors/phrase/PatternEditorPrefs.h"
#include "editors/phrase/PhraseEditorKeyBindings.h"
#include "editors/phrase/PatternFonts.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/Button.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/ScrollBar.h"
#include "gui/views/ScrollerView.h"
#include "gui/widgets/ValueBox.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/GlobalSongData.h"
#include "model/song/VelmoraSong.h"
#include "player/engine/NoteOnOffInputHandler.h"

namespace velmora {

namespace {

using TPlaybackMode = TInstrumentTypes::TPhrasePlaybackMode;
using TLineColumns = TPatternLineContainer;

// The last line a phrase can store, whatever its current length; shifting the lines of a column
// runs up to here.
constexpr int kLastStoredLine = TPatternLineContainer::kNumberOfLines - 1;
// Notes count from 0, twelve an octave, so 119 is the top note of the tenth octave. Keys that
// would land above it write nothing.
constexpr int kMaxPianoNote = 119;

// Rounds down and stops at 255: a channel of 250 scaled by 1.1 stays at 255 instead of 275. The
// factor is for red, green and blue alone.
TColor ScaledColor(const TColor& color, float factor) {
  const auto scale = [factor](int value) { return std::clamp(int(float(value) * factor), 0, 255); };
  return TColor(scale(color.mRed), scale(color.mGreen), scale(color.mBlue));
}

// A plain grey stands in as long as there is no skin.
TColor PhraseFrameColor() {
  const TSkin* skin = TSkin::Instance();
  return skin ? skin->BodyFrameColor() : TColor(90, 90, 90);
}

TColor MainBackColor() {
  return TSkinColors::Instance()->MainColor(TSkinColors::kMainBack).Value();
}

// The song's switch alone. TInstrumentPhraseEditorView::IsEditMode also asks whether the phrase is
// played at all.
bool SongEditMode(TVelmoraSong& song) {
  return song.GlobalSongData()->EditModeObservable().Value();
}

// A velocity as the two hexadecimal characters of a volume field.
TPatternLineVolPan VolumeOfVelocity(int velocity) {
  static const char16_t kDigits[] = u"0123456789ABCDEF";
  // The clamp keeps both table indices below 16. Velocity 100 gives 100 >> 4 = 6 and 100 & 15 = 4,
  // so the field reads 64; 300 is held to 255 and reads FF.
  const int value = std::clamp(velocity, 0, 255);
  return TPatternLineVolPan(MakeCharPair(kDigits[value >> 4], kDigits[value & 15]));
}

// Does nothing while there is no input handler, so callers need no check of their own.
void PostColumnNoteOff(int line, int column) {
  if (TNoteOnOffInputHandler* input = TNoteOnOffInputHandler::Instance()) {
    input->PostColumnNoteOff(line, column);
  }
}

void PostColumnNoteOffRow(int line) {
  if (TNoteOnOffInputHandler* input = TNoteOnOffInputHandler::Instance()) {
    input->PostColumnNoteOffRow(line);
  }
}

}  // namespace

// ---- the edit-mode box

const TColor TInstrumentPhraseEditorEditOnOffBoxView::kEditColor(180, 30, 0);

// Observes the song's edit mode, so the box repaints whoever changes it, the key, a click or other
// code. A click and the key share one handler.
TInstrumentPhraseEditorEditOnOffBoxView::TInstrumentPhraseEditorEditOnOffBoxView(TVelmoraSong* song)
    : mpSong(song) {
  mpSong->GlobalSongData()->EditModeObservable().AddObserver(
      this, &TInstrumentPhraseEditorEditOnOffBoxView::OnEditModeChanged);
  SetKeyBindingHandler(&ToggleEditModeHandler);
}

TInstrumentPhraseEditorEditOnOffBoxView::~TInstrumentPhraseEditorEditOnOffBoxView() = default;

void TInstrumentPhraseEditorEditOnOffBoxView::OnEditModeChanged(TObservable*,
                                                                TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    Invalidate();
  }
}

void TInstrumentPhraseEditorEditOnOffBoxView::OnCaptureEnded(int32_t x, int32_t y, int32_t) {
  // Enter and leave may not tell the whole story while the mouse is captured, so the hover state
  // is worked out afresh from the point of release.
  mHovered = ContainsPoint(x, y);
  Invalidate();
}

bool TInstrumentPhraseEditorEditOnOffBoxView::OnMouseUp(int32_t, int32_t, int32_t flags) {
  // Acts on release and skips repeated clicks, so a double click toggles once.
  if (HoldsMouseCapture(this) && !IsRepeatedClick(flags)) {
    // As the key does: turned on, a shown editor takes the focus.
    ToggleEditModeHandler(false, false);
  }
  return true;
}

void TInstrumentPhraseEditorEditOnOffBoxView::OnMouseEnter(int32_t, int32_t, int32_t) {
  // While another view holds the capture its drag may pass over the box, which must not light up
  // for it.
  if (IsEnabled() && (!HasMouseCapture() || HoldsMouseCapture(this))) {
    mHovered = true;
    Invalidate();
  }
}

void TInstrumentPhraseEditorEditOnOffBoxView::OnMouseLeave(int32_t, int32_t, int32_t) {
  if (IsEnabled()) {
    mHovered = false;
    Invalidate();
  }
}

void TInstrumentPhraseEditorEditOnOffBoxView::Draw(TSurface& surface) {
  const bool on = SongEditMode(*mpSong);
  TColor face = on ? kEditColor : PhraseFrameColor();
  // Switched off, the text takes the inverse of the face, so it follows the skin: a face of 90
  // gives 165. It is worked out before the hover tint, so hovering changes the face and its border
  // but not the text.
  const TColor text =
      on ? TColor(220, 220, 220) : TColor(255 - face.mRed, 255 - face.mGreen, 255 - face.mBlue);
  if (mHovered) {
    face = ScaledColor(face, 1.1f);
  }
  const TRect rect = AbsoluteRect();
  surface.FillRect(ShrunkRect(rect, 1), face, 1.0f);
  surface.DrawRect(rect, ScaledColor(face, 0.95f), 1.0f);
  // Two lines 10 pixels apart, the block centred.
  constexpr int kLineDistance = 10;
  const int top = rect.mY + rect.mHeight / 2 - kLineDistance;
  DrawSkinText(surface, TRect{rect.mX, top, rect.mWidth, kLineDistance}, TString(u"edit"), 2, text,
               TFontRole::kMonospaced);
  DrawSkinText(surface, TRect{rect.mX, top + kLineDistance, rect.mWidth, kLineDistance},
               TString(on ? u"on" : u"off"), 2, text, TFontRole::kMonospaced);
}

// ---- the editor view

TInstrumentPhraseEditorView::TInstrumentPhraseEditorView(TVelmoraSong* song) : mpSong(song) {
  // The font and the content view are made first, because the line numbers, the content scroller
  // and the properties view are built from them.
  mpBlockEditor = new TInstrumentPhraseEditor(song);
  mpPreview = new TInstrumentPhrasePreviewState();
  mpMasterFont = new TPatternMasterFont();
  mpContentView = new TInstrumentPhraseEditorContentView(song, mpMasterFont.Get());
  mpHeaderView = new TInstrumentPhraseEditorHeaderView(this, song);

  mpCreatePhraseButton = new TButton();
  mpCreatePhraseButton->SetCaption(TString(u"Create Phrase"));
  mpCreatePhraseButton->SetDrawKind(2);
  mpCreatePhraseButton->SetSize(kCreateButtonWidth, kCreateButtonHeight);
  mpCreatePhraseButton->SetClickedCallback([this] { OnCreatePhraseClicked(); });
  AddChild(mpCreatePhraseButton);

  // The box holds no length of its own: it reads PhraseLength and writes through ResizePhrase, so
  // it follows whichever phrase is selected.
  mpLengthBox = new TValueBox<int>(
      *new TLinkedViewValue<int>(
          this, TLinkedGetter<int>(this, &TInstrumentPhraseEditorView::PhraseLength),
          TLinkedSetter<int>(this, &TInstrumentPhraseEditorView::ResizePhrase)),
      TRange<int>{1, kMaxLines});
  mpLengthBox->SetToolTip(TString(u"Phrase length in lines."));
  AddChild(mpLengthBox);

  mpEditOnOffBox = new TInstrumentPhraseEditorEditOnOffBoxView(song);
  mpEditOnOffBox->SetToolTip(
      TString(u"When enabled, notes and FX can be entered into the phrase via the computer "
              u"keyboard. When disabled, the computer keyboard is used for note playback only."));
  AddChild(mpEditOnOffBox);

  mpLeftLineNumbers = new TInstrumentPhraseEditorLineNumbers(this, mpMasterFont.Get(), song);
  AddChild(mpLeftLineNumbers);
  // Scrolls the header and the lines sideways; the cursor line has a bar
  // of its own.
  mpScrollerView =
      new TScrollerView(kPlainScrollBar, kScrollBarWhenNeeded, kPlainScrollBar, kScrollBarNone);
  mpContentScrollerView =
      new TInstrumentPhraseEditorContentScrollerView(mpHeaderView.Get(), mpContentView.Get());
  mpScrollerView->SetContentView(mpContentScrollerView);
  // The content view needs the scroller to know its visible part, yet the scroller is built around
  // the content, so the link back is set afterwards.
  mpContentView->SetScroller(mpScrollerView.Get());
  // The scroller's width in OnResized comes from the content's total width, so the layout must run
  // again when that changes. Before the view has a size there is nothing to lay out.
  mpContentView->SetWidthChangedCallback([this] {
    if (HasSize()) OnResized();
  });
  AddChild(mpScrollerView);
  mpRightLineNumbers = new TInstrumentPhraseEditorLineNumbers(this, mpMasterFont.Get(), song);
  AddChild(mpRightLineNumbers);
  // The bar's position is the cursor line itself, so dragging the bar moves the cursor and moving
  // the cursor moves the bar. Page and total are read-only values computed from the phrase.
  mpLineScrollBar = new TScrollBar(
      new TLinkedViewValue<int>(
          this, TLinkedGetter<int>(this, &TInstrumentPhraseEditorView::CursorLine),
          TLinkedSetter<int>(this, &TInstrumentPhraseEditorView::SetLineBarPosition)),
      new TConstLinkedViewValue<int>(
          this, TLinkedGetter<int>(this, &TInstrumentPhraseEditorView::LineBarPage)),
      new TConstLinkedViewValue<int>(
          this, TLinkedGetter<int>(this, &TInstrumentPhraseEditorView::LineBarTotal)),
      kScrollBarVertical, 0);
  AddChild(mpLineScrollBar);
  mpPropertiesView = new TInstrumentPhraseEditorPropertiesView(song, this, mpMasterFont.Get());
  AddChild(mpPropertiesView);

  // The preferences may be absent; the length box then keeps the converter it gets below.
  if (TPatternEditorPrefs* prefs = TPatternEditorPrefs::Instance()) {
    prefs->mPatternNrFormatIsHex.AddObserver(this,
                                             &TInstrumentPhraseEditorView::OnHexFormatChanged);
  }
  mpSong->GlobalSongData()->EditModeObservable().AddObserver(
      this, &TInstrumentPhraseEditorView::OnEditModeChanged);
  mpSong->SelectedPhraseBang().AddObserver(this,
                                           &TInstrumentPhraseEditorView::OnSelectedPhraseChanged);
  mpSong->SelectedInstrumentBang().AddObserver(
      this, &TInstrumentPhraseEditorView::OnSelectedInstrumentChanged);
  // The observers above report later changes, so the present instrument and number format must be
  // taken over once by hand.
  AttachSelectedInstrument();
  UpdateLengthConverter();
  // The cursor shape and the auto-scroll of a held selection.
  StartMillisecondTimer(40);
}

TInstrumentPhraseEditorView::~TInstrumentPhraseEditorView() {
  // The callback captures this view and would run a layout on children that are about to go.
  mpContentView->SetWidthChangedCallback({});
  // The box observes a linked value this view owns, which dies before the
  // children.
  RemoveChild(mpLengthBox.Get());
  mpLengthBox = nullptr;
  RemoveChild(mpLineScrollBar.Get());
  mpLineScrollBar = nullptr;
  // The bars ask this view for the phrase while they leave the tree.
  RemoveChild(mpScrollerView.Get());
  // Taken out while this view is still whole; left to the base class they would ask a
  // half-destroyed editor.
  RemoveChild(mpLeftLineNumbers.Get());
  RemoveChild(mpRightLineNumbers.Get());
  RemoveChild(mpPropertiesView.Get());
}

// ---- the phrase

TVelmoraInstrument* TInstrumentPhraseEditorView::SelectedInstrument() const {
  // The song hands out a more general type; the cast gives null when nothing suitable is selected,
  // and callers test for it.
  return dynamic_cast<TVelmoraInstrument*>(mpSong->SelectedInstrument());
}

// True when the phrase exists, its generator has playback switched on and the song is in edit
// mode. Key entry, the edit step and the coloured frame depend on this, so a phrase that is
// switched off is not typed into.
bool TInstrumentPhraseEditorView::IsEditMode() const {
  const TInstrumentPhrase* phrase = Phrase();
  const TInstrumentPhraseGenerator* generator = phrase ? phrase->PhraseGenerator() : nullptr;
  return generator && generator->PlaybackModeValue() != TPlaybackMode::kOff &&
         SongEditMode(*mpSong);
}

// Answers true without a phrase, since the answer serves to dim a phrase that is switched off and
// there is then nothing to dim.
bool TInstrumentPhraseEditorView::IsPhrasePlaybackEnabled() const {
  const TInstrumentPhrase* phrase = Phrase();
  const TInstrumentPhraseGenerator* generator = phrase ? phrase->PhraseGenerator() : nullptr;
  return !phrase || (generator && generator->PlaybackModeValue() != TPlaybackMode::kOff);
}

int TInstrumentPhraseEditorView::CursorLine() const {
  const TInstrumentPhrase* phrase = Phrase();
  return phrase ? phrase->CurrentLine() : 0;
}

void TInstrumentPhraseEditorView::SetCursorLine(int line, int mode) {
  TInstrumentPhrase* phrase = Phrase();
  if (!phrase) {
    return;
  }
  const int length = std::max(1, phrase->NumberOfLines());
  if (mode == 0) {
    while (line >= length) line -= length;
    if (line < 0) line += length;
    line = std::clamp(line, 0, length - 1);
  } else if (mode == 1) {
    line = std::clamp(line, 0, length - 1);
  }
  phrase->SetCurrentLine(line);
}

int TInstrumentPhraseEditorView::PhraseLength() const {
  const TInstrumentPhrase* phrase = Phrase();
  return phrase ? phrase->NumberOfLines() : 0;
}

void TInstrumentPhraseEditorView::ResizePhrase(int lines) {
  if (TInstrumentPhrase* phrase = Phrase()) {
    // A phrase keeps at least one line and at most kMaxLines, whatever the box or a key asks for.
    phrase->SetNumberOfLines(std::clamp(lines, 1, kMaxLines));
  }
}

int TInstrumentPhraseEditorView::LineBarPage() const {
  return Phrase() ? mpContentView->LinesFromCursor() : 0;
}

int TInstrumentPhraseEditorView::LineBarTotal() const {
  // Chosen so that total minus page is the last line: a page of 12 and 64 lines give 75, and 75 -
  // 12 = 63. The bar's end thus puts the cursor on the last line, with the grid running on below
  // it.
  return Phrase() ? LineBarPage() + PhraseLength() - 1 : 0;
}

void TInstrumentPhraseEditorView::SetLineBarPosition(int line) { SetCursorLine(line, 1); }

// A pointer into the content view, which owns the selection. It is null until the content view has
// been made.
TPatternSelection* TInstrumentPhraseEditorView::Selection() const {
  return mpContentView ? &mpContentView->Selection() : nullptr;
}

bool TInstrumentPhraseEditorView::HasFocus() const { return HasKeyboardFocus(this); }

bool TInstrumentPhraseEditorView::IsPlayedByPlayer() const {
  TList<int> lines;
  mpContentView->CollectPlayingLines(lines);
  return !lines.IsEmpty();
}

// Gives 0 without a phrase, which lets hit tests and loops over the columns run without a check of
// their own.
int TInstrumentPhraseEditorView::NoteColumnCount() const {
  const TInstrumentPhrase* phrase = Phrase();
  return phrase ? phrase->NumberOfVisibleNoteColumns() : 0;
}

int TInstrumentPhraseEditorView::EffectColumnCount() const {
  const TInstrumentPhrase* phrase = Phrase();
  return phrase ? phrase->NumberOfVisibleEffectColumns() : 0;
}

// Names the undo step for the change that follows, so it is called before the phrase is written.
void TInstrumentPhraseEditorView::NameStep(const char16_t* name) {
  mpSong->SetUndoActionName(TString(name), false, 0.0f);
}

// Copies the cursor's line, lets the caller change the copy and stores it in one write, so several
// changed fields make one line change. It does not test for a phrase: callers must have done so.
template <typename TEdit>
void TInstrumentPhraseEditorView::EditCursorLine(TEdit edit) {
  TInstrumentPhrase* phrase = Phrase();
  const int index = phrase->CurrentLine();
  TPatternLine line(phrase->Line(index));
  edit(line);
  phrase->SetLine(index, line, true);
}

void TInstrumentPhraseEditorView::OnCreatePhraseClicked() {
  TVelmoraInstrument* instrument = SelectedInstrument();
  if (!instrument) {
    return;
  }
  TInstrumentPhraseGenerator& generator = instrument->PhraseGenerator();
  // Outside the keymap mode a phrase is appended to the list and selected. The mode is set to
  // selective first, so a generator that was switched off plays and accepts the new phrase.
  if (generator.PlaybackModeValue() != TPlaybackMode::kKeymap) {
    generator.PlaybackMode().SetEnumValue(TPlaybackMode::kSelective);
    // The count before the insertion is the index of the new phrase behind the existing ones.
    const int index = generator.PhraseCount();
    generator.InsertPhrase(index);
    generator.SetSelectedPhraseIndex(index);
    return;
  }
  if (TInstrumentPhraseMapping* mapping = generator.PhraseMap().CreateInitialPhrase()) {
    // In keymap mode a phrase sounds through its mapping, so the first one gets twelve keys, notes
    // 48 to 59, with the lowest of them as base note.
    mapping->SetNoteRange(TRange<int>{48, 59});
    mapping->TriggerOptions().BaseNote() = 48;
  }
}

// ---- observers

void TInstrumentPhraseEditorView::AttachSelectedInstrument() {
  TVelmoraInstrument* instrument = SelectedInstrument();
  TVelmoraInstrument* old = mInstrument.Get();
  // Also called when the phrase list changes, with the instrument the same. The observers then
  // stay as they are, and just the button is brought up to date: it shows while there are no
  // phrases.
  if (instrument == old) {
    mpCreatePhraseButton->SetVisible(instrument &&
                                     instrument->PhraseGenerator().PhraseCount() == 0);
    return;
  }
  // The mode is noted for the comparison below; -1 stands for no instrument and differs from every
  // real mode as long as those are not negative.
  const int oldMode = old ? int(old->PhraseGenerator().PlaybackModeValue()) : -1;
  using V = TInstrumentPhraseEditorView;
  // The old observers must go before mInstrument is replaced, or the former instrument would keep
  // reporting here. The pointer is weak, so an instrument already deleted reads as null and needs
  // no removal.
  if (old) {
    TInstrumentPhraseGenerator& generator = old->PhraseGenerator();
    generator.Phrases().AddedObservable().RemoveObserver(this, &V::OnPhraseListChanged);
    generator.Phrases().RemovedObservable().RemoveObserver(this, &V::OnPhraseListChanged);
    generator.PlaybackMode().RemoveObserver(this, &V::OnPlaybackModeChanged);
  }
  mInstrument = instrument;
  if (instrument) {
    TInstrumentPhraseGenerator& generator = instrument->PhraseGenerator();
    generator.Phrases().AddedObservable().AddObserver(this, &V::OnPhraseListChanged);
    generator.Phrases().RemovedObservable().AddObserver(this, &V::OnPhraseListChanged);
    generator.PlaybackMode().AddObserver(this, &V::OnPlaybackModeChanged);
  }
  mpCreatePhraseButton->SetVisible(instrument && instrument->PhraseGenerator().PhraseCount() == 0);
  const int newMode = instrument ? int(instrument->PhraseGenerator().PlaybackModeValue()) : -1;
  // The dimming and the edit frame depend on the playback mode, so the view repaints when the
  // switch of instruments has changed it.
  if (newMode != oldMode) {
    Invalidate();
  }
}

void TInstrumentPhraseEditorView::UpdateLengthConverter() {
  // A fresh converter is set at the start and after each change of the hexadecimal preference, so
  // the length is shown in the same number format as the lines.
  mpLengthBox->SetValueConverter(NewLineNumberConverter(TRange<int>{1, kMaxLines}));
}

void TInstrumentPhraseEditorView::OnHexFormatChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    UpdateLengthConverter();
  }
}

void TInstrumentPhraseEditorView::OnEditModeChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    Invalidate();
  }
}

void TInstrumentPhraseEditorView::OnSelectedPhraseChanged(TObservable*, TNotificationKind kind) {
  // Controls are shown or hidden depending on whether there is a phrase, so a new selection needs
  // a layout and not merely a repaint.
  if (kind == kNotifyAfterChange && HasSize()) {
    OnResized();
    Invalidate();
  }
}

void TInstrumentPhraseEditorView::OnSelectedInstrumentChanged(TObservable*,
                                                              TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    // The instrument is attached even while the view has no size, because the observers must
    // follow it in any case; just the layout can wait.
    AttachSelectedInstrument();
    if (HasSize()) OnResized();
  }
}

void TInstrumentPhraseEditorView::OnPhraseListChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    // Attaching again refreshes the button, and the repaint covers the text that stands in for an
    // unselected phrase.
    AttachSelectedInstrument();
    Invalidate();
  }
}

void TInstrumentPhraseEditorView::OnPlaybackModeChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    Invalidate();
  }
}

// ---- layout and drawing

void TInstrumentPhraseEditorView::OnResized() {
  // The cell width is the unit of the layout, so the line-number columns and the boxes at the top
  // grow with the font. The fixed numbers are margins in pixels.
  const int w = mpMasterFont->CellWidth();
  const int headerHeight = mpHeaderView->Height();
  const int propertiesHeight = mpPropertiesView->Height();
  mpCreatePhraseButton->SetPosition((Width() - kCreateButtonWidth) / 2,
                                    (Height() - kCreateButtonHeight) / 2 + 18);
  // Without a phrase, or in a view too small for the header and a little of the grid, all these
  // children are hidden together and keep their old places.
  const bool shown = Phrase() && Width() >= 8 && Height() >= headerHeight + 8;
  for (TView* child :
       {static_cast<TView*>(mpLengthBox.Get()), static_cast<TView*>(mpEditOnOffBox.Get()),
        static_cast<TView*>(mpLeftLineNumbers.Get()), static_cast<TView*>(mpScrollerView.Get()),
        static_cast<TView*>(mpRightLineNumbers.Get()), static_cast<TView*>(mpLineScrollBar.Get()),
        static_cast<TView*>(mpPropertiesView.Get())}) {
    child->SetVisible(shown);
  }
  if (shown) {
    mpLengthBox->SetPosition(4, 4);
    mpLengthBox->SetSize(3 * w + 2, 3 * w + 8);
    mpEditOnOffBox->SetPosition(Width() - 3 * w - 4, 1);
    mpEditOnOffBox->SetSize(3 * w + 4, 3 * w + 4);
    mpLeftLineNumbers->SetPosition(4, headerHeight + 4);
    const int scrollerX = 3 * w + 17;
    // As wide as the content, but no wider than the room left beside both line-number columns and
    // the bar. With cells of 8 and a view of 800 there are 800 - 48 - 62 = 690 pixels; content of
    // 400 takes 400, and the right line numbers move in to 41 + 400 + 13 = 454.
    const int scrollerWidth =
        std::max(0, std::min(mpContentView->TotalWidth(), Width() - 6 * w - 62));
    mpScrollerView->SetPosition(scrollerX, 4);
    mpScrollerView->SetSize(scrollerWidth, std::max(0, Height() - 8 - propertiesHeight - 2));
    mpRightLineNumbers->SetPosition(scrollerX + scrollerWidth + 13, headerHeight + 4);
    mpPropertiesView->SetPosition(0, Height() - propertiesHeight - 2);
    mpLineScrollBar->SetPosition(Width() - 20, 3 * w + 8);
    mpLineScrollBar->SetSize(16, std::max(0, Height() - 16 - 3 * w - propertiesHeight));
    // Called once the scroller has its new size, since the visible part of the header depends on
    // it.
    mpHeaderView->UpdateVisibleArea();
    // Row for row beside the grid.
    for (TInstrumentPhraseEditorLineNumbers* numbers :
         {mpLeftLineNumbers.Get(), mpRightLineNumbers.Get()}) {
      numbers->SetSize(numbers->Width(), mpContentView->Height());
    }
  }
  Invalidate();
}

// Other children are sized by OnResized itself, and reacting to them would run the layout again
// from inside. The properties view is just moved there, so this call does not feed itself.
void TInstrumentPhraseEditorView::OnChildResized(TView* child) {
  // The bar's height follows the controls it shows.
  if (child == mpPropertiesView.Get() && HasSize()) OnResized();
}

void TInstrumentPhraseEditorView::Draw(TSurface& surface) {
  // Smaller views have no room left once the frame's two pixels are taken off each side.
  if (Width() >= 5 && Height() >= 5) {
    surface.FillRect(ShrunkRect(AbsoluteRect(), 2), MainBackColor(), 1.0f);
  }
}

void TInstrumentPhraseEditorView::DrawOverlay(TSurface& surface) {
  const TRect rect = AbsoluteRect();
  const TColor frame = PhraseFrameColor();
  surface.DrawRect(rect, frame, 1.0f);
  // The edit frame is two pixels thick and is drawn after the grey one, so its outer rectangle
  // covers that.
  if (IsEditMode()) {
    surface.DrawRect(ShrunkRect(rect, 1), TInstrumentPhraseEditorEditOnOffBoxView::kEditColor,
                     1.0f);
    surface.DrawRect(rect, TInstrumentPhraseEditorEditOnOffBoxView::kEditColor, 1.0f);
  }
  TInstrumentPhrase* phrase = Phrase();
  if (phrase) {
    const int w = mpMasterFont->CellWidth();
    // The divider between the left line numbers and the scroller, which starts seven pixels
    // further right.
    const int x = rect.mX + 3 * w + 10;
    surface.DrawLine(TPoint{x, rect.mY + 4}, TPoint{x, rect.mY + rect.mHeight - 6}, frame, 1.0f);
    // Left of the right line numbers down to just above the properties
    // bar, and one line over the bar.
    const TRect properties = mpPropertiesView->AbsoluteRect();
    const int right = mpRightLineNumbers->AbsoluteOrigin().mX - 7;
    surface.DrawLine(TPoint{right, mpRightLineNumbers->AbsoluteOrigin().mY},
                     TPoint{right, properties.mY - 4}, frame, 1.0f);
    surface.DrawLine(TPoint{properties.mX, properties.mY - 2},
                     TPoint{properties.mX + properties.mWidth - 2, properties.mY - 2}, frame, 1.0f);
  } else if (TVelmoraInstrument* instrument = SelectedInstrument();
             instrument && instrument->PhraseGenerator().PhraseCount() > 0) {
    // Shown for an instrument that has phrases but none selected. With no phrases at all the
    // create button is visible and takes the place of this text.
    DrawSkinText(surface, rect, TString(u"No Phrase selected."), 2,
                 TSkinColors::Instance()->MainColor(TSkinColors::kMainFont).Value(),
                 TFontRole::kStandard);
  }
  // Half-transparent background over what is already drawn dims a phrase that is switched off,
  // while its lines stay readable.
  if (phrase && !IsPhrasePlaybackEnabled()) {
    surface.FillRect(VisibleRect(), MainBackColor(), 0.5f);
  }
  // The cast also serves as the test for a running drag: without drag content it yields null and
  // neither preview is drawn.
  if (dynamic_cast<TInstrumentPhraseSelectionDragContent*>(DragContent())) {
    DrawSelectionDropPreview(surface);
  } else if (dynamic_cast<TInstrumentPhraseColumnDragContent*>(DragContent())) {
    DrawColumnDropMarker(surface);
  }
  DrawFocusFrame(surface);
}

void TInstrumentPhraseEditorView::OnShowStateChanged() {
  // The base class goes first, then the input handler learns whether a phrase editor is on show.
  TFocusRootView::OnShowStateChanged();
  if (TNoteOnOffInputHandler* input = TNoteOnOffInputHandler::Instance()) {
    input->SetPhraseEditorShown(IsShownInTree());
  }
}

void TInstrumentPhraseEditorView::OnSkinChanged() {
  // A new skin is passed on as a change of the font, so the views that observe the font refresh in
  // the same way as after a font change.
  mpMasterFont->ChangedBang().Notify(kNotifyAfterChange);
}

// ---- keys

void TInstrumentPhraseEditorView::ResetKeyboardState() {
  // Forgets a selection, chord or value entry in progress. The value -1 means that no column has
  // been recorded.
  mKeySelectionActive = false;
  mKeySelectionAnchorLine = mKeySelectionAnchorSubColumn = 0;
  mValueEntryShiftActive = mValueEntryInEffectColumn = mValueEntryPending = false;
  mValueEntrySubColumn = -1;
  mChordActive = mChordNoteEntered = false;
  mChordStartColumn = mChordAddedColumns = -1;
}

void TInstrumentPhraseEditorView::AdvanceByEditStep() {
  if (!IsEditMode()) {
    return;
  }
  const TPatternEditorPrefs* prefs = TPatternEditorPrefs::Instance();
  SetCursorLine(CursorLine() + (prefs ? prefs->mPatternEditStep.Value() : 1), 0);
}

// Writes a note from the computer keyboard and runs the chord entry: while Shift is held, notes go
// side by side into the same line, and when it is released the cursor returns to the first column
// and steps on. The result tells whether the key is used up; the note is written either way.
bool TInstrumentPhraseEditorView::HandlePianoKey(const TKeyboardKey& key, bool released) {
  const int modifiers = key.Modifiers();
  if (modifiers & (kKeyModifierAlt | kKeyModifierControl | kKeyModifierWinKey)) {
    return false;
  }
  TInstrumentPhrase* phrase = Phrase();
  // Notes go into the note field alone, position 0 of a note column. The other positions take
  // typed values in HandleEditKey.
  const bool canWrite = HasFocus() && phrase && IsEditMode() && phrase->IsCursorInNoteColumns() &&
                        phrase->CursorSubColumnInNoteColumn() == 0;
  // A phrase the player runs already sounds the note as it is written.
  const bool consumed = !phrase || (IsEditMode() && IsPlayedByPlayer());
  const bool shift = (modifiers & kKeyModifierShift) != 0;
  const TPatternEditorPrefs* prefs = TPatternEditorPrefs::Instance();
  const int editStep = prefs ? prefs->mPatternEditStep.Value() : 1;
  // Shift has just gone down. The column under the cursor is kept as the place to return to,
  // unless one is already recorded.
  if (!mChordActive && shift) {
    if (!canWrite) {
      return false;
    }
    mChordActive = true;
    if (mChordStartColumn == -1) {
      mChordStartColumn = phrase->CursorNoteColumnIndex();
    }
  } else if (mChordActive && !shift) {
    // Shift is up again. The lines advance once for the whole chord, and not at all if no note was
    // entered.
    if (mChordNoteEntered && canWrite) {
      SetCursorLine(CursorLine() + editStep, 0);
    }
    if (phrase && mChordStartColumn >= 0 && mChordStartColumn < NoteColumnCount()) {
      phrase->SetCursorInNoteColumn(mChordStartColumn, 0);
    }
    // Each chord note opened a column for the next one, so the last column opened is still empty.
    // It is taken back, provided the count is still the one set here.
    if (phrase && mChordAddedColumns > 0 && mChordAddedColumns == NoteColumnCount()) {
      phrase->SetNumberOfVisibleNoteColumns(mChordAddedColumns - 1);
    }
    mChordActive = mChordNoteEntered = false;
    mChordStartColumn = mChordAddedColumns = -1;
  }
  // The key is looked up without its modifiers, since a shifted key should play the same note
  // during a chord.
  const TKeyboardKey plain(key.KeyCode(), kKeyModifierNone);
  if (!canWrite || !plain.IsPianoKey()) {
    return false;
  }
  // A release writes nothing, but it had to come this far so that the chord state above sees Shift
  // go up.
  if (!released) {
    // Key index 4 in octave 4 gives 4 + 12 * 4 = 52.
    const int note = plain.PianoNoteIndex() + 12 * mpSong->GlobalSongData()->Octave().Value();
    if (note <= kMaxPianoNote) {
      const int column = phrase->CursorNoteColumnIndex();
      const int sample = mpSong->SelectedSampleIndex();
      const TPlayerPrefs* player = TPlayerPrefs::Instance();
      NameStep(u"Phrase Step Recording");
      EditCursorLine([&](TPatternLine& line) {
        line.SetNote(column, TPatternLineNote(uint8_t(note)));
        // The sample is written when its column is shown and one is selected; otherwise the field
        // keeps its old value.
        if (phrase->InstrumentColumnIsVisible() && sample != -1) {
          line.SetInstrument(column, TPatternLineInstr(uint8_t(sample)));
        }
        if (player && player->mComputerKeyboardVelocityEnabled.Value()) {
          line.SetVolume(column, VolumeOfVelocity(player->mComputerKeyboardVelocity.Value()));
        }
      });
      if (mChordActive) {
        const int count = NoteColumnCount();
        // With the cursor in column 1 of 2, the count goes to 3 and the cursor to column 2. Past
        // column 10 no further column is opened, and -1 ensures that none is taken back.
        if (column > 10) {
          mChordAddedColumns = -1;
        } else if (column + 1 >= count && count < TPatternLineContainer::kMaxNoteColumns) {
          mChordAddedColumns = column + 2;
          phrase->SetNumberOfVisibleNoteColumns(mChordAddedColumns);
        }
        if (column + 1 < NoteColumnCount()) {
          phrase->SetCursorInNoteColumn(column + 1, 0);
        }
        mChordNoteEntered = true;
      } else {
        mChordNoteEntered = false;
        AdvanceByEditStep();
      }
    }
  }
  return consumed;
}

// Handles typed characters for all fields except the note itself. While Shift is held the cursor
// walks through the characters of a field instead of stepping down after each one; the state for
// this is set up and closed here, and StepRecordValue moves the cursor.
bool TInstrumentPhraseEditorView::HandleEditKey(const TKeyboardKey& key, bool released) {
  TInstrumentPhrase* phrase = Phrase();
  if (!HasFocus() || !IsEditMode() || !phrase ||
      (phrase->IsCursorInNoteColumns() && phrase->CursorSubColumnInNoteColumn() == 0)) {
    return false;
  }
  const int modifiers = key.Modifiers();
  const bool shift = (modifiers & kKeyModifierShift) != 0;
  // Shift was released in the middle of a field. The cursor goes back to where the entry began,
  // and the line advances if the cursor had moved from there.
  if (mValueEntryShiftActive && !shift) {
    if (mValueEntryPending) {
      if (mValueEntryInEffectColumn) {
        // Compared before the cursor is put back, since afterwards both positions would be equal.
        const bool moved = mValueEntrySubColumn != -1 &&
                           phrase->CursorSubColumnInEffectColumn() != mValueEntrySubColumn;
        if (phrase->IsCursorInEffectColumns() && mValueEntrySubColumn >= 0 &&
            mValueEntrySubColumn <= 3) {
          phrase->SetCursorInEffectColumn(phrase->CursorEffectColumnIndex(), mValueEntrySubColumn);
        }
        if (moved) AdvanceByEditStep();
      } else {
        const bool moved = mValueEntrySubColumn != -1 &&
                           phrase->CursorSubColumnInNoteColumn() != mValueEntrySubColumn;
        if (phrase->IsCursorInNoteColumns() && mValueEntrySubColumn >= 0 &&
            mValueEntrySubColumn < phrase->PositionsPerNoteColumn()) {
          phrase->SetCursorInNoteColumn(phrase->CursorNoteColumnIndex(), mValueEntrySubColumn);
        }
        if (moved) AdvanceByEditStep();
      }
    }
    mValueEntryShiftActive = mValueEntryInEffectColumn = mValueEntryPending = false;
    mValueEntrySubColumn = -1;
  } else if (!mValueEntryShiftActive && shift) {
    mValueEntryShiftActive = true;
    mValueEntryPending = false;
    mValueEntryInEffectColumn = phrase->IsCursorInEffectColumns();
    // The position where Shift went down, in effect or note column counting; -1 when the cursor is
    // in neither.
    mValueEntrySubColumn = mValueEntryInEffectColumn ? phrase->CursorSubColumnInEffectColumn()
                           : phrase->IsCursorInNoteColumns() ? phrase->CursorSubColumnInNoteColumn()
                                                             : -1;
  }
  const bool plainOrShifted =
      modifiers == kKeyModifierNone || (mValueEntryShiftActive && modifiers == kKeyModifierShift);
  if (plainOrShifted && !key.IsNumpadKey() && key.IsAlphanumeric()) {
    // The character comes from the keyboard layout. Digits give 0 to 9 and letters go on from 10,
    // so A is 10 and Z is 35; case makes no difference.
    const char16_t c = LayoutCharacterForKeyCode(key.KeyCode());
    int value = -1;
    if (c >= u'0' && c <= u'9') {
      value = c - u'0';
    } else if (c >= u'A' && c <= u'Z') {
      value = c - u'A' + 10;
    } else if (c >= u'a' && c <= u'z') {
      value = c - u'a' + 10;
    }
    if (value != -1) {
      // The release is passed on too and ignored there, but it counts as handled just like the
      // press.
      StepRecordValue(released, value);
      return true;
    }
  }
  return false;
}

// Writes one character into the field under the cursor and moves the cursor on. A value of -1
// clears the field, shows no help and steps down even while Shift is held.
void TInstrumentPhraseEditorView::StepRecordValue(bool released, int value) {
  TInstrumentPhrase* phrase = Phrase();
  if (released || !phrase) {
    return;
  }
  NameStep(u"Phrase Step Recording");
  const int line = phrase->CurrentLine();
  if (phrase->IsCursorInEffectColumns()) {
    phrase->SetEffectColumnFields(line, phrase->CursorEffectColumnIndex(),
                                  phrase->CursorSubColumnInEffectColumn(), value);
  } else if (phrase->IsCursorInNoteColumns()) {
    phrase->SetNoteColumnFields(line, phrase->CursorNoteColumnIndex(),
                                phrase->CursorSubColumnInNoteColumn(), value);
  }
  if (value != -1) {
    // What the typed command does, before the cursor moves on.
    TPtr<TPatternEditorFxMenu>(new TPatternEditorFxMenu(phrase))->ShowCommandHelp();
  }
  if (!mValueEntryShiftActive || value == -1) {
    AdvanceByEditStep();
    return;
  }
  // With Shift the four positions of an effect column are filled in turn. Starting at position 0,
  // four keys write 0, 1, 2 and 3; after the last one the cursor returns to 0 on the next line.
  if (mValueEntryInEffectColumn) {
    if (!phrase->IsCursorInEffectColumns()) {
      AdvanceByEditStep();
    } else if (phrase->CursorSubColumnInEffectColumn() + 1 < 4) {
      MoveToNextColumn();
      mValueEntryPending = true;
    } else {
      if (mValueEntrySubColumn >= 0 && mValueEntrySubColumn <= 3) {
        phrase->SetCursorInEffectColumn(phrase->CursorEffectColumnIndex(), mValueEntrySubColumn);
      }
      AdvanceByEditStep();
      mValueEntryPending = false;
    }
    return;
  }
  if (!phrase->IsCursorInNoteColumns()) {
    AdvanceByEditStep();
  } else if (phrase->CursorSubColumnInNoteColumn() % 2 == 1) {
    MoveToNextColumn();
    mValueEntryPending = true;
  } else {
    // The second character is written. If the entry began on a first character the cursor returns
    // there, ready for the next line; an entry begun on the second one stays in its place.
    if (mValueEntrySubColumn % 2 == 1) {
      MoveToPreviousColumn();
    }
    AdvanceByEditStep();
    mValueEntryPending = false;
  }
}

// ---- note-offs

void TInstrumentPhraseEditorView::WriteNoteOffs(bool wholeRow) {
  // Expects a phrase, which PlaceNoteOff has checked. The sample is emptied along with the note.
  TInstrumentPhrase* phrase = Phrase();
  const int cursorColumn = phrase->CursorNoteColumnIndex();
  const int count = NoteColumnCount();
  EditCursorLine([&](TPatternLine& line) {
    for (int column = 0; column < count; ++column) {
      if (wholeRow || column == cursorColumn) {
        line.SetNote(column, TPatternLineNote(kPatternLineNoteOff));
        line.SetInstrument(column, TPatternLineInstr(kPatternLineValueEmpty));
      }
    }
  });
  AdvanceByEditStep();
}

// The common path of the four note-off commands. It always passes the note-off to the input
// handler, and writes it into the line just in edit mode with the keyboard focus.
void TInstrumentPhraseEditorView::PlaceNoteOff(const char16_t* step, bool smart, bool wholeRow) {
  TInstrumentPhrase* phrase = Phrase();
  // A single note-off needs the cursor on a note field; a whole row can be placed from anywhere in
  // the line.
  if (!phrase || (!wholeRow && !phrase->IsCursorAtNoteColumnStart())) {
    return;
  }
  const bool writes = IsEditMode() && HasFocus();
  // Line and column are read now, because WriteNoteOffs moves the cursor on at the end.
  const int line = phrase->CurrentLine();
  const int cursorColumn = phrase->CursorNoteColumnIndex();
  NameStep(step);
  if (smart && writes) {
    // Only the new note-off stays between the notes around the line.
    for (int column = 0; column < NoteColumnCount(); ++column) {
      if (wholeRow || column == cursorColumn) {
        phrase->ScanColumnBackward(column, line);
        phrase->ScanColumnForward(column, line);
      }
    }
  }
  if (wholeRow) {
    PostColumnNoteOffRow(line);
  } else {
    PostColumnNoteOff(line, cursorColumn);
  }
  if (writes) {
    WriteNoteOffs(wholeRow);
  }
}

void TInstrumentPhraseEditorView::AddNoteOff() {
  PlaceNoteOff(u"Add Note Off in Pattern", false, false);
}

void TInstrumentPhraseEditorView::AddSmartNoteOff() {
  PlaceNoteOff(u"Add Smart Note Off in Pattern", true, false);
}

void TInstrumentPhraseEditorView::AddNoteOffRow() {
  PlaceNoteOff(u"Add Note Off Row in Pattern", false, true);
}

void TInstrumentPhraseEditorView::AddSmartNoteOffRow() {
  PlaceNoteOff(u"Add Smart Note Off Row in Pattern", true, true);
}

// ---- clearing

void TInstrumentPhraseEditorView::ClearCurrentNote() {
  TInstrumentPhrase* phrase = Phrase();
  if (!phrase) {
    return;
  }
  // Off the note field this clears the value under the cursor. On it, note and sample go together,
  // while volume, panning and the column's other fields stay.
  if (!phrase->IsCursorAtNoteColumnStart()) {
    // Another field clears as a typed value would.
    StepRecordValue(false, -1);
    return;
  }
  const int column = phrase->CursorNoteColumnIndex();
  EditCursorLine([&](TPatternLine& line) {
    line.SetNote(column, TPatternLineNote(kPatternLineNoteEmpty));
    line.SetInstrument(column, TPatternLineInstr(kPatternLineValueEmpty));
  });
  AdvanceByEditStep();
}

void TInstrumentPhraseEditorView::ClearWholeNoteOrEffect() {
  TInstrumentPhrase* phrase = Phrase();
  if (!phrase) {
    return;
  }
  // Clears all fields of the column under the cursor, unlike ClearCurrentNote. If the cursor is in
  // neither kind of column nothing changes and it does not advance.
  if (phrase->IsCursorInNoteColumns()) {
    const int column = phrase->CursorNoteColumnIndex();
    EditCursorLine([&](TPatternLine& line) { line.ClearNoteColumn(column); });
  } else if (phrase->IsCursorInEffectColumns()) {
    const int column = phrase->CursorEffectColumnIndex();
    EditCursorLine([&](TPatternLine& line) { line.ClearEffectColumn(column); });
  } else {
    return;
  }
  AdvanceByEditStep();
}

void TInstrumentPhraseEditorView::ClearWholeRow() {
  if (!Phrase()) {
    return;
  }
  // Empties the cursor's line and leaves the lines below where they are; DeleteLine is the one
  // that moves them.
  EditCursorLine([](TPatternLine& line) { line.Clear(); });
  AdvanceByEditStep();
}

// ---- lines

void TInstrumentPhraseEditorView::InsertLine() {
  if (TInstrumentPhrase* phrase = Phrase()) {
    NameStep(u"Insert Line in Phrase");
    phrase->InsertLine(phrase->CurrentLine());
  }
}

void TInstrumentPhraseEditorView::DeleteLine() {
  if (TInstrumentPhrase* phrase = Phrase()) {
    NameStep(u"Delete Line in Phrase");
    phrase->DeleteLine(phrase->CurrentLine());
  }
}

void TInstrumentPhraseEditorView::DeletePreviousLine() {
  if (!Phrase()) {
    return;
  }
  NameStep(u"Delete previous Line in Phrase");
  if (CursorLine() > 0 && SongEditMode(*mpSong)) {
    SetCursorLine(CursorLine() - 1, 1);
  }
  DeleteLine();
}

// Moves the lines of one column, down from the cursor for an insertion or up to it for a deletion,
// and leaves the other columns alone. It needs a phrase; callers check.
void TInstrumentPhraseEditorView::ShiftColumnLines(bool insert) {
  TInstrumentPhrase* phrase = Phrase();
  const bool effect = phrase->IsCursorInEffectColumns();
  const int column =
      effect ? phrase->CursorEffectColumnIndex() : std::max(0, phrase->CursorNoteColumnIndex());
  const int cursor = phrase->CurrentLine();
  // Starts from a copy of the target line and replaces the one column in it, so the target's other
  // columns survive.
  const auto copyColumn = [&](int from, int to) {
    TPatternLine line(phrase->Line(to));
    if (effect) {
      line.SetEffectColumn(column, phrase->Line(from).EffectColumn(column));
    } else {
      line.SetNoteColumn(column, phrase->Line(from).NoteColumn(column));
    }
    phrase->SetLine(to, line, false);
  };
  const auto clearColumn = [&](int index) {
    TPatternLine line(phrase->Line(index));
    if (effect) {
      line.ClearEffectColumn(column);
    } else {
      line.ClearNoteColumn(column);
    }
    phrase->SetLine(index, line, false);
  };
  if (insert) {
    // Runs from the bottom up, so that each line is copied before it is overwritten; from the top
    // down the cursor's line would repeat to the end. The content of the last stored line is lost.
    for (int i = kLastStoredLine - 1; i >= cursor; --i) copyColumn(i, i + 1);
    clearColumn(cursor);
  } else {
    // The other way round for the same reason. Both loops cover all stored lines, not just the
    // phrase's length, so content hidden behind the end moves along.
    for (int i = cursor; i < kLastStoredLine; ++i) copyColumn(i + 1, i);
    clearColumn(kLastStoredLine);
  }
}

void TInstrumentPhraseEditorView::InsertLineInColumn() {
  if (Phrase()) {
    NameStep(u"Insert Line in Phrase Column");
    ShiftColumnLines(true);
  }
}

void TInstrumentPhraseEditorView::DeleteLineInColumn() {
  if (Phrase()) {
    NameStep(u"Delete Line in Phrase Column");
    ShiftColumnLines(false);
  }
}

void TInstrumentPhraseEditorView::DeletePreviousLineInColumn() {
  if (!Phrase()) {
    return;
  }
  NameStep(u"Delete previous Line in Phrase Column");
  if (CursorLine() > 0 && SongEditMode(*mpSong)) {
    SetCursorLine(CursorLine() - 1, 1);
  }
  ShiftColumnLines(false);
}

// ---- navigation

void TInstrumentPhraseEditorView::MoveToNextColumn() {
  if (TInstrumentPhrase* phrase = Phrase()) {
    // Positions count through all fields of the line, and behind the last one the cursor starts
    // again at the first. The minimum of 1 keeps the range valid.
    const int count = std::max(1, phrase->NumberOfSubColumns());
    const int next = phrase->CursorPosition() + 1;
    phrase->SetCursorPosition(next >= count ? 0 : next);
  }
}

void TInstrumentPhraseEditorView::MoveToPreviousColumn() {
  if (TInstrumentPhrase* phrase = Phrase()) {
    const int count = std::max(1, phrase->NumberOfSubColumns());
    const int previous = phrase->CursorPosition() - 1;
    phrase->SetCursorPosition(previous < 0 ? count - 1 : previous);
  }
}

void TInstrumentPhraseEditorView::MoveToPreviousRowWithNote() {
  TInstrumentPhrase* phrase = Phrase();
  const int start = CursorLine() - 1;
  if (!phrase || start < 0 || NoteColumnCount() == 0) {
    return;
  }
  int found = -1;
  for (int column = 0; column < NoteColumnCount(); ++column) {
    int position = -1;
    if (phrase->ScanColumn(column, start, position, true) != -1) {
      found = std::max(found, position);
    }
  }
  if (found != -1) SetCursorLine(found, 0);
}

void TInstrumentPhraseEditorView::MoveToNextRowWithNote() {
  TInstrumentPhrase* phrase = Phrase();
  const int start = CursorLine() + 1;
  if (!phrase || start >= PhraseLength() || NoteColumnCount() == 0) {
    return;
  }
  int found = -1;
  for (int column = 0; column < NoteColumnCount(); ++column) {
    int position = -1;
    // The scan may find notes stored behind the phrase's end, so those are rejected. Of the others
    // the smallest line is the nearest.
    if (phrase->ScanColumn(column, start, position, false) != -1 && position < PhraseLength()) {
      found = found == -1 ? position : std::min(found, position);
    }
  }
  if (found != -1) SetCursorLine(found, 0);
}

void TInstrumentPhraseEditorView::JumpColumns(int direction) {
  TInstrumentPhrase* phrase = Phrase();
  const int columns = NoteColumnCount() + EffectColumnCount();
  if (!phrase || columns == 0) {
    return;
  }
  // Round the line: the note columns, then the effect columns.
  const int column = (CursorColumn() + direction + columns) % columns;
  if (column < NoteColumnCount()) {
    phrase->SetCursorInNoteColumn(column, 0);
  } else {
    phrase->SetCursorInEffectColumn(column - NoteColumnCount(), 0);
  }
}

void TInstrumentPhraseEditorView::JumpToNextColumn() { JumpColumns(1); }

void TInstrumentPhraseEditorView::JumpToPreviousColumn() { JumpColumns(-1); }

// ---- columns

void TInstrumentPhraseEditorView::IncreaseNumberOfColumns() {
  TInstrumentPhrase* phrase = Phrase();
  if (!phrase) {
    return;
  }
  // The side the cursor is on decides which kind of column is added, within the limits the phrase
  // gives.
  if (phrase->IsCursorInEffectColumns()) {
    if (EffectColumnCount() < phrase->MaxVisibleEffectColumns()) {
      phrase->SetNumberOfVisibleEffectColumns(EffectColumnCount() + 1);
    }
  } else if (NoteColumnCount() < phrase->MaxVisibleNoteColumns()) {
    phrase->SetNumberOfVisibleNoteColumns(NoteColumnCount() + 1);
  }
}

void TInstrumentPhraseEditorView::DecreaseNumberOfColumns() {
  TInstrumentPhrase* phrase = Phrase();
  if (!phrase) {
    return;
  }
  if (phrase->IsCursorInEffectColumns()) {
    if (EffectColumnCount() > phrase->MinVisibleEffectColumns()) {
      phrase->SetNumberOfVisibleEffectColumns(EffectColumnCount() - 1);
    }
  } else if (NoteColumnCount() > phrase->MinVisibleNoteColumns()) {
    phrase->SetNumberOfVisibleNoteColumns(NoteColumnCount() - 1);
  }
}

// The visibility flags come as pairs of getter and setter; passing them as member pointers lets
// one method serve all the toggles below.
void TInstrumentPhraseEditorView::ToggleColumnFlag(
    bool (TPatternLineContainer::*isVisible)() const,
    void (TPatternLineContainer::*setVisible)(bool)) {
  if (TInstrumentPhrase* phrase = Phrase()) {
    (phrase->*setVisible)(!(phrase->*isVisible)());
  }
}

void TInstrumentPhraseEditorView::ToggleInstrumentColumn() {
  ToggleColumnFlag(&TLineColumns::InstrumentColumnIsVisible,
                   &TLineColumns::SetInstrumentColumnVisible);
}

void TInstrumentPhraseEditorView::ToggleVolumeColumn() {
  ToggleColumnFlag(&TLineColumns::VolumeColumnIsVisible, &TLineColumns::SetVolumeColumnVisible);
}

void TInstrumentPhraseEditorView::TogglePanningColumn() {
  ToggleColumnFlag(&TLineColumns::PanningColumnIsVisible, &TLineColumns::SetPanningColumnVisible);
}

void TInstrumentPhraseEditorView::ToggleDelayColumn() {
  ToggleColumnFlag(&TLineColumns::DelayColumnIsVisible, &TLineColumns::SetDelayColumnVisible);
}

void TInstrumentPhraseEditorView::ToggleSampleEffectsColumn() {
  ToggleColumnFlag(&TLineColumns::SampleEffectsColumnIsVisible,
                   &TLineColumns::SetSampleEffectsColumnVisible);
}

void TInstrumentPhraseEditorView::ToggleColumnMute() {
  const TInstrumentPhrase* phrase = Phrase();
  // Muting and soloing belong to note columns; with the cursor among the effects nothing happens.
  if (phrase && phrase->IsCursorInNoteColumns()) ToggleNoteColumnMute(phrase->CursorNoteColumnIndex());
}

void TInstrumentPhraseEditorView::ToggleColumnSolo() {
  const TInstrumentPhrase* phrase = Phrase();
  if (phrase && phrase->IsCursorInNoteColumns()) ToggleNoteColumnSolo(phrase->CursorNoteColumnIndex());
}

void TInstrumentPhraseEditorView::ToggleNoteColumnMute(int column) {
  if (TInstrumentPhrase* phrase = Phrase()) phrase->ToggleNoteColumnMute(column);
}

void TInstrumentPhraseEditorView::ToggleNoteColumnSolo(int column) {
  if (TInstrumentPhrase* phrase = Phrase()) phrase->ToggleNoteColumnSolo(column);
}

void TInstrumentPhraseEditorView::ScrollSideways(int direction) {
  // One step is the content scroller's own step width, shared by the wheel, Alt scrolling and
  // AutoScroll.
  const int step = mpContentScrollerView->ScrollStep().mX;
  mpScrollerView->SetHorizontalOffset(mpScrollerView->HorizontalOffset() + direction * step, false);
}

bool TInstrumentPhraseEditorView::WheelLines(int32_t x, int32_t y, int32_t flags, int direction) {
  if (!IsInContentArea(x, y)) {
    return false;
  }
  if (flags & kMouseFlagAlt) {
    ScrollSideways(direction);
  } else {
    SetCursorLine(CursorLine() + direction, 0);
  }
  return true;
}

bool TInstrumentPhraseEditorView::OnMouseWheelUp(int32_t x, int32_t y, int32_t flags) {
  return WheelLines(x, y, flags, -1);
}

bool TInstrumentPhraseEditorView::OnMouseWheelDown(int32_t x, int32_t y, int32_t flags) {
  return WheelLines(x, y, flags, 1);
}

bool TInstrumentPhraseEditorView::OnMouseWheelLeft(int32_t, int32_t, int32_t) {
  // Sideways turns count as handled even without a phrase, whereas turns up and down outside the
  // content area are passed on.
  if (Phrase()) ScrollSideways(-1);
  return true;
}

bool TInstrumentPhraseEditorView::OnMouseWheelRight(int32_t, int32_t, int32_t) {
  if (Phrase()) ScrollSideways(1);
  return true;
}

void TInstrumentPhraseEditorView::IncreasePhraseLength() {
  // The limit is tested here as well as in ResizePhrase, so that at the maximum no unchanged
  // length is written to the phrase.
  if (Phrase() && PhraseLength() < kMaxLines) ResizePhrase(PhraseLength() + 1);
}

void TInstrumentPhraseEditorView::DecreasePhraseLength() {
  if (Phrase() && PhraseLength() > 1) ResizePhrase(PhraseLength() - 1);
}

}  // namespace velmora
