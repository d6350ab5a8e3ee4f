/*
 * Shows the selected instrument's preset above one line of its comments and routes clicks to the
 * preset menu, the file actions and the comments dialog. A change of the song's selection moves
 * the observers from the old instrument to the new one and hands the new one to the preset
 * chooser. Notifications from the observed instrument just invalidate the view, because drawing
 * reads the description afresh. The song and the observed instrument are held weakly, so teardown
 * checks each before it removes observers.
 */
#include "editors/plugin_views/PlexaInstrumentChooser.h"

#include "editors/envelopes_presets/presets/PresetChooserView.h"
#include "editors/plugin_views/CommentsDialogs.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/FileDialogs.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/BitmapView.h"
#include "gui/views/Button.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/SkinBitmaps.h"
#include "model/devices/presets/PresetLibraries.h"
#include "model/instrument/InstrumentGlobalProperties.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

TString ChooserText(const char16_t* text) { return ExpandProductMacros(TString(text)); }

// The normal and the hover state use the same file. The final colours are not set here but in
// OnSkinChanged(), so an icon added to the row must also join the list there.
TPtr<TRecolorableBitmapView> ChooserIcon(const char16_t* path, const char16_t* tooltip,
                                         const TBitmapView::THandler& click) {
  const TString file(path);
  const TPtr<TRecolorableBitmapView> icon(new TRecolorableBitmapView(LoadKeyedSkinIcon(file)));
  icon->SetHoverBitmap(LoadKeyedSkinIcon(file));
  icon->UseColorKey(TColor{0, 0, 0});
  icon->SetToolTip(ChooserText(tooltip));
  icon->SetClickHandler(click);
  return icon;
}

// The comment lines, each trimmed.
TStringList TrimmedComments(TVelmoraInstrument& instrument) {
  TStringList lines;
  auto& comments = instrument.GlobalProperties().Comments();
  // Blank lines stay in the list as empty strings, so an index here matches the index of the
  // comment.
  for (int i = 0; i < comments.Count(); ++i) {
    TString line = comments[i].Value();
    lines.Append(line.Trim());
  }
  return lines;
}

constexpr int32_t kArrowSize = 18;
constexpr int32_t kPresetHeight = 18;
constexpr int32_t kDescriptionHeight = 14;

}  // namespace

TPlexaInstrumentChooser::TPlexaInstrumentChooser(TVelmoraSong* song) : mpSong(song) {
  mpPresetChooser = new TPresetChooserView(&SelectedOrFirstInstrument(*song), 1);
  mpPresetChooser->SetSize(100, kPresetHeight);
  // The chooser's own arrow is hidden because the separate arrow button opens the same menu.
  mpPresetChooser->HideArrow();
  AddChild(mpPresetChooser);

  mpArrowButton = new TButton();
  const TPtr<TBitmap> arrow = LoadSkinBitmap<TBitmap>(TString(u"Icons/ArrowDown.bmp"));
  mpArrowButton->SetBitmaps(arrow, arrow, true);
  mpArrowButton->SetSize(kArrowSize, kArrowSize);
  mpArrowButton->SetClickedCallback([this] { OpenPresetMenu(); });
  AddChild(mpArrowButton);

  mpIconRow = new TDynamicRowLayoutView();
  mpIconRow->SetMargin(3);
  mpInfoIcon = ChooserIcon(u"Icons/Info.bmp", u"Show/edit instrument's comments and name.",
                           [this] { ShowComments(); });
  mpLoadIcon = ChooserIcon(u"Icons/Load.bmp", u"Load an instrument from the file system.",
                           [this] { LoadInstrument(); });
  mpSaveIcon = ChooserIcon(u"Icons/Save.bmp", u"Save instrument to the file system or user library.",
                           [this] { SaveInstrument(); });
  mpIconRow->AddChild(mpInfoIcon);
  mpIconRow->AddChild(mpLoadIcon);
  mpIconRow->AddChild(mpSaveIcon);
  // Measured once all three icons are in the row. DescriptionRect() and OnResized() both rely on
  // this width.
  mpIconRow->SetSizeFromSize(mpIconRow->MinimumSize());
  AddChild(mpIconRow);

  // OnResized() dereferences the chooser, the arrow button and the icon row, so the size is set
  // after they exist.
  SetSize(100, 36);
  song->SelectedInstrumentBang().AddObserver(this, &TPlexaInstrumentChooser::OnSelectedInstrumentChanged);
  AttachToSelectedInstrument();
  // The icons have had no recolour colours until this call.
  OnSkinChanged();
}

