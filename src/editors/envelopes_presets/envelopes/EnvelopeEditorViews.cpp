/*
 * Builds the large envelope editor around an envelope view that mirrors a smaller source view, and
 * decides whether it appears in an embedded panel or in a window of its own.
 * TExternalEnvelopeView::Show picks the place from the detached preference, and the chosen host
 * builds a new TEnvelopeEditorView for the source. That view copies the source's settings, then
 * swaps the copied hooks for static forwarders that look the source up through a weak pointer on
 * each call. Observer notices from the source run the copy again. The base views preferences are
 * the shared state: they hold the snap settings, the draw tool and the place, and a change of the
 * place hides the editor on one side and reopens it on the other.
 */
#include "editors/envelopes_presets/envelopes/EnvelopeEditorViews.h"

#include <algorithm>
#include <cmath>

#include "foundation/application/ApplicationEvents.h"
#include "foundation/product/ProductMacros.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/Button.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/MainFrameView.h"
#include "gui/views/NotificationWindow.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextView.h"

namespace velmora {

namespace {

// Upper limit for both the time quantum and the value divisions; the lower limit is 1.
constexpr int32_t kMaxQuantum = 128;
constexpr int32_t kEditorButtonSize = 18;
constexpr int32_t kEditorToolbarHeight = 22;
constexpr TSurfaceSize kDialogContentSize{800, 400};

TString EditorText(const char16_t* text) { return ExpandProductMacros(TString(text)); }

// Applied when a preference is read as well as when it is written, so an out-of-range stored
// number never reaches a grid: 0 becomes 1 and 500 becomes 128.
int ClampQuantum(int quantum) { return std::clamp(quantum, 1, kMaxQuantum); }

TPtr<TBitmap> EditorIcon(const char16_t* path) {
  return TPtr<TBitmap>(LoadKeyedSkinIcon(TString(path)).Get());
}

}  // namespace

// ---- the editor view

TEnvelopeEditorView::TEnvelopeEditorView(TEnvelopeView* source, TEnvelopeToolbarView* sourceToolbar)
    : mSource(source) {
  // May be null, so each use below and in the other methods tests it.
  TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance();
  mpBackground = new TBackgroundView(2);
  mpBackground->SetPosition(4, 4);
  // Provisional sizes, replaced by the first OnResized. The inset is already the same: 2 pixels on
  // each side, so 200 by 100 leaves 196 by 96.
  mpBackground->SetSize(200, 100);
  AddChild(mpBackground);
  mpEnvelopeView = new TEnvelopeView(true);
  mpEnvelopeView->UnlockZoom();
  mpEnvelopeView->SetTitle(EditorText(u"Envelope Editor"));
  mpEnvelopeView->SetConsumesAllKeys(true);
  mpEnvelopeView->SetPosition(2, 2);
  mpEnvelopeView->SetSize(196, 96);
  mpEnvelopeView->UseWideSteps();
  mpBackground->AddChild(mpEnvelopeView);

  // These four values hold no state of their own: reads and writes go through the snap methods
  // below, which clamp, store in the preferences and refresh the grid.
  auto* timeSnapOn = new TLinkedViewValue<bool>(
      this, TLinkedGetter<bool>(this, &TEnvelopeEditorView::TimeSnapEnabled),
      TLinkedSetter<bool>(this, &TEnvelopeEditorView::SetTimeSnapEnabled));
  auto* timeQuantum = new TLinkedViewValue<int>(
      this, TLinkedGetter<int>(this, &TEnvelopeEditorView::TimeSnapQuantum),
      TLinkedSetter<int>(this, &TEnvelopeEditorView::SetTimeSnapQuantum));
  auto* valueSnapOn = new TLinkedViewValue<bool>(
      this, TLinkedGetter<bool>(this, &TEnvelopeEditorView::ValueSnapEnabled),
      TLinkedSetter<bool>(this, &TEnvelopeEditorView::SetValueSnapEnabled));
  auto* valueDivisions = new TLinkedViewValue<int>(
      this, TLinkedGetter<int>(this, &TEnvelopeEditorView::ValueSnapDivisions),
      TLinkedSetter<int>(this, &TEnvelopeEditorView::SetValueSnapDivisions));
  mTimeSnapEnabled = timeSnapOn;
  mTimeSnapQuantum = timeQuantum;
  mValueSnapEnabled = valueSnapOn;
  mValueSnapDivisions = valueDivisions;

  mpEnvelopeView->SetEnvelope(source ? source->SelectedEnvelope() : nullptr, TString());
  // Tools live in the rows, so only now.
  mpEnvelopeView->SetDrawToolEnabled(prefs && prefs->mEnvelopeEditorViewDrawModeEnabled.Value());
  // Both observers are taken off again in the destructor and have to stay paired with it.
  if (source) {
    source->SettingsChangedObservable().AddObserver(this,
                                                    &TEnvelopeEditorView::OnSourceSettingsChanged);
    source->SelectedRackChangedObservable().AddObserver(this,
                                                        &TEnvelopeEditorView::OnSourceRackChanged);
  }

  // With a source toolbar, the editor's toolbar works on the very same set of observables, so both
  // toolbars share one snap state. Without one, a new set is filled with the linked values above,
  // and the toolbar then edits the editor's own snap preferences.
  TPtr<TEnvelopeToolbarView::TObservables> observables;
  if (sourceToolbar) {
    observables = sourceToolbar->Observables();
  } else {
    observables = new TEnvelopeToolbarView::TObservables();
    observables->mTimeSnapEnabled = timeSnapOn;
    observables->mTimeSnap = timeQuantum;
    observables->mValueSnapEnabled = valueSnapOn;
    observables->mValueSnapDivisions = valueDivisions;
  }
  mpToolbar = new TEnvelopeToolbarView(mpEnvelopeView.Get(), observables, 0xAFD, true);
  AddChild(mpToolbar);
  // Has to follow the creation of the toolbar, because it passes converters to it and installs its
  // edit hooks.
  ApplySourceSettings();

  mpAttachButton = new TButton();
  mpAttachButton->SetSize(kEditorButtonSize, kEditorButtonSize);
  // The click only flips the preference. The move itself is done by the observers of that
  // preference: TExternalEnvelopeView hides and reopens the editor, and OnDetachedChanged here
  // refreshes the icon.
  mpAttachButton->SetClickedCallback([] {
    if (TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance()) {
      prefs->mEnvelopeEditorIsDetached = !prefs->mEnvelopeEditorIsDetached.Value();
    }
  });
  AddChild(mpAttachButton);
  RefreshAttachButton();
  if (prefs)
    prefs->mEnvelopeEditorIsDetached.AddObserver(this, &TEnvelopeEditorView::OnDetachedChanged);
}

TEnvelopeEditorView::~TEnvelopeEditorView() {
  // A holder of the envelope view must not reach this editor through them.
  TEnvelopeViewCallbacks& hooks = mpEnvelopeView->Callbacks();
  // The forwarders installed in InstallOwnHooks have this editor's raw pointer as their context,
  // so they must be cleared before it becomes invalid.
  hooks.mCreateEnvelope = nullptr;
  hooks.mEnvelopeEmptied = nullptr;
  hooks.mLine = nullptr;
  hooks.mPlayingPositions = nullptr;
  hooks.mSnap = nullptr;
  // The source may have died first; the weak link is then null and there is nothing to unregister
  // from.
  if (TEnvelopeView* source = mSource.Get()) {
    source->SettingsChangedObservable().RemoveObserver(
        this, &TEnvelopeEditorView::OnSourceSettingsChanged);
    source->SelectedRackChangedObservable().RemoveObserver(
        this, &TEnvelopeEditorView::OnSourceRackChanged);
  }
  if (TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance()) {
    prefs->mEnvelopeEditorIsDetached.RemoveObserver(this, &TEnvelopeEditorView::OnDetachedChanged);
  }
}

// Takes over the source's settings and then puts the editor's own on top. The order matters:
// InstallOwnHooks tests which hooks the copy brought, and the snap grids go on last so that the
// preferences win over the source's grid. Once the source is gone the copy is skipped, and the
// rest runs on what the view already holds.
void TEnvelopeEditorView::ApplySourceSettings() {
  if (const TEnvelopeView* source = mSource.Get()) mpEnvelopeView->CopySettingsFrom(*source);
  // Without a converter the toolbar keeps the display it has.
  if (const TPtr<TValueConverter<float>> times = mpEnvelopeView->TimeTextConverter()) {
    mpToolbar->SetTimeTextConverter(times);
  }
  if (const TPtr<TValueConverter<float>> values = mpEnvelopeView->ValueTextConverter()) {
    mpToolbar->SetValueDisplay(mpEnvelopeView->ShownValueRange(), values,
                               mpEnvelopeView->ValueStepConverter());
  }
  InstallOwnHooks();
  if (TimeSnapEnabled()) mpEnvelopeView->SetTimeGrid(1.0f, float(TimeSnapQuantum()));
  if (ValueSnapEnabled()) mpEnvelopeView->SetGraphParameter(float(ValueSnapDivisions()));
}

// The copied hooks carry the source owner's raw context; the editor may
// outlive that owner, so every one goes through the weak source link.
void TEnvelopeEditorView::InstallOwnHooks() {
  TEnvelopeViewCallbacks& hooks = mpEnvelopeView->Callbacks();
  // A forwarder goes in only where a hook was copied, so a null hook still tells the view that the
  // source offers none. Running this again without a fresh copy changes nothing, since a forwarder
  // is itself non-null and is replaced by itself.
  hooks.mCreateEnvelope = hooks.mCreateEnvelope ? &ForwardCreateEnvelope : nullptr;
  hooks.mpCreateEnvelopeContext = this;
  hooks.mEnvelopeEmptied = hooks.mEnvelopeEmptied ? &ForwardEnvelopeEmptied : nullptr;
  hooks.mpEnvelopeEmptiedContext = this;
  hooks.mLine = hooks.mLine ? &ForwardLine : nullptr;
  hooks.mpLineContext = this;
  mpEnvelopeView->SetPlayingPositionsProvider(
      hooks.mPlayingPositions ? &ForwardPlayingPositions : nullptr, this);
  // Installed even when the source has no snap callback, because Snap then falls back to the
  // editor's preferences.
  mpEnvelopeView->SetSnapCallback(&Snap, this);
  mpToolbar->InstallEditHooks();
}

// The first forwarder called after the source's death clears all four forwarding hooks at once,
// not just its own. The snap hook stays, as Snap copes with a missing source by itself. Callers
// must test the result for null.
TEnvelopeView* TEnvelopeEditorView::LiveSource() {
  if (TEnvelopeView* source = mSource.Get()) return source;
  TEnvelopeViewCallbacks& hooks = mpEnvelopeView->Callbacks();
  hooks.mCreateEnvelope = nullptr;
  hooks.mEnvelopeEmptied = nullptr;
  hooks.mLine = nullptr;
  // Asked from the graphs' timer: no settings notice from here.
  hooks.mPlayingPositions = nullptr;
  return nullptr;
}

// Looks the source's hook up at the moment of the call instead of keeping a copy, so a hook
// replaced or cleared on the source takes effect here at once. The other forwarders work the same
// way.
void TEnvelopeEditorView::ForwardCreateEnvelope(void* context, TEnvelope* envelope,
                                                TEnvelopePoint point) {
  const TEnvelopeView* source = static_cast<TEnvelopeEditorView*>(context)->LiveSource();
  if (source && source->Callbacks().mCreateEnvelope) {
    source->Callbacks().mCreateEnvelope(source->Callbacks().mpCreateEnvelopeContext, envelope,
                                        point);
  }
}

void TEnvelopeEditorView::ForwardEnvelopeEmptied(void* context, TEnvelope* envelope,
                                                 TEnvelopeView* view) {
  TEnvelopeView* source = static_cast<TEnvelopeEditorView*>(context)->LiveSource();
  if (source && source->Callbacks().mEnvelopeEmptied) {
    // The view passed on is the editor's, the one in which the envelope was emptied, while the
    // context is that of the source's owner.
    source->Callbacks().mEnvelopeEmptied(source->Callbacks().mpEnvelopeEmptiedContext, envelope,
                                         view);
  } else if (envelope) {
    // With no owner's hook left to take over, the points are deleted here, so the user's action
    // still has its effect.
    envelope->DeleteAllPoints();
  }
}

void TEnvelopeEditorView::ForwardLine(void* context, int32_t kind, TView* content, int32_t flags) {
  const TEnvelopeView* source = static_cast<TEnvelopeEditorView*>(context)->LiveSource();
  if (source && source->Callbacks().mLine) {
    source->Callbacks().mLine(source->Callbacks().mpLineContext, kind, content, flags);
  }
}

int32_t TEnvelopeEditorView::ForwardPlayingPositions(void* context, TEnvelope* envelope,
                                                     TEnvelopePlayingPos* positions,
                                                     int32_t capacity) {
  const TEnvelopeView* source = static_cast<TEnvelopeEditorView*>(context)->LiveSource();
  // Zero positions means nothing is written to the caller's array.
  if (!source || !source->Callbacks().mPlayingPositions) return 0;
  return source->Callbacks().mPlayingPositions(source->Callbacks().mpPlayingPositionsContext,
                                               envelope, positions, capacity);
}

// Snaps a point by one of two rules. If the living source has a snap callback, that callback
// decides, except that the toolbar's "Grid" mode fixes the time beforehand. Otherwise the editor's
// own preferences snap time and value independently. The step is returned to the caller along with
// the changed point.
void TEnvelopeEditorView::Snap(void* context, TEnvelope* envelope, TEnvelopePoint& point,
                               int32_t& step) {
  auto* editor = static_cast<TEnvelopeEditorView*>(context);
  const TEnvelopeView* source = editor->mSource.Get();
  // The last valid time: a Length() of 64 gives 63.
  const int32_t last = envelope ? envelope->Length() - 1 : 0;
  if (source && source->SnapCallback()) {
    const TEnvelopeToolbarView::TObservables& observables = *editor->mpToolbar->Observables();
    const TValue<int>* mode = observables.mTimeSnap.Get();
    const TValue<bool>* on = observables.mTimeSnapEnabled.Get();
    // The snap mode is an index into this list of names, so the position of "Grid" is looked up
    // instead of assumed. If it is at index 2, the rule holds only while time snapping is on and
    // the mode's value is 2. A negative index means the list has no such mode, and the rule is
    // off.
    const int grid = observables.mTimeSnapModeNames.IndexOf(TString(u"Grid"));
    const bool gridRule = grid >= 0 && on && on->Value() && mode && mode->Value() == grid;
    int32_t snapped = point.mTime;
    if (gridRule) {
      step = source->TimeGridStep();
      snapped = SnapEnvelopeTime(point.mTime, step, last);
      point.mTime = snapped;
    }
    // The callback sees the time already snapped to the grid, and whatever it does to the value is
    // kept.
    source->Callbacks().Snap(envelope, point, step);
    // The callback may have moved the time by a rule of its own, so the grid time is put back.
    if (gridRule) point.mTime = snapped;
    return;
  }
  const int quantum = editor->TimeSnapQuantum();
  // A quantum of 1 would leave every time where it is, so it is treated like snapping switched off
  // and reports a step of 1.
  if (editor->TimeSnapEnabled() && quantum > 1) {
    step = quantum;
    point.mTime = SnapEnvelopeTime(point.mTime, quantum, last);
  } else {
    step = 1;
  }
  if (editor->ValueSnapEnabled()) {
    point.mValue = SnapEnvelopeValue(point.mValue, editor->ValueSnapDivisions());
  }
}

// ---- the snap preferences

bool TEnvelopeEditorView::TimeSnapEnabled() const {
  const TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance();
  // Without preferences snapping counts as off.
  return prefs && prefs->mEnvelopeEditorViewSnapXEnabled.Value();
}

void TEnvelopeEditorView::SetTimeSnapEnabled(bool enabled) {
  if (TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance())
    prefs->mEnvelopeEditorViewSnapXEnabled = enabled;
  // Needed in both directions: switching on shows the editor's quantum, switching off brings the
  // source's grid back.
  ApplyTimeGrid();
}

int TEnvelopeEditorView::TimeSnapQuantum() const {
  const TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance();
  // 16 stands in when there are no preferences. The clamp covers the stored number too, so callers
  // can rely on 1 to 128.
  return ClampQuantum(prefs ? prefs->mEnvelopeEditorViewSnapXQuantum.Value() : 16);
}

void TEnvelopeEditorView::SetTimeSnapQuantum(int quantum) {
  if (TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance())
    prefs->mEnvelopeEditorViewSnapXQuantum = ClampQuantum(quantum);
  // While snapping is off the view shows the source's grid, which a new quantum must not replace.
  if (TimeSnapEnabled()) ApplyTimeGrid();
}

bool TEnvelopeEditorView::ValueSnapEnabled() const {
  const TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance();
  return prefs && prefs->mEnvelopeEditorViewSnapYEnabled.Value();
}

void TEnvelopeEditorView::SetValueSnapEnabled(bool enabled) {
  if (TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance())
    prefs->mEnvelopeEditorViewSnapYEnabled = enabled;
  ApplyValueGrid();
}

int TEnvelopeEditorView::ValueSnapDivisions() const {
  const TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance();
  return ClampQuantum(prefs ? prefs->mEnvelopeEditorViewSnapYQuantum.Value() : 24);
}

void TEnvelopeEditorView::SetValueSnapDivisions(int divisions) {
  if (TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance()) {
    prefs->mEnvelopeEditorViewSnapYQuantum = ClampQuantum(divisions);
  }
  if (ValueSnapEnabled()) ApplyValueGrid();
}

// Chooses the grid the view draws. With snapping on and a quantum of 16 it is set to 1 and 16;
// with snapping off it is the source's own.
void TEnvelopeEditorView::ApplyTimeGrid() {
  if (TimeSnapEnabled()) {
    mpEnvelopeView->SetTimeGrid(1.0f, float(TimeSnapQuantum()));
    return;
  }
  // These values stay in use when the source is gone.
  float step = 1.0f;
  float factor = 4.0f;
  if (const TEnvelopeView* source = mSource.Get()) source->TimeGrid(step, factor);
  mpEnvelopeView->SetTimeGrid(step, factor);
}

// With snapping off and no source left, the graph parameter stays as it was last set.
void TEnvelopeEditorView::ApplyValueGrid() {
  const TEnvelopeView* source = mSource.Get();
  if (ValueSnapEnabled()) {
    mpEnvelopeView->SetGraphParameter(float(ValueSnapDivisions()));
  } else if (source) {
    mpEnvelopeView->SetGraphParameter(source->GraphParameter());
  }
}

// ---- the source and the place

void TEnvelopeEditorView::OnSourceSettingsChanged(TObservable*, TNotificationKind kind) {
  // A notice also comes before the change, when the source still has its old settings, so only the
  // later one is used.
  if (kind == kNotifyAfterChange) ApplySourceSettings();
}

// A change of rack can select another envelope, so the envelope is fetched again before the
// settings are copied. If the source has died, the editor keeps the envelope it has.
void TEnvelopeEditorView::OnSourceRackChanged(TObservable*, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  if (const TEnvelopeView* source = mSource.Get())
    mpEnvelopeView->SetEnvelope(source->SelectedEnvelope(), TString());
  ApplySourceSettings();
}

void TEnvelopeEditorView::OnDetachedChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) RefreshAttachButton();
}

