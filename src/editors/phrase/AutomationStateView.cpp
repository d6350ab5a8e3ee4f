/*
 * Shows a small icon and tooltip telling how one device parameter is automated: by envelopes, by
 * pattern commands, by both or, outside a track's device chain, by a macro. Notifications from the
 * parameter, the pattern sequence and the pattern pool lead to Update, which picks the icon and
 * tooltip that Draw and the tooltip display then use. Edits of single pattern lines take a slower
 * path: they only set a flag, and the state is worked out again at the next Refresh. A hidden view
 * postpones its update until it is shown. The icon bitmaps, the editor hook and the live count are
 * shared by all instances, while clicks and the context menu act on the view's own parameter
 * through the pool or the hook.
 */
#include "editors/phrase/AutomationStateView.h"

#include <array>

#include "document/nodes/DocumentRoot.h"
#include "editors/envelopes_presets/AutomationHooks.h"
#include "foundation/product/ProductMacros.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/SkinBitmaps.h"
#include "model/devices/FilterDevice.h"
#include "model/devices/FilterDeviceParameter.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/song/PatternLine.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

constexpr int kBoxSize = 12;

using TIconBitmaps = std::array<TPtr<TRecolorableBitmap>, TAutomationStateView::kIconCount>;

// Each paired file is loaded twice because its bright and dim versions get different recolour
// colours. Pair i fills slots 2*i and 2*i+1, so the second file (i = 1) lands in slots 2 (bright)
// and 3 (dim). The icon enum must keep this order. The macro icon has no dim version.
TIconBitmaps LoadIconBitmaps() {
  TIconBitmaps icons;
  const char16_t* const paired[] = {u"Icons/Automation_Envelope.bmp",
                                    u"Icons/Automation_EnvelopeAndPattern.bmp",
                                    u"Icons/Automation_Pattern.bmp"};
  for (int i = 0; i < 3; ++i) {
    icons[size_t(2 * i)] = LoadKeyedSkinIcon(TString(paired[i]));
    icons[size_t(2 * i + 1)] = LoadKeyedSkinIcon(TString(paired[i]));
  }
  icons[TAutomationStateView::kMacroIcon] =
      LoadSkinBitmap<TRecolorableBitmap>(TString(u"Icons/Automation_Macro.bmp"));
  return icons;
}

TSharedSkinBitmaps<TIconBitmaps>& IconBitmaps() {
  static TSharedSkinBitmaps<TIconBitmaps> bitmaps(&LoadIconBitmaps);
  return bitmaps;
}

// Bright icons and the macro's in the value boxes' colours, dim ones in
// the body's.
void RecolorIconBitmaps() {
  const TIconBitmaps& icons = IconBitmaps().Bitmaps();
  const TColor brightFont = MainThemeColor(TSkinColors::kValueBoxFont);
  const TColor brightBack = MainThemeColor(TSkinColors::kValueBoxBack);
  const TColor dimFont = MainThemeColor(TSkinColors::kBodyFont);
  const TColor dimBack = MainThemeColor(TSkinColors::kBodyBack);
  for (int i = 0; i < TAutomationStateView::kIconCount; ++i) {
    TRecolorableBitmap* icon = icons[size_t(i)].Get();
    // A slot without a bitmap is skipped here, and Draw falls back to its plain box for it.
    if (!icon) continue;
    // Odd slots hold the dim versions. The macro icon is excluded by name, so it stays bright
    // whatever its index.
    const bool dim = i != TAutomationStateView::kMacroIcon && i % 2 == 1;
    icon->SetRecolorColors(dim ? dimFont : brightFont, dim ? dimBack : brightBack);
  }
}

// Returned by reference so that SetOpenEditorHook can assign through it. The hook is null until
// one is installed, so callers test it before use.
TAutomationStateView::TOpenEditorHook& OpenEditorHook() {
  static TAutomationStateView::TOpenEditorHook sHook = nullptr;
  return sHook;
}

int32_t& Live() {
  static int32_t sLive = 0;
  return sLive;
}

