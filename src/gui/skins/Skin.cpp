#include "gui/skins/Skin.h"

#include <algorithm>

#include "foundation/memory/ScopeExit.h"
#include "foundation/system/Seam.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"

namespace velmora {

namespace {

// An empty path means the application's own resources folder; see SkinResourceFolder.
TSeam<TString> gSkinResourceFolder("skin resource folder");
// Null means a plain TSkin; MakeSkin reads it anew for each skin.
TSeam<TSkinFactory> gSkinFactory("skin factory");

// The files a set must hold, in the order they are checked.
const char16_t* const kTextureSetFiles[] = {u"ButtonBlending.bmp",
                                            u"RoundButtonBlending.bmp",
                                            u"PressedRoundButtonBlending.bmp",
                                            u"PressedButtonBlending.bmp",
                                            u"HScrollBarBlending.bmp",
                                            u"VScrollBarBlending.bmp",
                                            u"HSliderBlending.bmp",
                                            u"VSliderBlending.bmp",
                                            u"ValueBackBlending.bmp",
                                            u"PanelBlending.bmp",
                                            u"ControlBarBlending.bmp",
                                            u"InnerBodyTexture.bmp",
                                            u"BodyTexture.bmp"};

// The darkening factors are the reciprocals of the brightening ones: 1 / 1.4 = 0.714 and 1 / 1.5 =
// 0.667. Change them in pairs to keep the steps matched.
constexpr float kBrighten = 1.4f;
constexpr float kDarken = 0.71428573f;
constexpr float kButtonBrighten = 1.5f;
constexpr float kButtonDarken = 0.6666667f;

// A set name steers a path: only plain folder names are taken.
bool IsPlainFolderName(const TString& name) {
  // Refusing both separators and the two dot names keeps the path exactly one level below
  // "Textures": "Dark" passes, "../Dark" and "a\b" do not.
  return !name.IsEmpty() && name != u"." && name != u".." && name.Find(TString(u"/")) < 0 &&
         name.Find(TString(u"\\")) < 0;
}

TSkin* MakeSkin() {
  const TSkinFactory factory = gSkinFactory.Get();
  return factory ? factory() : new TSkin();
}

// The slot holds a void pointer, so the skin must go in as TSingletonBase*, the same type
// CreateInstance stores. Storing a TSkin* directly could give a different address once cast back.
void* CreateSkinForLaterInstance() { return static_cast<TSingletonBase*>(MakeSkin()); }

// Undoes the casts in reverse order: void to TSingletonBase, then down to TSkin.
void DestroySkinOfSlot(void* slotValue) {
  delete static_cast<TSkin*>(static_cast<TSingletonBase*>(slotValue));
}

// Both corners of `rect` inside `view` shrunk by the inset.
bool CoversWithInset(const TRect& view, const TRect& rect, int inset) {
  // The last covered pixel is position + size - 1, hence the strict less-than. With a view of
  // 100x50 at 0,0 and inset 2, a rect at 2,2 of 96x46 ends at 97,47 and passes (97 < 98, 47 < 48);
  // one pixel wider ends at 98 and fails.
  return rect.mX >= view.mX + inset && rect.mY >= view.mY + inset &&
         rect.mX + rect.mWidth - 1 < view.mX + view.mWidth - inset &&
         rect.mY + rect.mHeight - 1 < view.mY + view.mHeight - inset;
}

}  // namespace

TDirectory SkinResourceFolder() {
  const TString path = gSkinResourceFolder.Get();
  return path.IsEmpty() ? TDirectory::Resources() : TDirectory(path);
}

// Takes effect at the next path lookup; textures already loaded stay as they are.
void SetSkinResourceFolder(const TString& path) { gSkinResourceFolder.Set(path); }

void SetSkinFactory(TSkinFactory factory) { gSkinFactory.Set(factory); }

// Virtual calls made from here reach TSkin's own versions, since a derived skin's part does not
// exist yet.
TSkin::TSkin() { LoadTextures(); }

TSkin::~TSkin() = default;

TSkin* TSkin::CreateInstance(bool registerForLaterInstances) {
  // Leaves the slot null if making the skin throws. It is dismissed as soon as the skin exists, so
  // it cannot clear the pointer stored next.
  TScopeExit clearOnFailure([] { SetGlobalSlot(Slot(), nullptr); });
  TSkin* skin = MakeSkin();
  clearOnFailure.Dismiss();
  SetGlobalSlot(Slot(), static_cast<TSingletonBase*>(skin));
  if (!registerForLaterInstances) {
    return skin;
  }
  // Later instances get a skin of their own through MakeSkin, with whatever factory is set at that
  // time.
  SetGlobalSlotCreator(Slot(), &CreateSkinForLaterInstance);
  SetGlobalSlotDestroyer(Slot(), &DestroySkinOfSlot);
  return skin;
}

// Prefers a platform variant: for "BodyTexture.bmp" it tries "BodyTextureWin.bmp" first. The
// fallback path is returned unchecked, so a caller that needs the file must test it, as
// IsTextureSetComplete does.
TString TSkin::TexturePath(const TString& setName, const TString& fileName) {
  TDirectory folder = SkinResourceFolder();
  folder.Descend(TString(u"Skin")).Descend(TString(u"Textures")).Descend(setName);
  TString variant = fileName;
  variant.ReplaceAll(TString(u".bmp"), TString(u"Win.bmp"));
  const TString variantPath = folder.Path() + variant;
  return FileExists(variantPath) ? variantPath : folder.Path() + fileName;
}

// "None" needs no files and counts as complete. For other sets either the variant or the plain
// file satisfies an entry, and the first one missing ends the check.
bool TSkin::IsTextureSetComplete(const TString& setName) {
  if (setName == u"None") {
    return true;
  }
  if (!IsPlainFolderName(setName)) {
    return false;
  }
  return std::all_of(
      std::begin(kTextureSetFiles), std::end(kTextureSetFiles),
      [&](const char16_t* file) { return FileExists(TexturePath(setName, TString(file))); });
}

void TSkin::LoadTextures() {
  TSkinColors* colors = TSkinColors::Instance();
  const TString set = colors ? colors->TextureSet().Value() : TString(u"None");
  if (set == u"None" || !IsTextureSetComplete(set)) {
    for (TPtr<TTexture>* member : Members()) {
      *member = TPtr<TTexture>(new TVoidRecolorableTexture());
    }
    UpdateTextureColors();
    return;
  }
  // `colors` cannot be null here: without it the set is "None" and the function has returned. The
  // textures are handed the observable itself, not its present value.
  TObservableBaseType<float>* body = &colors->BodyBevalAmount();
  TObservableBaseType<float>* button = &colors->ButtonBevalAmount();
  const auto path = [&](const char16_t* file) { return TexturePath(set, TString(file)); };
  const auto plain = [&](TTriple& triple, const char16_t* file) {
    for (TPtr<TTexture>& texture : triple) {
      texture = TPtr<TTexture>(new TTexture(path(file)));
    }
  };
  // Orientation is 1 for the vertical scroll bars and slider and 0 for the rest.
  const auto panels = [&](TTriple& triple, const char16_t* file, int orientation,
                          TObservableBaseType<float>* bevel) {
    for (TPtr<TTexture>& texture : triple) {
      texture = TPtr<TTexture>(new TPanelTexture(path(file), orientation, bevel));
    }
  };
  const auto buttons = [&](TTriple& triple, const char16_t* file) {
    for (TPtr<TTexture>& texture : triple) {
      texture = TPtr<TTexture>(new TButtonTexture(path(file), button));
    }
  };
  const auto roundButtons = [&](TTriple& triple, const char16_t* file) {
    for (TPtr<TTexture>& texture : triple) {
      texture = TPtr<TTexture>(new TRoundButtonTexture(path(file), button));
    }
  };
  panels(mpPanel, u"PanelBlending.bmp", 0, body);
  plain(mpInnerBody, u"InnerBodyTexture.bmp");
  plain(mpBody, u"BodyTexture.bmp");
  panels(mpControlBar, u"ControlBarBlending.bmp", 0, body);
  panels(mpVScrollBar, u"VScrollBarBlending.bmp", 1, button);
  panels(mpHScrollBar, u"HScrollBarBlending.bmp", 0, button);
  // Same bitmaps as the normal scroll bars, but separate objects, because UpdateTextureColors
  // gives them a darker colour.
  panels(mpVScrollBarDark, u"VScrollBarBlending.bmp", 1, button);
  panels(mpHScrollBarDark, u"HScrollBarBlending.bmp", 0, button);
  buttons(mpButton, u"ButtonBlending.bmp");
  buttons(mpPressedButton, u"PressedButtonBlending.bmp");
  // Single textures instead of triples; UpdateTextureColors leaves their colour alone.
  mpColoredButton = TPtr<TTexture>(new TButtonTexture(path(u"ButtonBlending.bmp"), button));
  mpPressedColoredButton =
      TPtr<TTexture>(new TButtonTexture(path(u"PressedButtonBlending.bmp"), button));
  roundButtons(mpRoundButton, u"RoundButtonBlending.bmp");
  roundButtons(mpPressedRoundButton, u"PressedRoundButtonBlending.bmp");
  mpValueBack = TPtr<TTexture>(new TPanelTexture(path(u"ValueBackBlending.bmp"), 0, button));
  panels(mpHSlider, u"HSliderBlending.bmp", 0, button);
  panels(mpVSlider, u"VSliderBlending.bmp", 1, button);
  UpdateTextureColors();
}

// Dereferences the textures without null checks, so LoadTextures must have filled them. Index 0 of
// a triple is the plain colour, 1 the brighter and 2 the darker one.
void TSkin::UpdateTextureColors() {
  const auto states = [&](TTriple& triple, const TColor& color) {
    for (int state = 0; state < 3; ++state) {
      triple[state]->SetColor(StateColor(color, state));
    }
  };
  // Buttons take the stronger 1.5 steps in place of StateColor's 1.4.
  const auto buttonStates = [&](TTriple& triple, const TColor& color) {
    triple[0]->SetColor(color);
    triple[1]->SetColor(AdjustColor(color, kButtonBrighten));
    triple[2]->SetColor(AdjustColor(color, kButtonDarken));
  };
  const TColor body = MainThemeColor(TSkinColors::kBodyBack);
  const TColor scrollbar = MainThemeColor(TSkinColors::kScrollbar);
  states(mpBody, body);
  states(mpInnerBody, AdjustColor(body, kDarken));
  states(mpPanel, body);
  states(mpControlBar, body);
  mpValueBack->SetColor(MainThemeColor(TSkinColors::kValueBoxBack));
  states(mpHSlider, MainThemeColor(TSkinColors::kSlider));
  states(mpVSlider, MainThemeColor(TSkinColors::kSlider));
  states(mpHScrollBar, scrollbar);
  states(mpVScrollBar, scrollbar);
  // Darkened before the states are derived, so state 2 is darkened twice.
  states(mpHScrollBarDark, AdjustColor(scrollbar, kDarken));
  states(mpVScrollBarDark, AdjustColor(scrollbar, kDarken));
  buttonStates(mpButton, MainThemeColor(TSkinColors::kButtonBack));
  buttonStates(mpPressedButton, MainThemeColor(TSkinColors::kSelectedButtonBack));
  buttonStates(mpRoundButton, MainThemeColor(TSkinColors::kButtonBack));
  buttonStates(mpPressedRoundButton, MainThemeColor(TSkinColors::kSelectedButtonBack));
}

// Hands out the addresses of the fields so that LoadTextures can replace their contents. A new
// texture field must be added here too, or the "None" path leaves it unset.
std::vector<TPtr<TTexture>*> TSkin::Members() {
  std::vector<TPtr<TTexture>*> members;
  const auto add = [&](TTriple& triple) {
    for (TPtr<TTexture>& texture : triple) {
      members.push_back(&texture);
    }
  };
  add(mpBody);
  add(mpInnerBody);
  add(mpPanel);
  add(mpControlBar);
  members.push_back(&mpValueBack);
  add(mpHSlider);
  add(mpVSlider);
  add(mpHScrollBar);
  add(mpVScrollBar);
  add(mpVScrollBarDark);
  add(mpHScrollBarDark);
  add(mpButton);
  add(mpPressedButton);
  members.push_back(&mpColoredButton);
  members.push_back(&mpPressedColoredButton);
  add(mpRoundButton);
  add(mpPressedRoundButton);
  return members;
}

std::vector<TTexture*> TSkin::Textures() const {
  std::vector<TTexture*> textures;
  // The cast is needed because Members gives writable access; nothing is changed here. The raw
  // pointers returned carry no ownership.
  for (TPtr<TTexture>* member : const_cast<TSkin*>(this)->Members()) {
    textures.push_back(member->Get());
  }
  return textures;
}

// An adjustment of 0, or no colours at all, gives 1.65. The clamp bounds extremes: 2 would give
// 3.65 and becomes 3, -2 would give -0.35 and becomes 0.2.
float TSkin::ContrastExponent() {
  TSkinColors* colors = TSkinColors::Instance();
  const float contrast = colors ? colors->ContrastAdjustment().Value() : 0.0f;
  return std::clamp(contrast + 1.65f, 0.2f, 3.0f);
}

TColor TSkin::PlainAdjustColor(const TColor& color, float factor) {
  // The curve changes a colour in place, so it works on a copy.
  TColor adjusted = color;
  adjusted.ApplyBrightnessCurve(factor, ContrastExponent());
  return adjusted;
}

TColor TSkin::AdjustColor(const TColor& color, float factor) const {
  return PlainAdjustColor(color, factor);
}

// State 0 and any unknown state return the colour unchanged.
TColor TSkin::StateColor(const TColor& color, int state) const {
  switch (state) {
    case 1: return AdjustColor(color, kBrighten);
    case 2: return AdjustColor(color, kDarken);
    default: return color;
  }
}

TColor TSkin::ShadowColor(const TColor& color) const { return AdjustColor(color, 0.25f); }

// The factor is 1 / 1.65, the same as in BodyShadeColor.
TColor TSkin::DimColor(const TColor& color) const { return AdjustColor(color, 0.6060606f); }

TColor TSkin::BodyFrameColor() const {
  return AdjustColor(MainThemeColor(TSkinColors::kBodyBack), 0.6896551f);
}

TColor TSkin::BodyShadeColor() const {
  return AdjustColor(MainThemeColor(TSkinColors::kBodyBack), 0.6060606f);
}

bool TSkin::IsBackPanelOpaque(const TRect& view, const TRect& rect) const {
  return CoversWithInset(view, rect, 0);
}
// The outer two pixels on each side are not counted as opaque, so a rect touching them answers
// false.
bool TSkin::IsFramedBackPanelOpaque(const TRect& view, const TRect& rect) const {
  return CoversWithInset(view, rect, 2);
}
bool TSkin::IsBodyPanelOpaque(const TRect& view, const TRect& rect) const {
  return CoversWithInset(view, rect, 0);
}
bool TSkin::IsInnerBodyPanelOpaque(const TRect& view, const TRect& rect) const {
  return CoversWithInset(view, rect, 2);
}
bool TSkin::IsSunkenPanelOpaque(const TRect& view, const TRect& rect) const {
  return CoversWithInset(view, rect, 1);
}
bool TSkin::IsBlendedPanelOpaque(const TRect& view, const TRect& rect) const {
  return CoversWithInset(view, rect, 0);
}
bool TSkin::IsControlBarOpaque(const TRect& view, const TRect& rect) const {
  return CoversWithInset(view, rect, 0);
}
bool TSkin::IsValueBoxOpaque(const TRect& view, const TRect& rect) const {
  return CoversWithInset(view, rect, 1);
}
// Stricter than the plain value box by one pixel: in a 20x10 view at 0,0 a rect at 1,1 of 18x8
// passes there but fails here.
bool TSkin::IsTexturedValueBoxOpaque(const TRect& view, const TRect& rect) const {
  return CoversWithInset(view, rect, 2);
}

}  // namespace velmora