void TEnvelopeEditorView::RefreshAttachButton() {
  const TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance();
  const bool detached = prefs && prefs->mEnvelopeEditorIsDetached.Value();
  // The icon and the tooltip show what a click will do, not the present state: a detached editor
  // offers to attach.
  const TPtr<TBitmap> icon = EditorIcon(detached ? u"Icons/Attach.bmp" : u"Icons/Detach.bmp");
  mpAttachButton->SetBitmaps(icon, icon, true);
  mpAttachButton->SetToolTip(EditorText(detached
                                            ? u"Attach the envelope editor to the main window."
                                            : u"Detach the envelope editor from the main window."));
}

int32_t TEnvelopeEditorView::MinimumWidth() const {
  // The counterpart of OnResized, which gives the toolbar the width less the button and 12. A
  // toolbar that needs 600 makes this 630, and at 630 it gets exactly 600.
  return mpToolbar->MinimumSize().mWidth + kEditorButtonSize + 12;
}

// Stacks the view above a toolbar row with the button at its right end. At 800 by 400 the
// background is 792 by 366, the envelope view 788 by 362, and the toolbar starts at y 374 and is
// 770 wide. The button lands at 777, 376, centred on the toolbar's height. The lower bounds of 1
// keep sizes positive when the editor is very small.
void TEnvelopeEditorView::OnResized() {
  const int32_t width = Width();
  const int32_t height = Height();
  const int32_t backgroundHeight = std::max(1, height - kEditorToolbarHeight - 12);
  mpBackground->SetPosition(4, 4);
  mpBackground->SetSize(std::max(1, width - 8), backgroundHeight);
  mpEnvelopeView->SetPosition(2, 2);
  mpEnvelopeView->SetSize(std::max(1, width - 12), std::max(1, backgroundHeight - 4));
  mpToolbar->SetPosition(4, backgroundHeight + 8);
  mpToolbar->SetSize(std::max(1, width - kEditorButtonSize - 12), kEditorToolbarHeight);
  mpAttachButton->SetPosition(width - kEditorButtonSize - 5, height - kEditorButtonSize - 6);
}

