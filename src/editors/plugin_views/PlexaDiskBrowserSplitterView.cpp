/*
 * Arranges an editor and a collapsible disk browser around a draggable separator, and builds the
 * button strip that toggles the browser. The state lives in the host's observables for the
 * browser's width, its visibility and the editor's visibility. Dragging and the toggle only write
 * those values; OnObserved in the splitter then brings width and visibility into agreement and
 * lays out again. A width of 0 stands for a collapsed browser. The tab bar listens to the same
 * visibility, and to the browser's category to exchange its folder presets.
 */
#include "editors/plugin_views/PlexaDiskBrowserSplitterView.h"

#include <algorithm>

#include "editors/browser/BrowserToolbars.h"
#include "editors/plugin_views/PlexaDiskBrowserView.h"
#include "editors/plugin_views/PlexaViewsHost.h"
#include "foundation/product/ProductMacros.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/views/LengthPolicies.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/Button.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/GuiEventTarget.h"
#include "gui/views/ResizeSeparator.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/widgets/SwitchButton.h"

namespace velmora {

namespace {

// The separator of a collapsed browser: drawn as nothing, still dragged.
constexpr TResizeSeparatorLook kInvisibleSeparator = TResizeSeparatorLook(3);

// These helpers ask the host anew at each call. OnObserved compares their addresses with the
// sender, so the host has to return the same objects throughout.
TObservableBaseType<int>& BrowserWidth() { return PlexaViewsHost().DiskBrowserWidth(); }
TObservableBaseType<bool>& BrowserVisible() { return PlexaViewsHost().DiskBrowserIsVisible(); }
TObservableBaseType<bool>& EditorVisible() { return PlexaViewsHost().EditorIsVisible(); }


}  // namespace

TPlexaDiskBrowserSplitterView::TPlexaDiskBrowserSplitterView(const TPtr<TView>& left,
                                                             const TPtr<TView>& right,
                                                             int32_t reservedWidth)
    : mpSeparator(new TResizeSeparator(kSeparatorShaded)),
      mpLeft(left),
      mpRight(right),
      mReservedWidth(reservedWidth) {
  AddChild(mpLeft);
  AddChild(mpRight);
  mpSeparator->UseThinLine();
  mpSeparator->SetDragHandler(
      [this](int32_t delta, int32_t /*y*/, int32_t /*flags*/) { OnSeparatorDragged(delta); });
  // Last: above both sides.
  AddChild(mpSeparator);
  BrowserVisible().AddObserver(this, &TPlexaDiskBrowserSplitterView::OnObserved);
  BrowserWidth().AddObserver(this, &TPlexaDiskBrowserSplitterView::OnObserved);
  EditorVisible().AddObserver(this, &TPlexaDiskBrowserSplitterView::OnObserved);
}

TPlexaDiskBrowserSplitterView::~TPlexaDiskBrowserSplitterView() {
  // The observed values belong to the host, so the view has to take itself off their lists before
  // it goes.
  BrowserVisible().RemoveObserver(this, &TPlexaDiskBrowserSplitterView::OnObserved);
  BrowserWidth().RemoveObserver(this, &TPlexaDiskBrowserSplitterView::OnObserved);
  EditorVisible().RemoveObserver(this, &TPlexaDiskBrowserSplitterView::OnObserved);
}

bool TPlexaDiskBrowserSplitterView::ClampBrowserWidth() {
  // In a view 900 wide with 600 reserved, 900 - 600 - 6 leaves 294, so a stored 350 becomes 294
  // and a stored 200 stays. If less than 40 is left, the limit is still 40 and the editor falls
  // below its reserve.
  const int32_t largest = std::clamp(Width() - mReservedWidth - kSeparatorWidth, kMinBrowserWidth,
                                     kMaxBrowserWidth);
  if (BrowserWidth().Value() <= largest) return false;
  BrowserWidth() = largest;
  return true;
}

void TPlexaDiskBrowserSplitterView::OnResized() {
  const int32_t w = Width();
  const int32_t h = Height();
  // Not laid out yet: no width to clamp the stored one to.
  if (w <= 0 || h <= 0) return;
  const bool editor = EditorVisible().Value();
  if (editor && BrowserVisible().Value()) {
    // A clamp lays out again through the width's observer.
    if (mClampSuspended == 0 && ClampBrowserWidth()) return;
    // At a width of 1000 with a browser of 280, the left side ends at 718 and the browser starts
    // at 720. The separator spans 716 to 722, so it covers the gap and two pixels of either side.
    // This is why it has to lie above both.
    const int32_t browser = BrowserWidth().Value();
    mpLeft->SetPosition(0, 0);
    mpLeft->SetSize(w - browser - 2, h);
    mpRight->SetVisible(true);
    mpRight->SetPosition(w - browser, 0);
    mpRight->SetSize(browser, h);
    mpSeparator->SetLook(kSeparatorShaded);
    mpSeparator->SetVisible(true);
    mpSeparator->SetPosition(w - browser - 4, 0);
    mpSeparator->SetSize(kSeparatorWidth, h);
    return;
  }
  // With the browser or the editor hidden, the left view takes the full width.
  mpLeft->SetPosition(0, 0);
  mpLeft->SetSize(w, h);
  mpRight->SetVisible(false);
  // A hidden browser can still be pulled out at the edge.
  mpSeparator->SetVisible(editor);
  if (editor) {
    mpSeparator->SetLook(kInvisibleSeparator);
    // Four of the separator's six pixels lie inside the window's edge and can be grabbed; the
    // other two lie beyond it.
    mpSeparator->SetPosition(w - 4, 0);
    mpSeparator->SetSize(kSeparatorWidth, h);
  }
}

void TPlexaDiskBrowserSplitterView::OnSeparatorDragged(int32_t delta) {
  const int32_t width = BrowserWidth().Value();
  // A positive delta moves the separator right and narrows the browser. From 280, a delta of -20
  // gives 300. From 100, a delta of 70 would leave 30, which is not above the least width, so the
  // browser collapses to 0. From the collapsed 0, a pull to the left starts at 40.
  const int32_t from = BrowserVisible().Value() ? width - delta : kMinBrowserWidth;
  int32_t next;
  if (delta > 0 && from <= kMinBrowserWidth) {
    next = 0;
  } else if (delta < 0 && width < kMinBrowserWidth) {
    next = kMinBrowserWidth;
  } else {
    next = std::clamp(from, kMinBrowserWidth, kMaxBrowserWidth);
  }
  // Only the width is written here; OnObserved derives the visibility from it and lays out.
  BrowserWidth() = next;
}

// Notifications can arrive before the view has a size; OnResized returns early then.
void TPlexaDiskBrowserSplitterView::LayOutWhenSized() { OnResized(); }

void TPlexaDiskBrowserSplitterView::OnObserved(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  if (sender == &BrowserWidth()) {
    // The width decides the visibility. This assignment can call OnObserved again with the
    // visibility as sender, which is why the branch below must recognise a drag.
    BrowserVisible() = BrowserWidth().Value() > 0;
  } else if (sender == &BrowserVisible() && BrowserWidth().Value() <= kMinBrowserWidth) {
    // Shown again by the toggle: at a usable width; a drag out of the
    // collapsed state grows it from the least one instead.
    if (!EditorVisible().Value() || !BrowserVisible().Value()) {
      // Hidden at the least width or below, the browser is stored as collapsed, so the next toggle
      // opens it at 280. A browser hidden at a larger width, such as 350, keeps that width and
      // returns to it.
      BrowserWidth() = 0;
    } else if (!HoldsMouseCapture(mpSeparator.Get())) {
      BrowserWidth() = kReopenedBrowserWidth;
    }
  }
  LayOutWhenSized();
}

// ---- the tab bar

TPlexaDiskBrowserTabBar::TPlexaDiskBrowserTabBar(TPlexaDiskBrowserView* browser)
    : mpMainColumn(new TDynamicColumnLayoutView()),
      mpPresetColumn(new TDynamicColumnLayoutView()),
      mBrowser(browser) {
  mpMainColumn->SetBackgroundStyle(kBackgroundBlendedPanel);
  mpMainColumn->SetMargins(4, 4, 6, 4);
  mpMainColumn->SetSpacing(4);

  // The switch writes the visibility value itself, and the splitter reacts as its observer.
  mpToggle = new TSwitchButton<bool>(BrowserVisible(), kSwitchIconRounded);
  mpToggle->SetIcons(LoadKeyedSkinIcon(TString(u"Icons/ArrowLeft.bmp")),
                     LoadKeyedSkinIcon(TString(u"Icons/ArrowRight.bmp")), true);
  const TString toolTip = ExpandProductMacros(TString(u"Toggle disk browser visibility."));
  // Both buttons get the key binding and the tip, so that they work in either state of the switch.
  for (TButton* button : {&mpToggle->OnButton(), &mpToggle->OffButton()}) {
    button->SetKeyBindingHandler(PlexaViewsHost().ToggleDiskBrowserKeyBinding());
    button->SetToolTip(toolTip);
  }
  mpToggle->SetLengths(NewFixedLength(kButtonSize), NewFixedLength(kButtonSize));
  const TPtr<TDynamicColumnLayoutView> toggleColumn(new TDynamicColumnLayoutView());
  toggleColumn->AddChild(mpToggle);
  toggleColumn->SetLengths(NewFixedLength(kButtonSize), NewFixedLength(kButtonSize));
  mpMainColumn->AddChild(toggleColumn);

  mpPresetColumn->SetSpacing(4);
  const TPlexaDiskBrowserPrefs prefs = PlexaViewsHost().DiskBrowserPrefs();
  // The presets are those of the category current now; OnObserved exchanges them when the category
  // changes. The browser is used without a check here, so it must not be null.
  mpFolderPresets = new TFolderPresetsToolbarView(
      browser, prefs.mpDirectoryPresets->At(browser->Category()), TString(u"Icons/Preset"),
      TString(u"Icons/InactivePreset"));
  mpFolderPresets->SetLengths(NewFixedLength(kButtonSize), NewFixedLength(4 * kButtonSize));
  mpPresetColumn->AddChild(mpFolderPresets);
  const TPtr<TBackgroundView> divider(new TBackgroundView(kBackgroundSeparatorLine));
  divider->SetLengths(NewFixedLength(kButtonSize), NewFixedLength(3));
  mpPresetColumn->AddChild(divider);
  mpDrives = new TDrivesToolbarView(browser);
  mpDrives->SetLengths(NewFixedLength(kButtonSize), TPtr<TLengthPolicy>(new TDynamicLength(kButtonSize, -1)));
  mpPresetColumn->AddChild(mpDrives);
  mpPresetColumn->SetLengths(NewFixedLength(kButtonSize),
                             TPtr<TLengthPolicy>(new TDynamicLength(kButtonSize, -1)));
  mpMainColumn->AddChild(mpPresetColumn);
  SetSizeFromSize(mpMainColumn->MinimumSize());
  AddChild(mpMainColumn);

  BrowserVisible().AddObserver(this, &TPlexaDiskBrowserTabBar::OnObserved);
  browser->CategoryValue().AddObserver(this, &TPlexaDiskBrowserTabBar::OnObserved);
  // The observers report later changes only, so the initial state is applied by hand.
  UpdatePresetColumn();
  // Sized to its drives from the start, not only after the window's focus.
  RefreshDrives();
}

TPlexaDiskBrowserTabBar::~TPlexaDiskBrowserTabBar() {
  BrowserVisible().RemoveObserver(this, &TPlexaDiskBrowserTabBar::OnObserved);
}

TView& TPlexaDiskBrowserTabBar::PresetColumn() const { return *mpPresetColumn; }

void TPlexaDiskBrowserTabBar::OnResized() { mpMainColumn->SetSize(Width(), Height()); }

void TPlexaDiskBrowserTabBar::UpdatePresetColumn() {
  mpPresetColumn->SetVisible(BrowserVisible().Value());
}

void TPlexaDiskBrowserTabBar::RefreshDrives() {
  // Runs before the count is read, so that the length fits the drives found. Two drives need 36
  // pixels and get the least 44, while five may take up to 90.
  mpDrives->OnResized();
  const int32_t buttons = mpDrives->Locations().Count();
  mpDrives->SetLengths(NewFixedLength(kButtonSize),
                       TPtr<TLengthPolicy>(new TDynamicLength(
                           kLeastDrivesHeight, std::max(kLeastDrivesHeight, kButtonSize * buttons))));
}

void TPlexaDiskBrowserTabBar::OnObserved(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  // The browser is held weakly. Without it the sender cannot be its category value, and just the
  // column's visibility is brought up to date.
  TPlexaDiskBrowserView* browser = mBrowser.Get();
  if (browser && sender == &browser->CategoryValue()) {
    const TPlexaDiskBrowserPrefs prefs = PlexaViewsHost().DiskBrowserPrefs();
    mpFolderPresets->SetPresets(prefs.mpDirectoryPresets->At(browser->Category()));
  } else {
    UpdatePresetColumn();
  }
}

}  // namespace velmora