TPlexaInstrumentChooser::~TPlexaInstrumentChooser() {
  // The song and the instrument can each be gone before this view, so they are checked separately.
  if (TVelmoraSong* song = mpSong.Get()) {
    song->SelectedInstrumentBang().RemoveObserver(this,
                                                  &TPlexaInstrumentChooser::OnSelectedInstrumentChanged);
  }
  if (TVelmoraInstrument* old = mObserved.Get()) ObserveInstrument(*old, false);
}

TView& TPlexaInstrumentChooser::IconRow() const { return *mpIconRow; }

TVelmoraInstrument& TPlexaInstrumentChooser::Instrument() const {
  return SelectedOrFirstInstrument(*mpSong.Get());
}

void TPlexaInstrumentChooser::ObserveInstrument(TVelmoraInstrument& instrument, bool observe) {
  auto& comments = instrument.GlobalProperties().Comments();
  // Adding and removing walk the same list, so an observable added here is also released when the
  // instrument changes or the view goes.
  TObservable* observables[] = {&instrument.PresetListChangedBang(), &instrument.PresetChangedBang(),
                                &comments.ChangedObservable(), &comments.AnyChangeObservable()};
  for (TObservable* observable : observables) {
    if (observe) {
      observable->AddObserver(this, &TPlexaInstrumentChooser::OnInstrumentChanged);
    } else {
      observable->RemoveObserver(this, &TPlexaInstrumentChooser::OnInstrumentChanged);
    }
  }
}

void TPlexaInstrumentChooser::AttachToSelectedInstrument() {
  TVelmoraInstrument& selected = Instrument();
  // The same instrument may be reported again. Skipping it keeps each observer registered once.
  if (mObserved.Get() != &selected) {
    // Null on the first attach, or when the old instrument has already been destroyed. There is
    // nothing to remove then.
    if (TVelmoraInstrument* old = mObserved.Get()) ObserveInstrument(*old, false);
    mObserved = &selected;
    ObserveInstrument(selected, true);
  }
  mpPresetChooser->SetPresetNode(&selected);
}

void TPlexaInstrumentChooser::OnSelectedInstrumentChanged(TObservable* /*sender*/,
                                                          TNotificationKind kind) {
  // Observers hear of a change before and after it. The new selection can be read only after it.
  if (kind != kNotifyAfterChange) return;
  AttachToSelectedInstrument();
  Invalidate();
}

void TPlexaInstrumentChooser::OnInstrumentChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) Invalidate();
}

TString TPlexaInstrumentChooser::Description() const {
  TVelmoraInstrument& instrument = Instrument();
  // The default preset name counts as no selection, whatever the comments say, except while the
  // instrument loads from a file.
  if (instrument.SelectedPresetName() == DefaultPresetName() && !instrument.IsLoadingFromFile()) {
    return ChooserText(u"No preset selected");
  }
  const TStringList lines = TrimmedComments(instrument);
  // Only the first line counts: the comments "" and "Warm pad" still give "No description
  // available".
  if (lines.Count() == 0 || lines[0].IsEmpty()) return ChooserText(u"No description available");
  return lines[0];
}

TRect TPlexaInstrumentChooser::DescriptionRect() const {
  // Ends where the icon row starts.
  return TRect{4, Height() - 18, Width() - mpIconRow->Width() - 4, kDescriptionHeight};
}

TColor TPlexaInstrumentChooser::DescriptionColor() {
  return MixColors(MainThemeColor(TSkinColors::kValueBoxBack), 167,
                   MainThemeColor(TSkinColors::kValueBoxFont));
}