// ---- the dialog

TEnvelopeEditorDialog::TEnvelopeEditorDialog(TEnvelopeView* source,
                                             TEnvelopeToolbarView* sourceToolbar)
    : TDialog(nullptr, kModelessDialogKind, 1, true) {
  SetKeyHandler(&TEnvelopeEditorDialog::HandleKey);
  // Built before the frame, because its minimum width goes into the size of the window.
  mpContent = new TEnvelopeEditorView(source, sourceToolbar);
  // Wider when the font leaves the toolbar no room in the usual size.
  const TSurfaceSize content{std::max(kDialogContentSize.mWidth, mpContent->MinimumWidth()),
                             kDialogContentSize.mHeight};
  const TSurfaceSize client = SetupFrame(EditorText(u"Envelope Editor"), content);
  SetMinimumClientSize(client);
  SetResizable(true);
  ContentView()->AddChild(TPtr<TView>(mpContent.Get()));
  TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance();
  // Position, size and maximized state are tied to their preferences; without preferences null
  // pointers are passed.
  BindWindowMetrics(client, prefs ? &prefs->mEnvelopeEditorDialogPosition : nullptr,
                    prefs ? &prefs->mEnvelopeEditorDialogSize : nullptr,
                    prefs ? &prefs->mEnvelopeEditorDialogMaximized : nullptr);
  OnClientResized();
}