TString IndicatorText(const char16_t* text) { return ExpandProductMacros(TString(text)); }

const char16_t* const kNotAutomated = u"This parameter is not automated.";

// Bright and dim versions share a text, since the tooltip describes the whole song and not just
// the current pattern. The default covers kNoIcon.
const char16_t* ToolTipOf(TAutomationStateView::TIcon icon) {
  switch (icon) {
    case TAutomationStateView::kEnvelopeIcon:
    case TAutomationStateView::kEnvelopeIconDim:
      return u"This parameter is automated by envelopes.\nClick to open the envelope automation "
             u"editor.";
    case TAutomationStateView::kEnvelopeAndPatternIcon:
    case TAutomationStateView::kEnvelopeAndPatternIconDim:
      return u"This parameter is automated by both pattern commands and envelopes.\nClick to go "
             u"to the next (or previous with SHIFT) automation in the pattern.";
    case TAutomationStateView::kPatternIcon:
    case TAutomationStateView::kPatternIconDim:
      return u"This parameter is automated by pattern commands.\nClick to go to the next (or "
             u"previous with SHIFT) command in the pattern.";
    case TAutomationStateView::kMacroIcon: return u"This parameter is automated by a macro.";
    default: return kNotAutomated;
  }
}

TPtr<TView> CreateAutomationStateView(TFilterDeviceParameter* parameter) {
  return TPtr<TView>(new TAutomationStateView(parameter));
}

}  // namespace

TAutomationStateView::TAutomationStateView(TFilterDeviceParameter* parameter)
    : mpParameter(parameter) {
  TDocumentRoot* root = parameter ? parameter->DocumentRoot() : nullptr;
  auto* song = dynamic_cast<TVelmoraSong*>(root);
  // A null parameter, or one whose document root is not a song, falls back to the current song.
  // That may be null too, hence the checks on mpSong throughout.
  mpSong = song ? song : CurrentSong();
  ++Live();
  IconBitmaps().AddUser();
  // The bitmaps are shared, so only the first user has to colour them. Later views find them
  // coloured, and skin changes are handled by OnSkinChanged.
  if (IconBitmaps().Users() == 1) RecolorIconBitmaps();
  // Leaves one pixel around the 12 pixel box on each side, making the view 14 by 14.
  SetSize(kBoxSize + 2, kBoxSize + 2);
  using V = TAutomationStateView;
  if (parameter) parameter->StateChangedBang().AddObserver(this, &V::OnAutomationChanged);
  if (mpSong) {
    if (TPatternSequence* sequence = mpSong->PatternSequence()) {
      sequence->CurrentPatternChangedBang().AddObserver(this, &V::OnAutomationChanged);
    }
    if (TPatternPool* pool = mpSong->PatternPool()) {
      pool->TrackAutomationAddedObservable().AddObserver(this, &V::OnAutomationChanged);
      pool->TrackAutomationRemovedObservable().AddObserver(this, &V::OnAutomationChanged);
      pool->TrackAutomationChangedObservable().AddObserver(this, &V::OnAutomationChanged);
      // The view is passed as the untyped context that OnLineChanged casts back, so the destructor
      // has to remove this listener.
      pool->AddListener(this, &V::OnLineChanged);
    }
  }
  // Update returns before setting a tooltip when the view is not shown yet or has no parameter, so
  // a default is set first.
  SetToolTip(IndicatorText(kNotAutomated));
  Update();
}

TAutomationStateView::~TAutomationStateView() {
  if (TPatternPool* pool = mpSong ? mpSong->PatternPool() : nullptr) {
    pool->RemoveListener(this, &TAutomationStateView::OnLineChanged);
  }
  IconBitmaps().RemoveUser();
  --Live();
}

void TAutomationStateView::RegisterCreator() {
  RegisterAutomationStateViewCreator(&CreateAutomationStateView);
}

void TAutomationStateView::SetOpenEditorHook(TOpenEditorHook hook) { OpenEditorHook() = hook; }