TString TPlexaInstrumentChooser::ToolTip() const {
  const TStringList lines = TrimmedComments(Instrument());
  // The hint needs an empty comments list. Unlike Description(), this does not look at the preset
  // name.
  if (lines.Count() == 0) return ChooserText(u"Click to load, store or manage instrument presets.");
  TString text;
  for (int i = 0; i < lines.Count(); ++i) {
    if (i > 0) text += TString(u"\n");
    text += lines[i];
  }
  return text.Trim();
}

void TPlexaInstrumentChooser::OpenPresetMenu() { mpPresetChooser->InvokeAction(); }

void TPlexaInstrumentChooser::LoadInstrument() {
  // The dialog's loop may close the editor or change the song's instruments:
  // the view stays alive and the instrument is looked up again after it.
  const TPtr<TPlexaInstrumentChooser> keep(this);
  const TString path = OpenFileDialog(Instrument().PresetFileWildcards(), TDirectory(),
                                      ChooserText(u"Load Instrument Preset"));
  // An empty path leaves the instrument as it was. With no instruments left, the lookup below
  // would have nothing to return.
  if (path.IsEmpty() || mpSong->InstrumentCount() == 0) return;
  // Loading replaces the instrument: the new one keeps the preset's name.
  const TPresetChooserView::TActionScope scope(mpPresetChooser.Get());
  Instrument().LoadPreset(path);
}

void TPlexaInstrumentChooser::SaveInstrument() { Instrument().SavePresetAs(); }

void TPlexaInstrumentChooser::ShowComments() { TInstrumentCommentsDialog::Show(mpSong.Get()); }

bool TPlexaInstrumentChooser::WantsMouseCapture(int32_t x, int32_t y, int32_t flags) {
  // The children's whole rectangles are theirs, margins included.
  for (const TView* child : {static_cast<const TView*>(mpPresetChooser.Get()),
                             static_cast<const TView*>(mpArrowButton.Get()),
                             static_cast<const TView*>(mpIconRow.Get())}) {
    // False leaves the press to the child. A press elsewhere, such as on the description, goes to
    // the base class and can end in OnMouseUp(), which opens the preset menu.
    if (child->ContainsPoint(x, y)) return false;
  }
  return TControl::WantsMouseCapture(x, y, flags);
}

bool TPlexaInstrumentChooser::OnMouseUp(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  if (!IsEnabled() || !MainFrame()) return false;
  mpPresetChooser->InvokeAction();
  return true;
}

void TPlexaInstrumentChooser::Draw(TSurface& surface) {
  const TRect rect = AbsoluteRect();
  TBackgroundView(kBackgroundSunkenPanel).DrawStyle(surface, rect);
  const TRect place = DescriptionRect();
  const TString text = FitTextToWidth(Description(), place.mWidth, TFontRole::kStandard);
  // DescriptionRect() is relative to the view, while drawing is absolute: a view at 200, 10 draws
  // a description placed at 4, 18 at 204, 28.
  DrawSkinText(surface, TRect{rect.mX + place.mX, rect.mY + place.mY, place.mWidth, place.mHeight},
               text, 0, DescriptionColor(), TFontRole::kStandard);
}

void TPlexaInstrumentChooser::OnResized() {
  mpPresetChooser->SetPosition(2, 2);
  // At width 100 with the arrow 18 wide, the chooser gets 78 and spans 2 to 80, and the arrow
  // starts at 82.
  mpPresetChooser->SetSize(Width() - mpArrowButton->Width() - 4, kPresetHeight);
  mpArrowButton->SetPosition(Width() - mpArrowButton->Width(), 0);
  mpIconRow->SetPosition(Width() - mpIconRow->Width(), Height() - mpIconRow->Height());
}

void TPlexaInstrumentChooser::OnSkinChanged() {
  const TColor font = MainThemeColor(TSkinColors::kBodyFont);
  const TColor back = MainThemeColor(TSkinColors::kBodyBack);
  for (const TPtr<TRecolorableBitmapView>& icon : {mpInfoIcon, mpLoadIcon, mpSaveIcon}) {
    icon->SetRecolorColors(font, back);
  }
}

}  // namespace velmora