TEnvelopeEditorDialog::~TEnvelopeEditorDialog() = default;

// Replaces the whole editor view instead of pointing it at another source, since the source link
// and the toolbar's observables are set only in its constructor.
void TEnvelopeEditorDialog::SetContent(TEnvelopeView* source, TEnvelopeToolbarView* sourceToolbar) {
  if (mpContent) ContentView()->RemoveChild(mpContent.Get());
  mpContent = new TEnvelopeEditorView(source, sourceToolbar);
  ContentView()->AddChild(TPtr<TView>(mpContent.Get()));
  OnClientResized();
}

void TEnvelopeEditorDialog::SetEnvelopeTitle(const TString& title) {
  SetSubTitle(EditorText(u"Envelope Editor") + TString(u" - ") + title);
}

TEnvelope* TEnvelopeEditorDialog::SelectedEnvelope() const {
  return mpContent ? mpContent->SelectedEnvelope() : nullptr;
}

// Returns true for a key that is used up here. Plain Escape is swallowed on press, repeat and
// release, but only the first press asks to close, so holding the key makes one request. Escape
// with a modifier goes on to the test below.
bool TEnvelopeEditorDialog::HandleKey(TDialog& dialog, const TKeyboardKey& key, int32_t released,
                                      bool repeat) {
  if (key.KeyCode() == kKeyCodeEscape && key.Modifiers() == kKeyModifierNone) {
    if (!released && !repeat) dialog.RequestClose();
    return true;
  }
  const TString application(u"Application");
  // Commands are identified by category and name, so the keys follow whatever is bound to them in
  // the main window. The hide command's name contains a product macro and is expanded before the
  // comparison.
  const bool global = IsMainWindowKey(key, TString(u"Document"), TString(u"Undo")) ||
                      IsMainWindowKey(key, TString(u"Document"), TString(u"Redo")) ||
                      IsMainWindowKey(key, application, EditorText(u"Hide $MProductString")) ||
                      IsMainWindowKey(key, application, TString(u"Move focus to next Window")) ||
                      IsMainWindowKey(key, application, TString(u"Move focus to previous Window"));
  // The short circuit matters: a key that matches none of these commands is never sent to the main
  // window.
  return global && HandleKeyInMainWindow(key, released, repeat);
}