int32_t TAutomationStateView::LiveCount() { return Live(); }

void TAutomationStateView::OnAutomationChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) Update();
}

// Runs for pattern line edits, so it filters first: only the current pattern matters, and only for
// a parameter in a track's device chain. It marks the state as stale and leaves the recalculation
// to Refresh, so many edited lines cost one Update.
void TAutomationStateView::OnLineChanged(void* context, TPattern* pattern, TPatternTrack*, int,
                                         const TPatternLine& oldLine,
                                         const TPatternLine& newLine) {
  auto* view = static_cast<TAutomationStateView*>(context);
  const TPatternPool* pool = view->mpSong ? view->mpSong->PatternPool() : nullptr;
  const TPatternSequence* sequence = view->mpSong ? view->mpSong->PatternSequence() : nullptr;
  if (!pool || !sequence || pattern != sequence->CurrentPattern() || !view->mpParameter ||
      !view->IsInTrackDeviceChain()) {
    return;
  }
  const TPatternLineCharPair command = pool->CommandOfParameter(view->mpParameter.Get());
  // Without a command to look for, the comparison below would match any effect column that holds
  // the empty value.
  if (command == kEmptyCommand) return;
  const auto holds = [command](const TPatternLine& line) {
    for (int c = 0; c < line.EffectColumnCount(); ++c) {
      if (line.EffectColumn(c).mNumber.mValue == command) return true;
    }
    return false;
  };
  // The old line is checked as well as the new one, because removing a command can change the icon
  // just as adding one does.
  if (holds(oldLine) || holds(newLine)) {
    view->mLinesChanged = true;
    view->Invalidate();
  }
}

void TAutomationStateView::Refresh() {
  if (!mLinesChanged) return;
  // Clearing the flag first loses nothing: if the view is hidden, Update records the work in
  // mUpdatePending instead.
  mLinesChanged = false;
  Update();
}

// False without a parameter or an owning device, and for devices whose parent is some other
// container. This decides between the macro and the automation icons, and whether clicks do
// anything.
bool TAutomationStateView::IsInTrackDeviceChain() const {
  const TFilterDeviceParameter* parameter = mpParameter.Get();
  const TFilterDevice* device = parameter ? parameter->FindOwnerFilterDevice() : nullptr;
  return device && dynamic_cast<TTrackFilterDeviceChain*>(device->ParentContainer()) != nullptr;
}

int TAutomationStateView::CurrentPatternIndex() const {
  const TPatternSequence* sequence = mpSong ? mpSong->PatternSequence() : nullptr;
  return sequence ? sequence->CurrentPatternIndex() : 0;
}

bool TAutomationStateView::PatternHasEnvelope() const {
  const TPatternPool* pool = mpSong ? mpSong->PatternPool() : nullptr;
  return pool && pool->CurrentPatternHasParameterEnvelope(mpParameter.Get());
}

bool TAutomationStateView::PatternHasCommands() const {
  const TPatternPool* pool = mpSong ? mpSong->PatternPool() : nullptr;
  return pool && pool->CurrentPatternHasParameterCommands(mpParameter.Get());
}

