#pragma once

#include <array>
#include <cstdint>

#include "document/observables/Serializable.h"
#include "foundation/memory/List.h"
#include "foundation/system/Colour.h"
#include "gui/widgets/PreferencePaneView.h"

namespace velmora {

class TBitmap;
class TButton;
class TColorPicker;
class TDynamicColumnLayoutView;
class TPopUpMenu;
class TSwitchableView;
class TThemeBrowser;
class TView;
template <typename T>
class TDeviceSlider;
template <typename T>
class TSwitchButton;

// The page that edits the instance's theme: browse, load, save, import,
// export and delete theme files; edit any colour in RGB or HSV; recolour
// all at once with the filter; the bevels, the contrast and the texture
// set. Every change shows in every window at once. GUI role.
class TThemeConfigsView : public TPreferencePaneView {
 public:
  enum TSliderKind : int {
    kRedSlider = 0,
    kGreenSlider,
    kBlueSlider,
    kHueSlider,
    kSaturationSlider,
    kValueSlider,
    kFilterHueSlider,
    kFilterSaturationSlider,
    kFilterValueSlider,
    kKnobShadeSlider,
    kBodyShadeSlider,
    kContrastSlider,
    kSliderCount
  };

  TThemeConfigsView();
  ~TThemeConfigsView() override;

  TString Title() const override { return TString(u"Theme Preferences"); }
  TString SidebarName() const override { return TString(u"Theme"); }
  TPtr<TRecolorableBitmap> Icon() const override;

  // The colour chooser's entries and swatches for the current group.
  void RefreshColorList();
  // After an edit of the current colour's filter base: the colour, the
  // windows and the list follow.
  void OnColorEdited();
  void UpdateSkin();
  // The theme name follows the chosen file.
  void OnThemeChosen(const TString& path);

  // Into the user themes folder, asking before it overwrites.
  void SaveTheme(const TString& name);
  // A name that leaves the user themes folder ("..", "a/b") is refused as
  // an empty one is.
  bool CanSaveTheme() const;
  void ImportTheme();
  void ExportTheme();
  // Only themes of the user themes folder go.
  bool CanDeleteTheme() const;
  void DeleteTheme();

  int Group() const { return mGroup; }
  void SetGroup(int group);
  int ColorIndex() const { return mColorIndex; }
  void SetColorIndex(int index);
  bool IsRgbModeShown() const;
  void SetRgbModeShown(bool rgb);
  // The index of the theme's set among the names, 0 when none matches.
  int TextureIndex() const;
  // An incomplete set is refused with an error and the chooser goes back.
  void SetTextureIndex(int index);
  const TList<TString>& TextureSetNames() const { return mTextureSetNames; }

  TObservableBaseType<TString>& ThemeName() { return mThemeName; }
  TThemeBrowser& Browser() const { return *mpBrowser; }
  TPopUpMenu& GroupChooser() const { return *mpGroupChooser; }
  TPopUpMenu& ColorChooser() const { return *mpColorChooser; }
  TPopUpMenu& TextureChooser() const { return *mpTextureChooser; }
  TColorPicker& ColorSwatch() const { return *mpColorSwatch; }
  TSwitchButton<bool>& ModeSwitch() const { return *mpModeSwitch; }
  TSwitchButton<bool>& InvertSwitch() const { return *mpInvertSwitch; }
  TDeviceSlider<float>& Slider(TSliderKind kind) const { return *mpSliders[kind]; }
  TButton& SaveButton() const { return *mpSaveButton; }
  TButton& DeleteButton() const { return *mpDeleteButton; }
  TButton& ApplyButton() const { return *mpApplyButton; }
  const TList<TPtr<TBitmap>>& SwatchBitmaps() const { return mSwatchBitmaps; }

  void OnSkinChanged() override;

 private:
  // The current colour's filter base and its setters.
  THsvColor Record() const;
  void SetRecord(const THsvColor& hsv);
  float RgbComponent(int component) const;
  void SetRgbComponent(int component, float value);
  TColor CurrentColor() const;
  void SetCurrentColor(TColor color);
  // The linked values' ends: one getter and setter per slider.
  float SliderValue(TSliderKind kind) const;
  void SetSliderValue(TSliderKind kind, float value);
  template <TSliderKind kKind>
  float SliderGetter() const {
    return SliderValue(kKind);
  }
  template <TSliderKind kKind>
  void SliderSetter(float value) {
    SetSliderValue(kKind, value);
  }
  bool IsInverted() const;
  void SetInverted(bool inverted);
  void ReadTextureSetNames();

  TPtr<TView> NewFilesBlock();
  TPtr<TView> NewColorBlock();
  TPtr<TView> NewFilterBlock();
  TPtr<TView> NewGraphicsBlock();
  TPtr<TDeviceSlider<float>> NewSlider(TSliderKind kind);

  TPtr<TPopUpMenu> mpGroupChooser;
  TPtr<TPopUpMenu> mpColorChooser;
  int mGroup = 0;
  int mColorIndex = 0;
  TPtr<TThemeBrowser> mpBrowser;
  TPtr<TSwitchableView> mpColorModeView;
  TPtr<TDynamicColumnLayoutView> mpRgbPanel;
  TPtr<TDynamicColumnLayoutView> mpHsvPanel;
  TList<TString> mTextureSetNames;
  TList<TPtr<TBitmap>> mSwatchBitmaps;
  TObservableBaseType<TString> mThemeName;
  TPtr<TPopUpMenu> mpTextureChooser;
  TPtr<TColorPicker> mpColorSwatch;
  TPtr<TSwitchButton<bool>> mpModeSwitch;
  TPtr<TSwitchButton<bool>> mpInvertSwitch;
  std::array<TPtr<TDeviceSlider<float>>, kSliderCount> mpSliders;
  TPtr<TButton> mpSaveButton;
  TPtr<TButton> mpDeleteButton;
  TPtr<TButton> mpApplyButton;
  TPtr<TDynamicColumnLayoutView> mpLayout;
};

}  // namespace velmora