void TEnvelopeEditorDialog::OnClientResized() {
  TDialog::OnClientResized();
  // There is no content to size after ReleaseContent.
  if (mpContent && ContentView()) mpContent->SetSizeFromSize(ContentView()->Size());
}

void TEnvelopeEditorDialog::OnDestroy() {
  TDialog::OnDestroy();
  ReleaseContent();
}

// Can be called repeatedly, because it returns once the content is gone. The draw tool has to be
// read before the view is dropped; the next editor view starts with the stored state.
void TEnvelopeEditorDialog::ReleaseContent() {
  if (!mpContent) return;
  if (TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance()) {
    prefs->mEnvelopeEditorViewDrawModeEnabled = mpContent->EnvelopeView().IsDrawToolEnabled();
  }
  if (ContentView()) ContentView()->RemoveChild(mpContent.Get());
  mpContent = nullptr;
}

// Between the two windowed mode events a released document does not close the dialog, so it
// survives the switch. Outside that span, a visible dialog is destroyed when the document goes.
bool TEnvelopeEditorDialog::HandleApplicationEvent(const TApplicationEvent& event) {
  if (IsEventOf<TBeforeSwitchingWindowedModeEvent>(event)) {
    mSwitchingWindowedMode = true;
  } else if (IsEventOf<TAfterSwitchingWindowedModeEvent>(event)) {
    mSwitchingWindowedMode = false;
  } else if (IsEventOf<TAppReleasesDocumentEvent>(event) && !mSwitchingWindowedMode &&
             HasHandle() && IsVisible()) {
    // Holds the dialog until the return, as Destroy may give up the last other reference to it.
    const TPtr<TDialog> keep(this);
    Destroy();
    return true;
  }
  // The window's own: its input, clipboard and activation notices.
  return TDialog::HandleApplicationEvent(event);
}