// Works out icon and tooltip from the parameter's state. Outside a track's device chain only a
// macro link counts. Inside one, the kind of automation in the song picks the icon, and its
// presence in the current pattern decides between bright and dim.
void TAutomationStateView::Update() {
  if (!IsShownInTree()) {
    mUpdatePending = true;
    return;
  }
  mUpdatePending = false;
  const TFilterDeviceParameter* parameter = mpParameter.Get();
  if (!parameter) return;
  TIcon icon = kNoIcon;
  TString toolTip = IndicatorText(kNotAutomated);
  if (!IsInTrackDeviceChain()) {
    if (parameter->IsLinked()) {
      icon = kMacroIcon;
      toolTip = IndicatorText(ToolTipOf(icon));
    }
  } else {
    const bool envelopes = parameter->HasAutomationEnvelope();
    const bool commands = parameter->IsAutomated();
    if (!envelopes && !commands) {
      toolTip += TString(u" Click to open the automation editor or move the nearby control with "
                         u"the right mouse button.");
    } else {
      const bool present = PatternHasEnvelope() || (commands && PatternHasCommands());
      const TIcon bright = envelopes && commands ? kEnvelopeAndPatternIcon
                           : envelopes           ? kEnvelopeIcon
                                                 : kPatternIcon;
      // Relies on each dim enum value directly following its bright one. With envelopes in the
      // song but none in the current pattern, kEnvelopeIcon + 1 gives kEnvelopeIconDim.
      icon = TIcon(bright + (present ? 0 : 1));
      toolTip = IndicatorText(ToolTipOf(icon));
    }
  }
  // Set even when the icon stays the same, because kNoIcon goes with two different texts, inside
  // and outside a track's device chain.
  SetToolTip(toolTip);
  if (icon != mIcon) {
    mIcon = icon;
    Invalidate();
  }
}

void TAutomationStateView::OnShowStateChanged() {
  if (mUpdatePending && IsShownInTree()) Update();
}

void TAutomationStateView::OnSkinChanged() {
  // Every view that gets this call recolours the whole shared set; repeating it just sets the same
  // colours again.
  RecolorIconBitmaps();
  Invalidate();
}

void TAutomationStateView::Draw(TSurface& surface) {
  const TRect rect = AbsoluteRect();
  // Centres the 12 pixel box: in a 14 pixel wide view the offset is (14 - 12) / 2 = 1.
  const TPoint corner{rect.mX + (rect.mWidth - kBoxSize) / 2,
                      rect.mY + (rect.mHeight - kBoxSize) / 2};
  TRecolorableBitmap* bitmap =
      mIcon == kNoIcon ? nullptr : IconBitmaps().Bitmaps()[size_t(mIcon)].Get();
  // The plain box below is drawn when there is no icon, when its bitmap is missing or when drawing
  // it fails.
  if (bitmap && DrawBitmapSafely(bitmap, surface, corner, 1.0f)) return;
  const TColor body = MainThemeColor(TSkinColors::kBodyBack);
  surface.FillRect(TRect{corner.mX + 2, corner.mY + 2, 8, 8}, ScaleColor(body, 0.75f), 1.0f);
  surface.DrawRoundedRect(TRect{corner.mX + 1, corner.mY + 1, 10, 10}, ScaleColor(body, 0.5f),
                          1.0f, 1.0f, 2.0f, 2.0f, 2.0f, 2.0f);
}

// ---- clicks and the menu

void TAutomationStateView::OpenEnvelopeEditor() {
  if (TOpenEditorHook hook = OpenEditorHook()) hook(mpParameter.Get());
}

void TAutomationStateView::GoToNextPatternCommand() {
  if (TPatternPool* pool = mpSong ? mpSong->PatternPool() : nullptr) {
    pool->FindNextDeviceEffect(mpParameter.Get());
  }
}

void TAutomationStateView::GoToPreviousPatternCommand() {
  if (TPatternPool* pool = mpSong ? mpSong->PatternPool() : nullptr) {
    pool->FindPreviousDeviceEffect(mpParameter.Get());
  }
}

bool TAutomationStateView::OnMouseUp(int32_t, int32_t, int32_t flags) {
  if (!IsEnabled() || !HoldsMouseCapture(this) || !IsInTrackDeviceChain() || !mpParameter) {
    return false;
  }
  // IsAutomated stands for pattern commands only, so a parameter with just envelopes, or with no
  // automation, opens the editor. With both kinds, the click steps through the commands, as the
  // tooltip says.
  if (!mpParameter->IsAutomated()) {
    OpenEnvelopeEditor();
  } else if (flags & kMouseFlagShift) {
    GoToPreviousPatternCommand();
  } else {
    GoToNextPatternCommand();
  }
  return true;
}

