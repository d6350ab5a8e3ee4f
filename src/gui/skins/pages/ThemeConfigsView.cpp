/*
 * Lays out the theme page as four blocks (files, colour, global filter, graphics) and connects its
 * controls to the shared skin colours. Linked values call getters and setters of the page, which
 * work on the colours object directly, so there is no apply step for an edit. A changed colour
 * passes through SetRecord, which stores its HSV record, has the filter applied to it, redraws the
 * windows and repaints the colour popup. Shade, contrast and texture changes take a shorter way
 * that updates textures and invalidates the main window. Saving, importing and deleting end with
 * the browser reading its tree again.
 */
#include "gui/skins/pages/ThemeConfigsView.h"

#include <algorithm>

#include "foundation/files/Directory.h"
#include "foundation/system/FileDialogs.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/pages/ConfigsPageFactories.h"
#include "gui/skins/pages/ThemeBrowser.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/Button.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/SwitchableView.h"
#include "gui/views/TextField.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "gui/views/ViewWindow.h"
#include "gui/widgets/ColorPicker.h"
#include "gui/widgets/DeviceSlider.h"
#include "gui/widgets/HexCharConverter.h"
#include "gui/widgets/SwitchButton.h"

namespace velmora {

namespace {

// Sliders and labelled rows share this label width, which lines up the controls of the different
// blocks.
constexpr int32_t kPageLabelWidth = 68;
constexpr int32_t kPageValueWidth = 60;
constexpr int32_t kPageHeight = 470;
constexpr int32_t kRowHeight = 18;
constexpr int32_t kFileButtonWidth = 64;
constexpr int32_t kSwatchBitmapWidth = 14;
constexpr int32_t kSwatchBitmapHeight = 12;
const char16_t kDegreeSign[] = u"\u00B0";

// One slider's label, range, default and polarity. The range is that of the stored value, which
// may differ from the range shown to the user.
struct TSliderSetup {
  const char16_t* mLabel;
  float mMinimum;
  float mMaximum;
  float mDefault;
  bool mBipolar;
};

// Indexed by TSliderKind, so the rows must keep the order of that enum. The labels Hue, Saturation
// and Value occur twice: first for the chosen colour, with 0..1 ranges, then for the global
// filter, with ranges around zero.
const TSliderSetup kSliderSetups[TThemeConfigsView::kSliderCount] = {
    {u"Red", 0.0f, 1.0f, 1.0f, false},         {u"Green", 0.0f, 1.0f, 1.0f, false},
    {u"Blue", 0.0f, 1.0f, 1.0f, false},        {u"Hue", 0.0f, 1.0f, 1.0f, false},
    {u"Saturation", 0.0f, 1.0f, 1.0f, false},  {u"Value", 0.0f, 1.0f, 1.0f, false},
    {u"Hue", -180.0f, 180.0f, 0.0f, true},     {u"Saturation", -1.0f, 1.0f, 0.0f, true},
    {u"Value", -0.5f, 0.5f, 0.0f, true},       {u"Knob shade", 1.0f, 2.0f, 1.25f, false},
    {u"Body shade", 1.0f, 2.0f, 1.25f, false}, {u"Contrast", -0.5f, 0.5f, 0.0f, true},
};

TPtr<TValueConverter<float>> NewDisplayConverter(float minimum, float maximum,
                                                 const char16_t* unit) {
  return TPtr<TValueConverter<float>>(
      new TValueConverter<float>(TRange<float>{minimum, maximum}, TString(unit), TString(),
                                 DefaultFloatDisplayFormat(), FloatFormatString()));
}

// The slider's default converter (0..100 "%") unless its row shows its own.
TPtr<TValueConverter<float>> PageConverterOf(TThemeConfigsView::TSliderKind kind) {
  // The ranges here are what a row displays: hue is stored as 0..1 and shown as 0..360, filter
  // saturation is stored as -1..1 and shown as -100..100. Whoever changes a range in kSliderSetups
  // has to check its partner here.
  switch (kind) {
    case TThemeConfigsView::kRedSlider:
    case TThemeConfigsView::kGreenSlider:
    case TThemeConfigsView::kBlueSlider:
      return TPtr<TValueConverter<float>>(new THexCharConverter<float>(true));
    case TThemeConfigsView::kHueSlider: return NewDisplayConverter(0.0f, 360.0f, kDegreeSign);
    case TThemeConfigsView::kFilterHueSlider:
      return NewDisplayConverter(-180.0f, 180.0f, kDegreeSign);
    case TThemeConfigsView::kFilterSaturationSlider:
      return NewDisplayConverter(-100.0f, 100.0f, u"");
    case TThemeConfigsView::kFilterValueSlider: return NewDisplayConverter(-50.0f, 50.0f, u"");
    default: return {};
  }
}

// The instance can be missing, so the code below tests the pointer before it touches the colours.
TSkinColors* Colors() { return TSkinColors::Instance(); }

TStringList ThemeFileFilters(bool withXml) {
  TStringList filters;
  filters.Append(ThemeFileWildcard());
  // The test avoids listing the same filter twice when the theme wildcard is itself "*.xml".
  if (withXml && ThemeFileWildcard() != u"*.xml") filters.Append(TString(u"*.xml"));
  return filters;
}

// Yes to "Overwrite existing theme file?" for the path.
bool MayOverwriteTheme(const TString& path) {
  // Only the answer 1 counts as consent; No and Cancel are treated alike. SaveTheme then writes
  // nothing, while ImportTheme merely skips the copy, having loaded the colours already.
  return AskYesNoCancel(
             TString::Format(
                 TString(u"The theme file '%s' already exists. Would you like to overwrite it?"),
                 path),
             TString(u"Overwrite existing theme file?")) == 1;
}

void InvalidateMainWindow() {
  if (TWindow* window = ApplicationMainWindow()) InvalidateWindowRecursive(window);
}

// Not empty, no path separator, neither "." nor "..": a name that stays
// inside the user themes folder.
bool IsSavableThemeName(const TString& name) {
  // The name is joined to the folder path as it stands, so "Night" passes but "Old/Night" is
  // refused, as it would lead into another folder.
  if (name.IsEmpty() || name == u"." || name == u"..") return false;
  for (int i = 0; i < name.Length(); ++i) {
    if (IsPathSeparatorChar(name.CharAt(i))) return false;
  }
  return true;
}

// A text button of the size with a tooltip, in the layout.
TPtr<TButton> AddPageButton(TView& parent, const TString& caption, const TSurfaceSize& size,
                            const TString& toolTip, const TButton::THandler& handler) {
  // The position is left at 0, 0 because the parents used here are layout views, which place their
  // children.
  const TPtr<TButton> button = AddTextButton(parent, TPoint{0, 0}, size, caption, handler, {});
  if (!toolTip.IsEmpty()) button->SetToolTip(toolTip);
  return button;
}

// A row labelled in the page's label width.
TPtr<TView> LabelledRow(const char16_t* label, const TPtr<TView>& view) {
  return TViewPair::WithLabel(TString(label), view, kPageLabelWidth);
}

}  // namespace

// The texture set names must be read before the graphics block is built, since that block copies
// them into its popup. The colour block sets the page's width, and the colour list is filled last,
// when its popup exists.
TThemeConfigsView::TThemeConfigsView() {
  ReadTextureSetNames();
  mpLayout = NewConfigsPageColumnLayout();
  mpLayout->AddChild(NewFilesBlock());
  const TPtr<TView> colors = NewColorBlock();
  mpLayout->AddChild(colors);
  mpLayout->AddChild(NewFilterBlock());
  mpLayout->AddChild(NewGraphicsBlock());
  AddChild(mpLayout);
  mpLayout->SetSize(colors->Width(), kPageHeight);
  SetSize(colors->Width(), kPageHeight);
  RefreshColorList();
}

TThemeConfigsView::~TThemeConfigsView() = default;

TPtr<TRecolorableBitmap> TThemeConfigsView::Icon() const {
  return LoadSkinBitmap<TRecolorableBitmap>(TString(u"Icons/PrefsThemes.bmp"));
}

// Appends to mTextureSetNames without clearing it, so it is meant to run once, from the
// constructor. "None" is added outside the sort and thereby stays at index 0, which TextureIndex
// also returns for a set it can't find.
void TThemeConfigsView::ReadTextureSetNames() {
  TDirectory folder = TDirectory::Resources();
  folder.Descend(TString(u"Skin")).Descend(TString(u"Textures"));
  TStringList names;
  folder.SubDirectoryNames(names, TString(u"*"));
  TList<TString> sets;
  for (const TString& name : names) {
    // A version control folder lying beside the sets is no texture set.
    if (name != u".svn") sets.Append(name);
  }
  sets.Sort([](const TString& a, const TString& b) { return a.CompareNatural(b) < 0; });
  mTextureSetNames.Append(TString(u"None"));
  for (const TString& name : sets) mTextureSetNames.Append(name);
}

// ---- the blocks

TPtr<TView> TThemeConfigsView::NewFilesBlock() {
  // The left column, with the browser above the name row, takes the flexible space; the right
  // column of buttons is held at its minimum width.
  const TPtr<TDynamicRowLayoutView> block(new TDynamicRowLayoutView());
  block->SetMargin(4);
  block->SetSpacing(1);
  block->SetBackgroundStyle(kBackgroundInnerBodyPanel);

  const TPtr<TDynamicColumnLayoutView> left(new TDynamicColumnLayoutView());
  left->SetBackgroundStyle(kBackgroundFramedBackPanel);
  left->SetMargin(2);
  left->SetSpacing(2);
  mpBrowser = new TThemeBrowser();
  mpBrowser->SetLengths(TPtr<TLengthPolicy>(new TDynamicLength(0, -1)),
                        TPtr<TLengthPolicy>(new TDynamicLength(0, -1)));
  // The callback keeps a bare pointer to the page, so the browser must not load a theme once the
  // page is gone.
  mpBrowser->SetThemeLoadedCallback([this](const TString& path) { OnThemeChosen(path); });
  left->AddChild(mpBrowser);
  const TPtr<TDynamicRowLayoutView> nameRow(new TDynamicRowLayoutView());
  nameRow->SetSpacing(2);
  // The field edits mThemeName itself. Loading or importing a theme writes to the same value, and
  // Save and Export read it, so the field and the file actions agree on one name.
  const TPtr<TTextField> nameField(new TTextField(mThemeName, kBackgroundTopLine));
  nameField->SetSize(80, kRowHeight);
  nameField->SetLengths(TPtr<TLengthPolicy>(new TDynamicLength(20, -1)),
                        TPtr<TLengthPolicy>(new TFixedLength(kRowHeight)));
  nameRow->AddChild(nameField);
  mpSaveButton = AddPageButton(*nameRow, TString(u"Save"), TSurfaceSize{46, kRowHeight},
                               TString(u"Enter a name, then click to save the current theme."),
                               [this] { SaveTheme(mThemeName.Value()); });
  // The button asks for its state, so nothing has to notify it when the name changes.
  mpSaveButton->SetEnabledCallback([this] { return CanSaveTheme(); });
  // The height is measured after the field and the button were added; measured earlier, it would
  // miss them.
  nameRow->SetLengths(TPtr<TLengthPolicy>(new TDynamicLength(0, -1)),
                      TPtr<TLengthPolicy>(new TFixedLength(nameRow->MinimumSize().mHeight)));
  left->AddChild(nameRow);
  left->SetLengths(TPtr<TLengthPolicy>(new TDynamicLength(0, -1)),
                   TPtr<TLengthPolicy>(new TDynamicLength(0, -1)));
  block->AddChild(left);

  const TPtr<TDynamicColumnLayoutView> right(new TDynamicColumnLayoutView());
  right->SetSpacing(2);
  const TSurfaceSize buttonSize{kFileButtonWidth, kRowHeight};
  AddPageButton(*right, TString(u"Import"), buttonSize, TString(u"Load a theme from a file."),
                [this] { ImportTheme(); });
  AddPageButton(*right, TString(u"Export"), buttonSize, TString(u"Save current theme to a file."),
                [this] { ExportTheme(); });
  AddSpacer(*right, TSurfaceSize{1, 4});
  mpDeleteButton = AddPageButton(*right, TString(u"Delete"), buttonSize,
                                 TString(u"Delete the selected theme."), [this] { DeleteTheme(); });
  mpDeleteButton->SetEnabledCallback([this] { return CanDeleteTheme(); });
  // The spring takes up the spare height and keeps the buttons together at the top.
  right->AddChild(TPtr<TView>(new TDynamicLayoutView::TVerticalSpring()));
  right->SetLengths(TPtr<TLengthPolicy>(new TFixedLength(right->MinimumSize().mWidth)),
                    TPtr<TLengthPolicy>(new TDynamicLength(0, -1)));
  block->AddChild(right);
  block->SetLengths(TPtr<TLengthPolicy>(new TDynamicLength(0, -1)),
                    TPtr<TLengthPolicy>(new TDynamicLength(0, -1)));
  return block;
}

// Makes the slider of one kind and ties it to the page. The linked value takes member functions
// that have no parameter for the kind, so each kind needs its own instance of the getter and
// setter templates. kGetters, kSetters and kSliderSetups are all indexed by kind and must stay in
// the same order: the last entry of each belongs to the contrast slider.
TPtr<TDeviceSlider<float>> TThemeConfigsView::NewSlider(TSliderKind kind) {
  using TGetter = float (TThemeConfigsView::*)() const;
  using TSetter = void (TThemeConfigsView::*)(float);
  static constexpr TGetter kGetters[kSliderCount] = {
      &TThemeConfigsView::SliderGetter<kRedSlider>,
      &TThemeConfigsView::SliderGetter<kGreenSlider>,
      &TThemeConfigsView::SliderGetter<kBlueSlider>,
      &TThemeConfigsView::SliderGetter<kHueSlider>,
      &TThemeConfigsView::SliderGetter<kSaturationSlider>,
      &TThemeConfigsView::SliderGetter<kValueSlider>,
      &TThemeConfigsView::SliderGetter<kFilterHueSlider>,
      &TThemeConfigsView::SliderGetter<kFilterSaturationSlider>,
      &TThemeConfigsView::SliderGetter<kFilterValueSlider>,
      &TThemeConfigsView::SliderGetter<kKnobShadeSlider>,
      &TThemeConfigsView::SliderGetter<kBodyShadeSlider>,
      &TThemeConfigsView::SliderGetter<kContrastSlider>};
  static constexpr TSetter kSetters[kSliderCount] = {
      &TThemeConfigsView::SliderSetter<kRedSlider>,
      &TThemeConfigsView::SliderSetter<kGreenSlider>,
      &TThemeConfigsView::SliderSetter<kBlueSlider>,
      &TThemeConfigsView::SliderSetter<kHueSlider>,
      &TThemeConfigsView::SliderSetter<kSaturationSlider>,
      &TThemeConfigsView::SliderSetter<kValueSlider>,
      &TThemeConfigsView::SliderSetter<kFilterHueSlider>,
      &TThemeConfigsView::SliderSetter<kFilterSaturationSlider>,
      &TThemeConfigsView::SliderSetter<kFilterValueSlider>,
      &TThemeConfigsView::SliderSetter<kKnobShadeSlider>,
      &TThemeConfigsView::SliderSetter<kBodyShadeSlider>,
      &TThemeConfigsView::SliderSetter<kContrastSlider>};
  const TSliderSetup& setup = kSliderSetups[kind];
  auto* link = new TLinkedViewValue<float>(this, TLinkedGetter<float>(this, kGetters[kind]),
                                           TLinkedSetter<float>(this, kSetters[kind]));
  const TPtr<TDeviceSlider<float>> slider(new TDeviceSlider<float>(
      link, TRange<float>{setup.mMinimum, setup.mMaximum}, setup.mDefault, setup.mBipolar, false));
  // Relies on the knob shade, body shade and contrast kinds coming last in the enum; these get a
  // fixed size of their own.
  if (kind >= kKnobShadeSlider) slider->SetSize(118, kRowHeight);
  // An empty pointer means that the slider keeps the converter it was made with.
  if (const TPtr<TValueConverter<float>> converter = PageConverterOf(kind)) {
    slider->SetValueConverter(converter);
  }
  slider->SetLabel(TString(setup.mLabel));
  slider->SetNameWidth(kPageLabelWidth);
  slider->SetValueWidth(kPageValueWidth);
  mpSliders[kind] = slider;
  return slider;
}

// Builds the choice of colour above two slider panels that take turns in one place. The swatch and
// the six sliders edit the same record, that of the chosen group and index, so they are different
// views of one colour.
TPtr<TView> TThemeConfigsView::NewColorBlock() {
  const TPtr<TRackView> rack = NewConfigsPageColumnRack();
  rack->SetSpacing(0, 0);
  rack->AddChild(NewConfigsPageCaption(TString(u"Color Settings")));

  const TPtr<TRowRack> category(new TRowRack());
  category->SetMargin(0);
  category->SetSpacing(2, 0);
  mpGroupChooser = new TPopUpMenu(
      new TLinkedViewValue<int>(this, TLinkedGetter<int>(this, &TThemeConfigsView::Group),
                                TLinkedSetter<int>(this, &TThemeConfigsView::SetGroup)));
  TStringList groups;
  // Entries are added in group order, so an entry's index is the group number that SetGroup
  // receives.
  for (int group = 0; group < kSkinColorGroupCount; ++group)
    groups.Append(SkinColorGroupName(group));
  mpGroupChooser->SetEntries(groups);
  mpGroupChooser->SetSize(107, kRowHeight);
  category->AddChild(mpGroupChooser);
  mpColorChooser = new TPopUpMenu(
      new TLinkedViewValue<int>(this, TLinkedGetter<int>(this, &TThemeConfigsView::ColorIndex),
                                TLinkedSetter<int>(this, &TThemeConfigsView::SetColorIndex)));
  mpColorChooser->SetSize(125, kRowHeight);
  category->AddChild(mpColorChooser);
  mpColorSwatch =
      new TColorPicker(new TLinkedViewValue<TColor>(
                           this, TLinkedGetter<TColor>(this, &TThemeConfigsView::CurrentColor),
                           TLinkedSetter<TColor>(this, &TThemeConfigsView::SetCurrentColor)),
                       DefaultSwatchColors());
  mpColorSwatch->SetToolTip(TString(u"Click to pick a new color."));
  category->AddChild(mpColorSwatch);
  rack->AddChild(LabelledRow(u"Category", category));

  mpModeSwitch = new TSwitchButton<bool>(
      *new TLinkedViewValue<bool>(this,
                                  TLinkedGetter<bool>(this, &TThemeConfigsView::IsRgbModeShown),
                                  TLinkedSetter<bool>(this, &TThemeConfigsView::SetRgbModeShown)),
      kSwitchSideBySide);
  mpModeSwitch->SetTexts(TString(u"RGB"), TString(u"HSV"));
  mpModeSwitch->SetSize(92, kRowHeight);
  rack->AddChild(LabelledRow(u"Mode", mpModeSwitch));

  mpRgbPanel = new TDynamicColumnLayoutView();
  mpHsvPanel = new TDynamicColumnLayoutView();
  // Red, green and blue come before hue in the enum, which is what sorts the sliders into the two
  // panels. A kind inserted between them would land in one of these panels.
  for (int kind = kRedSlider; kind <= kValueSlider; ++kind) {
    (kind < kHueSlider ? mpRgbPanel : mpHsvPanel)->AddChild(NewSlider(TSliderKind(kind)));
  }
  // Both panels and the view around them get the HSV panel's minimum size, so that switching modes
  // doesn't shift the page. It can be measured only after the sliders were added.
  const TSurfaceSize panelSize = mpHsvPanel->MinimumSize();
  mpRgbPanel->SetSizeFromSize(panelSize);
  mpHsvPanel->SetSizeFromSize(panelSize);
  mpColorModeView = new TSwitchableView();
  mpColorModeView->SetSizeFromSize(panelSize);
  mpColorModeView->AddView(mpRgbPanel);
  mpColorModeView->AddView(mpHsvPanel);
  mpColorModeView->SetCurrentView(mpRgbPanel.Get());
  rack->AddChild(mpColorModeView);
  return rack;
}

// Stacks the three filter sliders over a row with the invert switch and the apply button. These
// act on the colours as a whole and don't depend on the group or index chosen above.
TPtr<TView> TThemeConfigsView::NewFilterBlock() {
  const TPtr<TRackView> rack = NewConfigsPageColumnRack();
  rack->SetSpacing(0, 0);
  const TPtr<TRackView> column(new TColumnRack());
  column->SetMargin(0);
  column->AddChild(NewConfigsPageCaption(TString(u"Global Color Filter")));
  int32_t width = 0;
  for (int kind = kFilterHueSlider; kind <= kFilterValueSlider; ++kind) {
    const TPtr<TDeviceSlider<float>> slider = NewSlider(TSliderKind(kind));
    width = std::max(width, slider->Width());
    column->AddChild(slider);
  }
  const TPtr<TDynamicRowLayoutView> row(new TDynamicRowLayoutView());
  mpInvertSwitch = new TSwitchButton<bool>(
      *new TLinkedViewValue<bool>(this, TLinkedGetter<bool>(this, &TThemeConfigsView::IsInverted),
                                  TLinkedSetter<bool>(this, &TThemeConfigsView::SetInverted)),
      kSwitchIconRounded);
  mpInvertSwitch->SetSize(kRowHeight, kRowHeight);
  row->AddChild(
      TPtr<TView>(new TSwitchButtonViewPair<bool>(mpInvertSwitch, TString(u"Invert"), 50)));
  row->AddChild(TPtr<TView>(new TDynamicLayoutView::THorizontalSpring()));
  mpApplyButton =
      AddPageButton(*row, TString(u"Apply"), TSurfaceSize{64, kRowHeight}, TString(), [] {
        if (TSkinColors* colors = Colors()) colors->BakeColorFilter();
      });
  // The row becomes as wide as the widest slider, and the spring pushes Apply to its right end. If
  // the row's own minimum is larger, that wins, so the switch and the button don't overlap.
  row->SetSize(std::max(width, row->MinimumSize().mWidth), kRowHeight);
  column->AddChild(row);
  rack->AddChild(column);
  return rack;
}

TPtr<TView> TThemeConfigsView::NewGraphicsBlock() {
  const TPtr<TRackView> rack = NewConfigsPageColumnRack();
  rack->SetSpacing(0, 0);
  rack->AddChild(NewConfigsPageCaption(TString(u"Graphics")));
  for (int kind = kKnobShadeSlider; kind <= kContrastSlider; ++kind) {
    rack->AddChild(NewSlider(TSliderKind(kind)));
  }
  AddSpacer(*rack, TSurfaceSize{4, 4});
  mpTextureChooser = new TPopUpMenu(
      new TLinkedViewValue<int>(this, TLinkedGetter<int>(this, &TThemeConfigsView::TextureIndex),
                                TLinkedSetter<int>(this, &TThemeConfigsView::SetTextureIndex)));
  TStringList names;
  // Copied index for index from mTextureSetNames, so the popup's value can be used directly as an
  // index into that list.
  for (const TString& name : mTextureSetNames) names.Append(name);
  mpTextureChooser->SetEntries(names);
  // Sets "None", the first entry, apart from the sets found on disk.
  mpTextureChooser->SetSeparatorAfterFirst(true);
  mpTextureChooser->SetStepButtonsVisible(true);
  mpTextureChooser->SetSize(180, kRowHeight);
  rack->AddChild(LabelledRow(u"Textures", mpTextureChooser));
  return rack;
}

// ---- the colour list

void TThemeConfigsView::SetGroup(int group) {
  // The colour index survives the change of group where it can: index 5 stays 5 in a group of
  // eight but is reset to 0 by RefreshColorList in a group of four.
  mGroup = std::clamp(group, 0, kSkinColorGroupCount - 1);
  RefreshColorList();
}

void TThemeConfigsView::SetColorIndex(int index) {
  // Index 10 in a group of four becomes 3. The inner max covers an empty group, whose upper bound
  // would be -1; std::clamp needs an upper bound that isn't below the lower one.
  mColorIndex = std::clamp(index, 0, std::max(SkinColorGroupSize(mGroup) - 1, 0));
}

// Fills the colour popup with a name and a painted square for each colour of the group. The index
// is corrected before the check for missing colours, so it fits the group in either case.
void TThemeConfigsView::RefreshColorList() {
  const int count = SkinColorGroupSize(mGroup);
  if (mColorIndex >= count) mColorIndex = 0;
  TSkinColors* colors = Colors();
  if (!colors) return;
  const TColor back = colors->MainColor(TSkinColors::kValueBoxBack).Value();
  const THsvColor backHsv = back.ToHsv();
  const TColor base = TColor::FromHsv(backHsv);
  // The frame is set off from the popup's background by about 50 steps, darker on a light one and
  // lighter on a dark one. A grey of 200 has the value 0.78 and gives 200 - 51 + 1 = 150; a grey
  // of 40 gives 90.
  const TColor frame = backHsv.mValue > 0.5f
                           ? AddColors(SubtractColors(base, TColor(51, 51, 51)), TColor(1, 1, 1))
                           : AddColors(base, TColor(50, 50, 50));
  TStringList names;
  TList<TPtr<TBitmap>> bitmaps;
  for (int i = 0; i < count; ++i) {
    names.Append(SkinColorDisplayName(mGroup, i));
    // Bitmaps are kept between calls and painted over, so the list grows to the largest group
    // shown so far. After a group of ten, a group of six uses the first six again.
    if (mSwatchBitmaps.Count() <= i) {
      mSwatchBitmaps.Append(
          TPtr<TBitmap>(new TCustomBitmap(TSurfaceSize{kSwatchBitmapWidth, kSwatchBitmapHeight})));
    }
    // The cast relies on the list being filled with TCustomBitmap objects, as is done just above.
    auto* bitmap = static_cast<TCustomBitmap*>(mSwatchBitmaps[i].Get());
    // A copy for painting; replacing black below leaves the stored colour as it is.
    TColor color = colors->Color(mGroup, i).Value();
    // Black would be the popup's transparent key.
    if (color == TColor(0, 0, 0)) color = TColor(1, 1, 1);
    if (TSurface* surface = bitmap->Surface()) {
      surface->FillRect(TRect{1, 1, 10, 10}, color, 1.0f);
      surface->DrawRect(TRect{0, 0, 12, 12}, frame, 1.0f);
    }
    bitmaps.Append(mSwatchBitmaps[i]);
  }
  if (mpColorChooser) mpColorChooser->SetBitmapEntries(bitmaps, names);
}

// The squares in the popup are pixels painted earlier, so a change made elsewhere, such as a theme
// loaded in the browser, means painting them again.
void TThemeConfigsView::OnSkinChanged() {
  TPreferencePaneView::OnSkinChanged();
  RefreshColorList();
}

// ---- the current colour

THsvColor TThemeConfigsView::Record() const {
  TSkinColors* colors = Colors();
  return colors ? colors->ColorFilterRecord(mGroup, mColorIndex) : THsvColor();
}

// Edits from the swatch and from the RGB and HSV sliders end here. The record is written before
// OnColorEdited, which has the filter applied for the same group and index.
void TThemeConfigsView::SetRecord(const THsvColor& hsv) {
  TSkinColors* colors = Colors();
  if (!colors) return;
  colors->ColorFilterRecord(mGroup, mColorIndex) = hsv;
  OnColorEdited();
}

// RGB is never stored, but worked out from the HSV record on each read. Component 0 is red, 1 is
// green and any other number is blue.
float TThemeConfigsView::RgbComponent(int component) const {
  const TFloatRgb rgb = HsvToRgb(Record());
  return component == 0 ? rgb.mRed : component == 1 ? rgb.mGreen : rgb.mBlue;
}

// Converts the record to RGB, replaces one component and converts back, so one RGB slider can move
// all three HSV values. Pure red is hue 0, saturation 1, value 1; raising green to 1 makes it (1,
// 1, 0), which is stored as hue 1/6 with saturation and value still 1.
void TThemeConfigsView::SetRgbComponent(int component, float value) {
  TFloatRgb rgb = HsvToRgb(Record());
  (component == 0 ? rgb.mRed : component == 1 ? rgb.mGreen : rgb.mBlue) = value;
  SetRecord(RgbToHsv(rgb));
}

// The swatch shows the record, whereas the squares in the popup are painted from Color().
TColor TThemeConfigsView::CurrentColor() const { return TColor::FromHsv(Record()); }

void TThemeConfigsView::SetCurrentColor(TColor color) { SetRecord(color.ToHsv()); }

// The filter is applied first, and to the edited colour alone, so that both the redraw and the
// repainted popup squares work with its result.
void TThemeConfigsView::OnColorEdited() {
  if (TSkinColors* colors = Colors()) colors->ApplyColorFilterTo(mGroup, mColorIndex);
  UpdateSkin();
  RefreshColorList();
}

void TThemeConfigsView::UpdateSkin() { ApplySkinChangeToWindows(); }

// Reads the value behind a slider: the chosen colour's record for the first six kinds, settings of
// the whole theme for the rest. Without a colours object it is 0, even for shades, whose range
// starts at 1.
float TThemeConfigsView::SliderValue(TSliderKind kind) const {
  TSkinColors* colors = Colors();
  if (!colors) return 0.0f;
  const THsvColor record = Record();
  switch (kind) {
    case kRedSlider:
    case kGreenSlider:
    // Needs the three kinds to be consecutive in the enum: red gives 0, green 1 and blue 2.
    case kBlueSlider: return RgbComponent(kind - kRedSlider);
    case kHueSlider: return record.mHue;
    case kSaturationSlider: return record.mSaturation;
    case kValueSlider: return record.mValue;
    case kFilterHueSlider: return colors->HueShift();
    case kFilterSaturationSlider: return colors->SaturationShift();
    case kFilterValueSlider: return colors->ValueShift();
    case kKnobShadeSlider: return colors->ButtonBevalAmount().Value();
    case kBodyShadeSlider: return colors->BodyBevalAmount().Value();
    case kContrastSlider: return colors->ContrastAdjustment().Value();
    default: return 0.0f;
  }
}

void TThemeConfigsView::SetSliderValue(TSliderKind kind, float value) {
  TSkinColors* colors = Colors();
  if (!colors) return;
  // A copy of the whole record: each HSV case changes one field and writes all three back, which
  // leaves the other two as they were.
  THsvColor record = Record();
  switch (kind) {
    case kRedSlider:
    case kGreenSlider:
    case kBlueSlider: SetRgbComponent(kind - kRedSlider, value); return;
    case kHueSlider:
      record.mHue = value;
      SetRecord(record);
      return;
    case kSaturationSlider:
      record.mSaturation = value;
      SetRecord(record);
      return;
    case kValueSlider:
      record.mValue = value;
      SetRecord(record);
      return;
    case kFilterHueSlider:
      // A filter shift isn't tied to the chosen colour, so this goes past SetRecord and straight
      // to the redraw.
      colors->SetHueShift(value);
      UpdateSkin();
      return;
    case kFilterSaturationSlider:
      colors->SetSaturationShift(value);
      UpdateSkin();
      return;
    case kFilterValueSlider:
      colors->SetValueShift(value);
      UpdateSkin();
      return;
    case kKnobShadeSlider:
    case kBodyShadeSlider:
    case kContrastSlider: {
      TObservableBaseType<float>& member = kind == kKnobShadeSlider ? colors->ButtonBevalAmount()
                                           : kind == kBodyShadeSlider
                                               ? colors->BodyBevalAmount()
                                               : colors->ContrastAdjustment();
      // The value is set before the textures are updated, so that they are prepared with the new
      // one. The main window is then just invalidated, without the skin change that UpdateSkin
      // sends to the windows.
      member.SetValue(value);
      if (TSkin* skin = TSkin::Instance()) skin->UpdateTextureColors();
      InvalidateMainWindow();
      return;
    }
    default: return;
  }
}

bool TThemeConfigsView::IsInverted() const {
  const TSkinColors* colors = Colors();
  return colors && colors->IsInverted();
}

void TThemeConfigsView::SetInverted(bool inverted) {
  TSkinColors* colors = Colors();
  if (!colors) return;
  colors->SetInverted(inverted);
  UpdateSkin();
}

bool TThemeConfigsView::IsRgbModeShown() const {
  // The mode is read from the visible panel and not kept in a field. The mode switch is made
  // before the panels, hence the test for a view that doesn't exist yet.
  return mpColorModeView && mpColorModeView->CurrentView() == mpRgbPanel.Get();
}

void TThemeConfigsView::SetRgbModeShown(bool rgb) {
  if (mpColorModeView) mpColorModeView->SetCurrentView(rgb ? mpRgbPanel.Get() : mpHsvPanel.Get());
}

// ---- textures

int TThemeConfigsView::TextureIndex() const {
  const TSkinColors* colors = Colors();
  if (!colors) return 0;
  // TextureSet() can't be called on a const object, so the const is cast away, for reading only.
  const TString& current = const_cast<TSkinColors*>(colors)->TextureSet().Value();
  for (int i = 0; i < mTextureSetNames.Count(); ++i) {
    // Case is ignored, so a theme that names "brushed" finds a folder called "Brushed". An unknown
    // name shows as "None", while the setting itself stays unchanged.
    if (mTextureSetNames[i].EqualsNoCase(current)) return i;
  }
  return 0;
}

void TThemeConfigsView::SetTextureIndex(int index) {
  TSkinColors* colors = Colors();
  if (!colors || index < 0 || index >= mTextureSetNames.Count()) return;
  const TString& name = mTextureSetNames[index];
  // Checked before anything is changed, so a refused set leaves the setting alone and TextureIndex
  // goes on reporting the previous one.
  if (!TSkin::IsTextureSetComplete(name)) {
    ShowMessage(TString::Format(TString(u"The chosen texture set is incomplete: some bitmaps are "
                                        u"missing. Switching back to the previous set.")),
                kErrorMessage);
    return;
  }
  // The name must be set before LoadTextures runs, so that the textures are loaded for the new
  // set.
  colors->TextureSet().SetValue(name);
  if (TSkin* skin = TSkin::Instance()) skin->LoadTextures();
  InvalidateMainWindow();
}

// ---- files

void TThemeConfigsView::OnThemeChosen(const TString& path) {
  // After "Night.xvmc" is loaded the field holds "Night", so Save proposes that name. The file is
  // written to the user's folder even if the loaded theme was a bundled one.
  mThemeName.SetValue(ExtractFileNameWithoutExtension(path));
}

bool TThemeConfigsView::CanSaveTheme() const { return IsSavableThemeName(mThemeName.Value()); }

// Writes the current colours into the user's folder and selects the new file in the tree. The name
// is tested again here, so the method doesn't depend on the button being disabled for a bad one.
void TThemeConfigsView::SaveTheme(const TString& name) {
  if (!IsSavableThemeName(name)) return;
  const TDirectory folder = UserThemesFolder();
  // Comes before the path is used, as the folder may not exist until the first theme is saved.
  folder.Create(true);
  const TString path = folder.Path() + name + ThemeFileExtension();
  if (FileExists(path) && !MayOverwriteTheme(path)) return;
  try {
    if (TSkinColors* colors = Colors()) colors->SaveToFile(path);
    ShowMessage(TString::Format(TString(u"Saved theme '%s'."), path), kInfoMessage);
    // The tree is read again first, because a new file has no node that SelectUserTheme could
    // find. If saving throws, both calls are skipped.
    mpBrowser->OnTreeChanged();
    mpBrowser->SelectUserTheme(name);
  } catch (const TReadableException& exception) {
    ShowMessage(exception.Message(), kErrorMessage);
  }
}

// Loads a theme from anywhere and keeps a copy of it among the user's themes. Refusing to
// overwrite skips the copy alone: the imported colours stay in use and the name field still takes
// the target's name.
void TThemeConfigsView::ImportTheme() {
  const TStringList filters = ThemeFileFilters(true);
  const TString path = OpenFileDialog(filters, TDirectory(), TString(u"Import a theme"));
  if (!path.IsEmpty()) {
    try {
      // Loading comes before copying, so a file that can't be read as a theme throws here and
      // never reaches the user's folder.
      if (TSkinColors* colors = Colors()) colors->LoadFromFile(path);
      const TDirectory folder = UserThemesFolder();
      folder.Create(true);
      // The copy gets the theme extension whatever the source had: "Night.xml" is stored as
      // "Night.xvmc" with its contents unchanged.
      const TString target = folder.Path() + ExtractFileNameWithoutKnownExtension(path, filters) +
                             ThemeFileExtension();
      if (!FileExists(target) || MayOverwriteTheme(target)) CopyFileOrDirectory(path, target);
      mpBrowser->OnTreeChanged();
      mThemeName.SetValue(ExtractFileNameWithoutExtension(target));
      ShowMessage(TString::Format(TString(u"Imported theme '%s'."), path), kInfoMessage);
    } catch (const TReadableException& exception) {
      ShowMessage(exception.Message(), kErrorMessage);
    }
  }
  // Stands outside the try, so that the windows also follow a failed load, which can have changed
  // the colours.
  ApplySkinChangeToWindows();
}

void TThemeConfigsView::ExportTheme() {
  // Merely a suggestion for the dialog, so it isn't tested like a name to be saved; the path that
  // counts is the one the user picks there.
  const TString name = mThemeName.Value().IsEmpty() ? TString(u"Untitled") : mThemeName.Value();
  const TString path = SaveFileDialog(ThemeFileFilters(false), TDirectory(), name,
                                      TString(u"Export the current theme"));
  if (path.IsEmpty()) return;
  try {
    if (TSkinColors* colors = Colors()) colors->SaveToFile(path);
    ShowMessage(TString::Format(TString(u"Exported theme '%s'."), path), kInfoMessage);
  } catch (const TReadableException& exception) {
    ShowMessage(exception.Message(), kErrorMessage);
  }
}

// False for bundled themes, for folders and for a selection of several rows, since
// SelectedThemeNode returns null for the last two.
bool TThemeConfigsView::CanDeleteTheme() const {
  const TThemeBrowser::TThemeNode* theme = mpBrowser ? mpBrowser->SelectedThemeNode() : nullptr;
  return theme && theme->IsUserTheme();
}

void TThemeConfigsView::DeleteTheme() {
  if (!CanDeleteTheme()) return;
  // Copied before the question is asked, so that the file named in the question is the one that
  // gets moved, whatever happens to the selection meanwhile.
  const TString path = mpBrowser->SelectedThemePath();
  // The order of the two conditions matters: the file is moved only after the answer 1, and the
  // message appears only if that move fails. Any other answer leaves the file alone.
  if (AskYesNo(TString::Format(
                   TString(u"Are you sure that you want to send '%s' to the Recycle Bin?"), path),
               TString(u"Confirm File Delete")) == 1 &&
      !MoveToRecycleBin(path)) {
    ShowMessage(TString::Format(TString(u"Failed to delete theme '%s' (unknown error)!"), path),
                kErrorMessage);
  }
  // Runs after each outcome, so the tree shows what is on disk even when the move failed.
  mpBrowser->OnTreeChanged();
}

}  // namespace velmora