// ---- the embedded panel

TEmbeddedEnvelopeEditorView::TEmbeddedEnvelopeEditorView() {
  // The children first; what they leave stops at the panel.
  SetEventOrder(0);
  mpBackground = new TBackgroundView(6);
  mpBackground->SetSize(100, 100);
  AddChild(mpBackground);
  mpCaption = new TTextView(TString(u"Schmu"));
  mpCaption->SetPosition(4, 4);
  mpCaption->SetSize(100, 18);
  mpBackground->AddChild(mpCaption);
  const TPtr<TBitmap> exit = EditorIcon(u"Icons/Exit.bmp");
  mpCloseButton = AddBitmapButton(
      *mpBackground, TPoint{100, 4}, TSurfaceSize{kEditorButtonSize, kEditorButtonSize}, exit, exit,
      [this] { RemoveContent(); }, nullptr);
}

TEmbeddedEnvelopeEditorView::~TEmbeddedEnvelopeEditorView() = default;

void TEmbeddedEnvelopeEditorView::SetContent(TEnvelopeView* source,
                                             TEnvelopeToolbarView* sourceToolbar) {
  if (mpContent) mpBackground->RemoveChild(mpContent.Get());
  mpContent = new TEnvelopeEditorView(source, sourceToolbar);
  mpBackground->AddChild(mpContent);
  // A panel that has no size yet is laid out later, when it gets one.
  if (Width() > 0 && Height() > 0) OnResized();
  // Comes last, so that the subclass finds the content in place and can focus the view from
  // ContentEnvelopeView.
  ShowPanel();
}