bool TAutomationStateView::OnRightMouseUp(int32_t x, int32_t y, int32_t flags) {
  if (!IsEnabled() || !HoldsMouseCapture(this) || !IsInTrackDeviceChain() ||
      IsRepeatedClick(flags)) {
    return false;
  }
  ShowContextMenu(TPoint{x, y});
  return true;
}

TMenuEntry::TEntries TAutomationStateView::ContextMenuEntries() {
  // The actions run after this method has returned, so they capture this pointer by value. The
  // enabled states are fixed when the menu is built, whereas the pool is looked up again when an
  // action runs.
  const TPtr<TAutomationStateView> self(this);
  TFilterDeviceParameter* parameter = mpParameter.Get();
  const bool envelopes = parameter && parameter->HasAutomationEnvelope();
  const bool commands = parameter && parameter->IsAutomated();
  const auto entry = [](const char16_t* caption, bool enabled, bool groupStart,
                        const TMenuEntry::TAction& action) {
    TPtr<TMenuEntry> made(new TMenuEntry(action));
    made->SetCaption(TString(caption));
    made->SetEnabled(enabled);
    if (groupStart) made->SetSecondaryText(true, TString());
    return made;
  };
  const auto pool = [self]() { return self->mpSong ? self->mpSong->PatternPool() : nullptr; };
  TMenuEntry::TEntries deletions;
  deletions.Append(entry(u"All Envelopes in Current Pattern", PatternHasEnvelope(), false,
                         [self, pool] {
                           if (TPatternPool* p = pool()) {
                             p->DeleteParameterEnvelopeInPattern(self->CurrentPatternIndex(),
                                                                 self->Parameter());
                           }
                         }));
  deletions.Append(entry(u"All Envelopes in Song", envelopes, false, [self, pool] {
    if (TPatternPool* p = pool()) p->DeleteParameterEnvelopeInSong(self->Parameter());
  }));
  deletions.Append(entry(u"All Pattern Commands in Current Pattern", PatternHasCommands(), true,
                         [self, pool] {
                           if (TPatternPool* p = pool()) {
                             p->DeleteAutomationInPattern(self->CurrentPatternIndex(),
                                                          self->Parameter());
                           }
                         }));
  deletions.Append(entry(u"All Pattern Commands in Song", commands, false, [self, pool] {
    if (TPatternPool* p = pool()) p->DeleteAutomationInAllPatterns(self->Parameter());
  }));
  deletions.Append(entry(u"All Automation in Song", envelopes || commands, true, [self, pool] {
    TPatternPool* p = pool();
    // A pool can only come from an existing song, so this check also covers the uses of mpSong
    // below.
    if (!p) return;
    self->mpSong->SetUndoActionName(TString(u"Delete All Automation in Song"), false, 0.0f);
    p->DeleteAutomationInAllPatterns(self->Parameter());
    p->DeleteParameterEnvelopeInSong(self->Parameter());
    // The deletions name the step themselves; the whole gesture keeps this.
    self->mpSong->SetUndoActionName(TString(u"Delete All Automation in Song"), false, 0.0f);
  }));
  TMenuEntry::TEntries entries;
  entries.Append(entry(u"Open Envelope Editor", OpenEditorHook() != nullptr, false,
                       [self] { self->OpenEnvelopeEditor(); }));
  entries.Append(entry(u"Go to Next Pattern Command", commands, true,
                       [self] { self->GoToNextPatternCommand(); }));
  entries.Append(entry(u"Go to Previous Pattern Command", commands, false,
                       [self] { self->GoToPreviousPatternCommand(); }));
  TPtr<TMenuEntry> deleteMenu = TMenuEntry::ConstructSubMenu(deletions);
  deleteMenu->SetCaption(TString(u"Delete"));
  deleteMenu->SetSecondaryText(true, TString());
  entries.Append(deleteMenu);
  return entries;
}

void TAutomationStateView::ShowContextMenu(const TPoint& point) {
  if (!MainFrame()) return;
  TPtr<TContextMenu> menu(new TContextMenu(this, TString(u"DSP Device Automation"),
                                           ContextMenuEntries(), point, false));
}

}  // namespace velmora
