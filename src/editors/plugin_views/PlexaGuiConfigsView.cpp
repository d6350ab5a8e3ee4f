/*
 * Builds a settings page from two racks of controls, General and Phrase Editor, stacked in one
 * column layout above a filler. The constructor assembles everything, and the controls are made
 * directly on the preference values, so there is no separate step here that copies settings in or
 * out. The compact mode value comes from the caller, the others from preference singletons. Where
 * a singleton has no instance its controls are left out and the page is still built.
 */
#include "editors/plugin_views/PlexaGuiConfigsView.h"

#include "editors/phrase/PatternEditorPrefs.h"
#include "editors/plugin_views/ImportOptionsViews.h"
#include "editors/plugin_views/PlexaFileConfigsView.h"
#include "foundation/product/ProductMacros.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/skins/pages/ConfigsPageFactories.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/Button.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueBox.h"

namespace velmora {

namespace {

constexpr int32_t kGuiPageHeight = 470;
constexpr int32_t kGuiRowHeight = 18;
// The font and spacing row fits the page's 330 pixels.
constexpr int32_t kSpacingBoxWidth = 40;
constexpr int32_t kFrameRateBoxWidth = 48;
constexpr int32_t kNarrowControlWidth = 62;

TPtr<TRackView> NewGuiRack(const char16_t* caption) {
  const TPtr<TRackView> rack = NewConfigsPageColumnRack();
  rack->SetSpacing(4, 0);
  rack->AddChild(NewConfigsPageCaption(ExpandProductMacros(TString(caption))));
  return rack;
}

// Parts groups of controls within a rack, on top of the rack's own spacing of 4.
void AddGuiSpacer(TRackView& rack) { AddSpacer(rack, TSurfaceSize{6, 6}); }

// Unlike NewLabelRow, this expands no product macros itself; the texts are passed on as given.
void AddSwitch(TRackView& rack, TValue<bool>& value, const char16_t* caption,
               const char16_t* toolTip = u"") {
  rack.AddChild(NewCaptionedSwitch(value, TString(caption), TString(toolTip)));
}

// The tooltip must not be null, since its first character is read; an empty string leaves the row
// without one.
TPtr<TView> NewLabelRow(const char16_t* label, const TPtr<TView>& control,
                        const char16_t* toolTip) {
  const TPtr<TView> row = TViewPair::WithLabel(ExpandProductMacros(TString(label)), control, -1);
  if (*toolTip) row->SetToolTip(ExpandProductMacros(TString(toolTip)));
  return row;
}

TPtr<TValueBox<int>> NewSpacingBox(TValue<int>& value) {
  TPtr<TValueBox<int>> box(new TValueBox<int>(value, TRange<int>{0, 10}));
  // Dragged, typed or wheeled: arrows would leave the digits no room.
  box->SetStepButtonsVisible(false);
  box->SetSize(kSpacingBoxWidth, kGuiRowHeight);
  return box;
}

}  // namespace

// The racks are added from top to bottom, with the filler last. The general rack must be built
// before the size is set, because its width becomes that of both the layout and the page; the
// phrase editor rack has no say in it.
TPlexaGuiConfigsView::TPlexaGuiConfigsView(TValue<bool>& alwaysStartInCompactMode)
    : mpLayout(NewConfigsPageColumnLayout()) {
  mpGeneralRack = NewGeneralRack(alwaysStartInCompactMode);
  mpPhraseEditorRack = NewPhraseEditorRack();
  mpLayout->AddChild(mpGeneralRack);
  mpLayout->AddChild(mpPhraseEditorRack);
  mpLayout->AddChild(NewConfigsPageFiller());
  AddChild(mpLayout);
  const int32_t width = mpGeneralRack->Width();
  mpLayout->SetSize(width, kGuiPageHeight);
  SetSize(width, kGuiPageHeight);
}

TPlexaGuiConfigsView::~TPlexaGuiConfigsView() = default;

TPtr<TRecolorableBitmap> TPlexaGuiConfigsView::Icon() const {
  return LoadSkinBitmap<TRecolorableBitmap>(TString(u"Icons/PrefsGui.bmp"));
}

// The two preference objects are tested separately. Without the graphics one the rack returns
// early, holding the switches added so far, and mpFrameRateBox is not assigned.
TPtr<TRackView> TPlexaGuiConfigsView::NewGeneralRack(TValue<bool>& alwaysStartInCompactMode) {
  const TPtr<TRackView> rack = NewGuiRack(u"General");
  AddSwitch(*rack, alwaysStartInCompactMode, u"Always start in compact mode");
  AddGuiSpacer(*rack);
  if (TBaseViewsPrefs* views = TBaseViewsPrefs::Instance()) {
    AddSwitch(*rack, views->mShowTooltips, u"Show tooltips");
    AddSwitch(*rack, views->mWarpCursorOnDrag, u"Mouse warping (disable for tablet pens)");
  }
  TGraphPortPrefs* graphics = TGraphPortPrefs::Instance();
  if (!graphics) return rack;
  AddSwitch(*rack, graphics->mVisualEffects, u"GUI effects & animations");
  AddGuiSpacer(*rack);
  AddSwitch(*rack, graphics->mCompatibilityBlitMode,
            u"More compatible GFX updates (might be slower)",
            u"Try disabling this if you're having problems with multi-monitor setups.");

  mpFrameRateBox = new TValueBox<int>(graphics->mMaxFrameRate, TRange<int>{5, 100});
  mpFrameRateBox->SetSize(kFrameRateBoxWidth, kGuiRowHeight);
  // The callback holds a weak pointer to the switch's value and captures nothing else, so it can
  // outlast the preferences: once they are gone the box reports itself disabled. Otherwise it is
  // enabled just while the limit is switched on.
  TWeakPtr<TObservableBaseType<bool>> apply(&graphics->mApplyFrameRate);
  mpFrameRateBox->SetEnabledCallback([apply] { return apply && apply->Value(); });
  const TPtr<TView> number = TViewPair::WithTrailingLabel(mpFrameRateBox, TString(u"fps"), -1);
  const TPtr<TView> limit =
      NewCaptionedSwitch(graphics->mApplyFrameRate, TString(u"Limit frame rate to"), TString());
  // Pairs nest here: the switch on the left, the number with its unit on the right, so one tooltip
  // covers the whole row.
  const TPtr<TView> row(new TViewPair(limit, number, 0));
  row->SetToolTip(ExpandProductMacros(
      TString(u"The number of times per second $MProductString updates the screen.")));
  rack->AddChild(row);
  return rack;
}

// Without the pattern editor's preferences, the rack holds its caption alone.
TPtr<TRackView> TPlexaGuiConfigsView::NewPhraseEditorRack() {
  const TPtr<TRackView> rack = NewGuiRack(u"Phrase Editor");
  TPatternEditorPrefs* prefs = TPatternEditorPrefs::Instance();
  if (!prefs) return rack;
  AddSwitch(*rack, prefs->mInstantDragAndDropInPatternEditor, u"Instant drag & drop",
            u"Defines the behavior when dragging a selection in the phrase editor:\n"
            u"'Enabled': content is dragged immediately\n"
            u"'Disabled': content is not dragged until mouse button has been held down for a "
            u"short while, making it easier to make new selections without worrying about "
            u"accidental dragging");
  AddGuiSpacer(*rack);
  AddSwitch(*rack, prefs->mHideZeroPatternEffects, u"Hide 0's in effect columns");
  AddSwitch(*rack, prefs->mSyntaxHighlightingInPattern,
            u"Syntax highlighting (color-code FX commands)");
  AddGuiSpacer(*rack);

  // One bool shown as two texts side by side, so both formats can be read at once.
  TPtr<TSwitchButton<bool>> format(
      new TSwitchButton<bool>(prefs->mPatternNrFormatIsHex, kSwitchSideBySide));
  format->SetTexts(TString(u"Hex"), TString(u"Dec"));
  format->SetSize(kNarrowControlWidth, kGuiRowHeight);
  rack->AddChild(NewLabelRow(u"Line number format ", format, u""));
  AddGuiSpacer(*rack);

  // A row inside the column rack, with no margin to save width. The controls take 62 + 40 + 40 =
  // 142 of the 330 pixels, which leaves 188 for the three labels and their gaps; a wider control
  // or longer label has to fit in that.
  const TPtr<TRackView> row(new TRowRack());
  row->SetMargin(0);
  // The labels' own 4 pixels part the three pairs.
  row->SetSpacing(0, 0);
  const TPtr<TPopUpMenu> font = NewEnumPopUp(prefs->mPatternFont, kNarrowControlWidth);
  row->AddChild(NewLabelRow(u"Font size ", font, u""));
  row->AddChild(NewLabelRow(u"H-Spacing ", NewSpacingBox(prefs->mPatternHSpacing),
                            u"Horizontal line spacing."));
  row->AddChild(NewLabelRow(u"V-Spacing ", NewSpacingBox(prefs->mPatternVSpacing),
                            u"Vertical line spacing."));
  rack->AddChild(row);
  return rack;
}

}  // namespace velmora
