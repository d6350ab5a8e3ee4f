/*
 * Shows the identicon of the song's selected instrument phrase, with the phrase name drawn rotated
 * over it. A change of selection runs AttachPhrase, which swaps the child view and moves the name
 * observer to the new phrase. Refresh then gives that child the lines the player engine reports
 * for the phrase, as fractions of its length. The observed phrase is kept in mpPhrase, so the
 * observer comes off the phrase it was added to, not off whatever is selected by then.
 */
#include "editors/phrase/grid/InstrumentPhraseGridView.h"
#include "editors/small_views/IdenticonView.h"
#include "foundation/product/ProductMacros.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/ContextMenu.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerSong.h"

namespace velmora {

TInstrumentPhraseIdenticonView::TInstrumentPhraseIdenticonView(TVelmoraSong* song,
                                                               TInstrumentPhraseGridView* grid)
    : mpGridView(grid), mpSong(song) {
  mLines.Reserve(16);
  mPositions.reserve(16);
  mpSong->SelectedPhraseBang().AddObserver(
      this, &TInstrumentPhraseIdenticonView::OnSelectedPhraseChanged);
  // The observer reports later changes only, so the phrase that is selected already has to be
  // attached by hand.
  AttachPhrase();
}

TInstrumentPhraseIdenticonView::~TInstrumentPhraseIdenticonView() {
  mpSong->SelectedPhraseBang().RemoveObserver(
      this, &TInstrumentPhraseIdenticonView::OnSelectedPhraseChanged);
  if (TInstrumentPhrase* phrase = mpPhrase.Get()) {
    phrase->Name().RemoveObserver(this, &TInstrumentPhraseIdenticonView::OnNameChanged);
  }
}

TInstrumentPhrase* TInstrumentPhraseIdenticonView::SelectedPhrase() const {
  // Gives null both for no selection and for a selected phrase of another type; AttachPhrase
  // treats the two alike and shows no identicon.
  return dynamic_cast<TInstrumentPhrase*>(mpSong->SelectedPhrase());
}

void TInstrumentPhraseIdenticonView::AttachPhrase() {
  // The old phrase must lose its observer before mpPhrase is overwritten, as nothing else here
  // remembers which phrase that was.
  if (TInstrumentPhrase* old = mpPhrase.Get()) {
    old->Name().RemoveObserver(this, &TInstrumentPhraseIdenticonView::OnNameChanged);
  }
  if (mpIdenticon) RemoveChild(mpIdenticon.Get());
  mpIdenticon = nullptr;
  TInstrumentPhrase* phrase = SelectedPhrase();
  mpPhrase = phrase;
  if (phrase) {
    phrase->Name().AddObserver(this, &TInstrumentPhraseIdenticonView::OnNameChanged);
    mpIdenticon = new TTrackIdenticonView(phrase);
    AddChild(mpIdenticon);
    // The new child has no size or colour from this view yet, so both handlers are called by hand
    // instead of waiting for the next resize or skin change.
    OnResized();
    OnSkinChanged();
  }
  Invalidate();
}

void TInstrumentPhraseIdenticonView::OnSelectedPhraseChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) AttachPhrase();
}

void TInstrumentPhraseIdenticonView::OnNameChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) Invalidate();
}

void TInstrumentPhraseIdenticonView::OnResized() {
  // Inside a margin of two pixels.
  if (mpIdenticon) {
    mpIdenticon->SetPosition(2, 2);
    // A view of 60 by 40 gives a child of 56 by 36; below four pixels the size stays at 0 rather
    // than going negative.
    mpIdenticon->SetSize(std::max(0, Width() - 4), std::max(0, Height() - 4));
  }
}

void TInstrumentPhraseIdenticonView::OnSkinChanged() {
  if (mpIdenticon) {
    mpIdenticon->SetColor(
        ScaleColor(AutomationThemeColor(TSkinColors::kAutomationLineFill), 0.65f));
  }
}

void TInstrumentPhraseIdenticonView::Refresh() {
  const TInstrumentPhrase* phrase = mpPhrase.Get();
  if (!mpIdenticon || !phrase) return;
  mLines.ClearCount();
  const TInstrumentPhraseGenerator* generator = phrase->PhraseGenerator();
  const TVelmoraInstrument* instrument = generator ? generator->Instrument() : nullptr;
  if (TPlayerEngine* engine = TPlayerEngine::Instance(); engine && instrument) {
    // The list is cleared once before the loop and passed to each track's call, so the same phrase
    // can be reported from several tracks.
    for (int track = 0; track < mpSong->TrackCount(); ++track) {
      engine->PlayerSong().ActivePhraseLines(track, instrument->InstrumentIndex(),
                                             phrase->PhraseIndex(), mLines);
    }
  }
  const float lines = float(std::max(1, phrase->NumberOfLines()));
  // Counts are compared first, since the loop may index mPositions only when both lists are
  // equally long. Exact float comparison works here: the same line over the same length gives the
  // same value.
  bool changed = size_t(mLines.Count()) != mPositions.size();
  for (int i = 0; !changed && i < mLines.Count(); ++i) {
    changed = float(mLines[i]) / lines != mPositions[size_t(i)];
  }
  if (!changed) return;
  mPositions.clear();
  for (int i = 0; i < mLines.Count(); ++i) mPositions.push_back(float(mLines[i]) / lines);
  mpIdenticon->SetMarkerPositions(mPositions);
}

bool TInstrumentPhraseIdenticonView::OnMouseDoubleClick(int32_t, int32_t, int32_t) {
  if (TInstrumentPhraseGridView* grid = mpGridView.Get()) grid->OpenEditor();
  return true;
}

bool TInstrumentPhraseIdenticonView::OnRightMouseUp(int32_t x, int32_t y, int32_t flags) {
  if (IsRepeatedClick(flags)) return false;
  TInstrumentPhraseGridView* grid = mpGridView.Get();
  if (grid && MainFrame()) {
    TMenuEntry::TEntries entries;
    // The menu action can run after this handler has returned, so it holds its own pointer to the
    // grid.
    const TPtr<TInstrumentPhraseGridView> keep(grid);
    entries.Append(NewMenuEntry(ExpandProductMacros(TString(u"Open Editor")),
                                [keep] { keep->OpenEditor(); }));
    TPtr<TContextMenu> menu(
        new TContextMenu(this, TString(u"Phrase Identicon"), entries, TPoint{x, y}, false));
  }
  return true;
}

void TInstrumentPhraseIdenticonView::DrawOverlay(TSurface& surface) {
  const TInstrumentPhrase* phrase = mpPhrase.Get();
  const TSkin* skin = TSkin::Instance();
  if (!mpIdenticon || !phrase || !skin) return;
  const TRect r = AbsoluteRect();
  // The text is rotated and runs along the height, so the name is fitted to that: a view 100 high
  // leaves 92 pixels.
  const TString name = FitTextToWidth(phrase->DisplayName(), r.mHeight - 8, TFontRole::kStandard);
  const TColor fill = AutomationThemeColor(TSkinColors::kAutomationLineFill);
  skin->DrawOutlinedRotatedText(surface, TRect{r.mX + 3, r.mY, r.mWidth, r.mHeight}, name, 2,
                                ScaleColor(fill, 1.25f), ScaleColor(fill, 0.35f), 3,
                                TFontRole::kStandard);
}

}  // namespace velmora