void TEmbeddedEnvelopeEditorView::SetCaption(const TString& text) { mpCaption->SetText(text); }

void TEmbeddedEnvelopeEditorView::RemoveContent() {
  // HidePanel belongs to the subclass and may take the panel out of its parent; this reference
  // keeps the object alive until the method ends.
  const TPtr<TView> keep(this);
  if (mpContent) {
    mpBackground->RemoveChild(mpContent.Get());
    mpContent = nullptr;
  }
  HidePanel();
}

TEnvelopeView* TEmbeddedEnvelopeEditorView::ContentEnvelopeView() const {
  return mpContent ? &mpContent->EnvelopeView() : nullptr;
}

// Nothing below the panel takes the mouse.
bool TEmbeddedEnvelopeEditorView::OnMouseDown(int32_t, int32_t, int32_t) { return true; }
bool TEmbeddedEnvelopeEditorView::OnMouseUp(int32_t, int32_t, int32_t) { return true; }
bool TEmbeddedEnvelopeEditorView::OnMouseDrag(int32_t, int32_t, int32_t) { return true; }
bool TEmbeddedEnvelopeEditorView::OnMouseMove(int32_t, int32_t, int32_t) { return true; }
bool TEmbeddedEnvelopeEditorView::OnMouseWheelUp(int32_t, int32_t, int32_t) { return true; }
bool TEmbeddedEnvelopeEditorView::OnMouseWheelDown(int32_t, int32_t, int32_t) { return true; }

// Without content nothing is laid out, which is why SetContent calls this itself. The top 23
// pixels hold the caption and the close button, so a panel 300 high leaves 277 for the editor. At
// a width of 500 the button sits at x 478, 4 pixels from the right edge.
void TEmbeddedEnvelopeEditorView::OnResized() {
  if (!mpContent) return;
  const int32_t width = Width();
  const int32_t height = Height();
  mpBackground->SetSize(width, height);
  mpCaption->SetSize(width / 2, 18);
  mpCloseButton->SetPosition(width - kEditorButtonSize - 4, 4);
  mpContent->SetPosition(0, 23);
  mpContent->SetSize(width, std::max(1, height - 23));
}

// ---- where the editor shows

TExternalEnvelopeView::TExternalEnvelopeView() : TObserver(kThreadRoleGui) {}

TExternalEnvelopeView::~TExternalEnvelopeView() {
  // Null if Show never registered or if the preference has died since; either way there is nothing
  // to remove.
  if (TObservable* detached = mObservedDetached.Get()) {
    detached->RemoveObserver(this, &TExternalEnvelopeView::OnDetachedChanged);
  }
}

void TExternalEnvelopeView::SetEmbeddedView(TEmbeddedEnvelopeEditorView* view) {
  mEmbeddedView = view;
}

// Tells where the editor belongs now, not whether it is showing. Without a panel the answer is the
// dialog, whatever the preference says; with a panel but no preferences it is the panel.
bool TExternalEnvelopeView::IsEmbedded() const {
  const TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance();
  return mEmbeddedView.Get() && !(prefs && prefs->mEnvelopeEditorIsDetached.Value());
}

bool TExternalEnvelopeView::IsVisible() const {
  if (IsEmbedded()) {
    const TEmbeddedEnvelopeEditorView* panel = mEmbeddedView.Get();
    // A panel in the tree counts as visible only while it has content.
    return panel->Content() && panel->IsShownInTree();
  }
  const TEnvelopeEditorDialog* dialog = TEnvelopeEditorDialog::Instance();
  return dialog && dialog->HasHandle() && dialog->IsVisible();
}

bool TExternalEnvelopeView::IsShowing(const TEnvelope* envelope) const {
  // The visibility test also guards the lines below, which use the panel's content or the dialog
  // without testing for null.
  if (!envelope || !IsVisible()) return false;
  if (IsEmbedded()) return mEmbeddedView.Get()->Content()->SelectedEnvelope() == envelope;
  return TEnvelopeEditorDialog::Instance()->SelectedEnvelope() == envelope;
}

// Looks in both places regardless of the detached preference, because a hidden panel or dialog can
// still hold the envelope.
void TExternalEnvelopeView::Release(const TEnvelope* envelope) {
  if (!envelope) return;
  TEmbeddedEnvelopeEditorView* panel = mEmbeddedView.Get();
  if (panel && panel->Content() && panel->Content()->SelectedEnvelope() == envelope) {
    panel->RemoveContent();
  }
  TEnvelopeEditorDialog* dialog = TEnvelopeEditorDialog::Instance();
  if (dialog && dialog->SelectedEnvelope() == envelope) {
    // The dialog is used again after the close request, which could otherwise have freed it.
    const TPtr<TEnvelopeEditorDialog> keep(dialog);
    // A refused close (a modal dialog only hides) must not leave the
    // editor on a dead envelope.
    if (!dialog->RequestClose()) {
      dialog->Destroy();
      // Does nothing if the content has already been released on the way.
      dialog->ReleaseContent();
    }
  }
}

void TExternalEnvelopeView::Show(TEnvelopeView* source, TEnvelopeToolbarView* sourceToolbar,
                                 const TString& title) {
  // Kept so that OnDetachedChanged can show the same editor again in the other place. Both views
  // are held weakly and may be gone by then.
  mSource = source;
  mSourceToolbar = sourceToolbar;
  mTitle = title;
  TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance();
  // Registers once, at the first Show that finds preferences; the weak link doubles as the mark
  // that this has been done.
  if (prefs && !mObservedDetached.Get()) {
    prefs->mEnvelopeEditorIsDetached.AddObserver(this, &TExternalEnvelopeView::OnDetachedChanged);
    mObservedDetached = &prefs->mEnvelopeEditorIsDetached;
  }
  if (IsEmbedded()) {
    TEmbeddedEnvelopeEditorView* panel = mEmbeddedView.Get();
    // Read before SetContent, which shows the panel. The notification is meant for a panel that
    // was already open and now changes its envelope, not for one that just opened.
    const bool wasVisible = IsVisible();
    panel->SetContent(source, sourceToolbar);
    panel->SetCaption(title);
    const TMainFrameView* frame = panel->MainFrame();
    if (wasVisible && frame && frame->Window()) {
      ShowNotification(title, frame->Window(), TPoint{-1, -1}, kTitleNotificationMs, false);
    }
    return;
  }
  TEnvelopeEditorDialog* dialog = TEnvelopeEditorDialog::Instance();
  // An open dialog is reused with new content; in any other case a new one is made.
  if (dialog && dialog->HasHandle() && dialog->IsVisible()) {
    dialog->SetContent(source, sourceToolbar);
    ShowNotification(title, dialog, TPoint{-1, -1}, kTitleNotificationMs, false);
    dialog->SetEnvelopeTitle(title);
    return;
  }
  // The window tree keeps the dialog while it is open.
  const TPtr<TEnvelopeEditorDialog> opened(new TEnvelopeEditorDialog(source, sourceToolbar));
  opened->SetEnvelopeTitle(title);
}

void TExternalEnvelopeView::Hide() {
  if (!IsVisible()) return;
  // IsVisible has already established that the panel or the dialog exists.
  if (IsEmbedded()) {
    mEmbeddedView.Get()->RemoveContent();
  } else {
    TEnvelopeEditorDialog::Instance()->RequestClose();
  }
}

void TExternalEnvelopeView::SetTitle(const TString& title) {
  // While nothing is visible the call is ignored, so Title() keeps the text of the last editor.
  if (!IsVisible()) return;
  mTitle = title;
  if (IsEmbedded()) {
    mEmbeddedView.Get()->SetCaption(title);
  } else {
    TEnvelopeEditorDialog::Instance()->SetEnvelopeTitle(title);
  }
}

// Moves the editor in two halves. Before the change IsEmbedded still names the old place, so Hide
// closes the editor there; after it the same test names the new place, and Show opens it there
// with the remembered source and title.
void TExternalEnvelopeView::OnDetachedChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyBeforeChange) {
    if (mEmbeddedView.Get() && IsVisible()) {
      Hide();
    } else {
      // Nothing was visible, or there is no panel to move to or from. Forgetting the source keeps
      // the second half from opening an editor the user did not have open; without a panel, an
      // open dialog simply stays.
      mSource = nullptr;
    }
  } else if (kind == kNotifyAfterChange && mEmbeddedView.Get() && mSource.Get()) {
    Show(mSource.Get(), mSourceToolbar.Get(), mTitle);
  }
}

}  // namespace velmora
