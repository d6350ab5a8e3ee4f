/*
 * Builds the options view and the modeless dialog for one audio plug-in, and carries an edit to
 * the plug-in's devices in the document. The view looks up the plug-in's cached entry, then builds
 * a names group, a compatibility group and a note, whose controls are bound to its getters and
 * setters through linked values. An edit runs from a setter into Change, which updates the entry,
 * stores it and calls the apply hook with the old and new entries. ApplyOptionsToDevices compares
 * two such entries, collects the document's device chains and updates the devices of the same
 * plug-in. The entry has to be loaded before the controls are built.
 */
#include "editors/device_chain/AudioPluginOptionsDialog.h"

#include <algorithm>

#include "editors/device_chain/FilterDeviceView.h"
#include "foundation/product/ProductMacros.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/Button.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/RackView.h"
#include "gui/views/TextView.h"
#include "hosting/api/AudioPlugin.h"
#include "hosting/api/PluginLabels.h"
#include "model/devices/AudioPluginDevice.h"
#include "model/devices/FilterDeviceContainer.h"
#include "model/song/SequencerTrack.h"
#include "model/song/SongInstrument.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// A minimum, not a fixed width: OptionsTextWidth returns more when a help text needs it.
constexpr int32_t kOptionsTextWidth = 285;
constexpr int32_t kOptionsLineHeight = 14;
constexpr int32_t kOptionsCaptionButtons = 1;

TString OptionsText(const char16_t* text) { return ExpandProductMacros(TString(text)); }

TPtr<TUniformedColumnRack> NewOptionsRack(int32_t margin, int32_t spacing) {
  TPtr<TUniformedColumnRack> rack(new TUniformedColumnRack());
  rack->SetMargin(margin);
  rack->SetSpacing(spacing, spacing);
  return rack;
}

TPtr<TUniformedColumnRack> NewOptionsGroup() {
  TPtr<TUniformedColumnRack> group = NewOptionsRack(4, 0);
  group->SetBackgroundStyle(kBackgroundInnerBodyPanel);
  return group;
}

void AddHeading(TView& group, const char16_t* text, int32_t width) {
  TPtr<TTextView> heading(
      new TTextView(OptionsText(text), kTextColorStrongBody, 2, TFontRole::kBold));
  heading->SetSize(width, heading->Height());
  // The group gets a second TPtr made from the raw pointer, so the reference count has to live in
  // the view itself; the local TPtr can then go out of scope while the group keeps the heading.
  group.AddChild(TPtr<TView>(heading.Get()));
}

// Lines of help, 14 pixels each, with extra lines below.
void AddHelpText(TView& group, const char16_t* text, int32_t extraLines, int32_t width) {
  const TString expanded = OptionsText(text);
  TPtr<TTextView> help(new TTextView(expanded, kTextColorBody, 0, TFontRole::kStandard));
  // The height comes from the expanded text, as that is what is shown. Four lines with no extra
  // give 56 pixels; the two-line note with one extra gives 42.
  help->SetSize(width, kOptionsLineHeight * (expanded.CountLines() + extraLines));
  group.AddChild(TPtr<TView>(help.Get()));
}

// Compares the two names alone; a difference in visibility or in a processing flag still counts as
// the same names.
bool SameNames(const TAudioPluginOptions& a, const TAudioPluginOptions& b) {
  return a.mDisplayName == b.mDisplayName && a.mShortDisplayName == b.mShortDisplayName;
}

// Applies the change to one device of the plug-in: the names, or else the
// first processing choice that changed.
void ApplyToDevice(TFilterDevice& device, const TAudioPluginOptions& o,
                   const TAudioPluginOptions& n) {
  // The chain below applies one kind of change per call. That suits entries that differ in a
  // single field, which is how the view's setters call Change; after a rename the processing flags
  // are not looked at.
  const bool renamed = !SameNames(o, n);
  if (renamed) {
    device.SetDisplayName(n.mDisplayName);
    device.SetShortName(n.mShortDisplayName);
  }
  auto* pPluginDevice = dynamic_cast<TAudioPluginDevice*>(&device);
  // The names above go to any filter device, while the plug-in names and processing choices need
  // the plug-in type.
  if (!pPluginDevice) return;
  if (renamed) {
    pPluginDevice->SetPluginDisplayName(n.mDisplayName);
    pPluginDevice->SetPluginShortDisplayName(n.mShortDisplayName);
  } else if (o.mNeedsStaticProcessingBuffer != n.mNeedsStaticProcessingBuffer) {
    pPluginDevice->SetStaticProcessing(n.mNeedsStaticProcessingBuffer);
  } else if (o.mEnableAutoSuspending != n.mEnableAutoSuspending) {
    pPluginDevice->SetAutoSuspend(n.mEnableAutoSuspending);
  } else if (o.mSupportsMultiProcessors != n.mSupportsMultiProcessors) {
    pPluginDevice->SetMultiProcessor(n.mSupportsMultiProcessors);
  }
}

// The chains whose devices take a plug-in's new options: a song's track
// chains in track order, then its instruments' sample chains; outside a
// song the device's own chain.
TList<TFilterDeviceContainer*> ChainsOfDocument(TFilterDevice& device) {
  // A song with two tracks and one instrument holding three sample chains gives five entries.
  // Chains from a song are appended untested, so the caller has to check for null. A device with
  // neither a song nor a parent container gives an empty list.
  TList<TFilterDeviceContainer*> chains;
  if (auto* pSong = dynamic_cast<TVelmoraSong*>(device.DocumentRoot())) {
    for (int t = 0; t < pSong->TrackCount(); ++t) {
      chains.Append(pSong->Tracks().At(t)->TrackDeviceChain());
    }
    for (int i = 0; i < pSong->InstrumentCount(); ++i) {
      const TSongInstrument* pInstrument = pSong->Instrument(i);
      for (int c = 0; c < pInstrument->SampleChainCount(); ++c) {
        chains.Append(pInstrument->SampleChain(c));
      }
    }
  } else if (TFilterDeviceContainer* pChain = device.ParentContainer()) {
    chains.Append(pChain);
  }
  return chains;
}

// Both the architecture and the identifier must match, so the same identifier under another
// plug-in type is left alone. The prefix is stripped from the device's identifier here; the caller
// must pass one that is already stripped.
bool IsDeviceOfPlugin(TFilterDevice& device, int architecture, const TString& identifier) {
  auto* pDevice = dynamic_cast<TAudioPluginDevice*>(&device);
  return pDevice && int(pDevice->PluginType().Value()) == architecture &&
         StripPluginIdentifierPrefix(pDevice->PluginIdentifier().Value()) == identifier;
}

// One row of the compatibility group: member pointers let a single loop bind every switch to its
// own option.
struct TProcessingOption {
  const char16_t* mCaption;
  const char16_t* mHelp;
  bool (TAudioPluginOptionsView::*mGetter)() const;
  void (TAudioPluginOptionsView::*mSetter)(bool);
};
// The order here sets both the order on screen and the slot in mpSwitches: the first entry lands
// in slot 1. Another entry needs another slot there.
const TProcessingOption kProcessingOptions[] = {
    {u"Use static processing buffers",
     u"Try enabling this option when the plugin causes crackles.\nThis option will make sure "
     u"that the plugin's processing\nfunctions are always called with the same number "
     u"of\nsample frames.",
     &TAudioPluginOptionsView::NeedsStaticProcessingBuffer,
     &TAudioPluginOptionsView::SetNeedsStaticProcessingBuffer},
    {u"Auto suspend plugin when silent",
     u"Disable this option when the plugin should always run,\neven when no audio processing "
     u"is necessary.\nMay be necessary for plugins which run their own\ninternal sequencer.",
     &TAudioPluginOptionsView::EnableAutoSuspending,
     &TAudioPluginOptionsView::SetEnableAutoSuspending},
    {u"Can run in multi processor environments",
     u"Disable this option when you get crackles or even crashes\nwhen running multiple "
     u"instances of this plugin in a multi\nCPU environment.",
     &TAudioPluginOptionsView::SupportsMultiProcessors,
     &TAudioPluginOptionsView::SetSupportsMultiProcessors},
};

const char16_t* const kOptionsNote =
    u"Please note: All (compatibility) options are applied to\nALL plugin instances of the same "
    u"type.";

// The texts' column: 285 pixels, or what the widest help line needs in the
// font with a text view's padding, as a cut line loses its advice.
int32_t OptionsTextWidth() {
  // Measured after macro expansion, like the text that is drawn. A widest line of 270 gives 278
  // and so stays at 285, while one of 300 gives 308.
  int32_t width = TextWidthInRole(OptionsText(kOptionsNote), TFontRole::kStandard);
  for (const TProcessingOption& option : kProcessingOptions) {
    width = std::max(width, TextWidthInRole(OptionsText(option.mHelp), TFontRole::kStandard));
  }
  return std::max(kOptionsTextWidth, width + 8);
}

}  // namespace

// The info's display name carries the plug-in's identifier, not the name a user sees; together
// with the category it is the key the view's constructor looks the plug-in up with.
TFilterDeviceFactory::TDeviceInfo AudioPluginOptionsInfoOf(TAudioPluginDevice& device) {
  TFilterDeviceFactory::TDeviceInfo info;
  info.mCategory = PluginEffectDevicePath(int(device.PluginType().Value()));
  info.mDisplayName = device.PluginIdentifier().Value();
  return info;
}

// ---- TAudioPluginOptionsView

TAudioPluginOptionsView::TAudioPluginOptionsView(const TDeviceInfo& info,
                                                 TFilterDeviceView* deviceView)
    : mInfo(info), mTextWidth(OptionsTextWidth()), mDeviceView(deviceView) {
  // Done before any control is built, since their linked values read through this view's getters.
  // A failed lookup resets the entry, so that nothing half filled is shown.
  mIsKnownPlugin = LookupPluginByDeviceName(mInfo.mCategory, mInfo.mDisplayName, mEntry);
  if (!mIsKnownPlugin) mEntry = TAudioPluginCacheEntry();
  const TPtr<TUniformedColumnRack> outer = NewOptionsRack(4, 4);
  BuildNamesGroup(*outer);
  BuildCompatibilityGroup(*outer);
  BuildNoteGroup(*outer);
  AddChild(TPtr<TView>(outer.Get()));
  // The dialog sizes its frame from this view, so the size has to be final when the constructor
  // ends.
  SetSize(outer->Width(), outer->Height());
  // A plug-in without an entry shows its controls locked; Change also returns early for it, so the
  // blank entry is never stored.
  if (!mIsKnownPlugin) {
    mpDisplayNameField->SetReadOnly(true);
    mpShortNameField->SetReadOnly(true);
    for (const TPtr<TSwitchButtonViewPair<bool>>& pair : mpSwitches) pair->SetEnabled(false);
  }
}

TAudioPluginOptionsView::~TAudioPluginOptionsView() {
  // The controls go before the linked values they show, which the base
  // drops first.
  mpDisplayNameField = nullptr;
  mpShortNameField = nullptr;
  // The loop after this takes the first child until none is left. The list shrinks with each
  // removal, so index 0 stays valid and no iterator is held across a change.
  for (TPtr<TSwitchButtonViewPair<bool>>& pair : mpSwitches) pair = nullptr;
  while (!Children().IsEmpty()) RemoveChild(Children()[0].Get());
}

TTextField* TAudioPluginOptionsView::AddNameRow(
    TView& group, const char16_t* label, TString (TAudioPluginOptionsView::*getter)() const,
    void (TAudioPluginOptionsView::*setter)(const TString&)) {
  TPtr<TRowRack> row(new TRowRack());
  row->SetMargin(0);
  row->SetSpacing(0, 0);
  TPtr<TTextView> caption(new TTextView(OptionsText(label)));
  // With no margin or spacing, the 80 pixel caption and the 200 pixel field make a row of 280,
  // which fits the 285 pixel minimum column.
  caption->SetSize(80, 18);
  row->AddChild(TPtr<TView>(caption.Get()));
  // Created with this view as its owner and not deleted here; the field refers to it, so it must
  // outlive the field, which is why the destructor removes the controls first.
  auto* value = new TLinkedViewValue<TString>(this, TLinkedGetter<TString>(this, getter),
                                              TLinkedSetter<TString>(this, setter));
  TPtr<TTextField> field(new TTextField(*value, 2));
  field->SetSize(200, 18);
  row->AddChild(TPtr<TView>(field.Get()));
  group.AddChild(TPtr<TView>(row.Get()));
  // The raw pointer stays valid after the local TPtr ends because the row holds the field and the
  // group holds the row.
  return field.Get();
}

TSwitchButtonViewPair<bool>* TAudioPluginOptionsView::AddSwitch(
    TView& group, const char16_t* caption, bool (TAudioPluginOptionsView::*getter)() const,
    void (TAudioPluginOptionsView::*setter)(bool)) {
  auto* value = new TLinkedViewValue<bool>(this, TLinkedGetter<bool>(this, getter),
                                           TLinkedSetter<bool>(this, setter));
  TPtr<TSwitchButton<bool>> button(new TSwitchButton<bool>(*value, kSwitchIconRounded));
  button->SetSize(18, 18);
  TPtr<TSwitchButtonViewPair<bool>> pair(
      new TSwitchButtonViewPair<bool>(button, OptionsText(caption), -1));
  group.AddChild(TPtr<TView>(pair.Get()));
  // Returns the pair rather than the button, so that the constructor can disable the switch
  // through it.
  return pair.Get();
}

void TAudioPluginOptionsView::BuildNamesGroup(TView& parent) {
  const TPtr<TUniformedColumnRack> group = NewOptionsGroup();
  AddHeading(*group, u"Display Names/Categories", mTextWidth);
  mpDisplayNameField = AddNameRow(*group, u"Display name", &TAudioPluginOptionsView::DisplayName,
                                  &TAudioPluginOptionsView::SetDisplayName);
  mpShortNameField = AddNameRow(*group, u"Short name", &TAudioPluginOptionsView::ShortDisplayName,
                                &TAudioPluginOptionsView::SetShortDisplayName);
  // Slot 0 is the browser listing; the compatibility switches start after it.
  mpSwitches[0] = AddSwitch(*group, u"Show in device browsers", &TAudioPluginOptionsView::IsVisible,
                            &TAudioPluginOptionsView::SetVisible);
  parent.AddChild(TPtr<TView>(group.Get()));
}

void TAudioPluginOptionsView::BuildCompatibilityGroup(TView& parent) {
  const TPtr<TUniformedColumnRack> group = NewOptionsGroup();
  AddHeading(*group, u"Compatibility Options", mTextWidth);
  // Slot 0 is taken by the names group, so the three processing options fill slots 1 to 3.
  int index = 1;
  for (const TProcessingOption& option : kProcessingOptions) {
    mpSwitches[index++] = AddSwitch(*group, option.mCaption, option.mGetter, option.mSetter);
    AddSpacer(*group, TSurfaceSize{4, 4});
    AddHelpText(*group, option.mHelp, 0, mTextWidth);
    AddSpacer(*group, TSurfaceSize{18, 18});
  }
  parent.AddChild(TPtr<TView>(group.Get()));
}

void TAudioPluginOptionsView::BuildNoteGroup(TView& parent) {
  const TPtr<TUniformedColumnRack> group = NewOptionsGroup();
  AddHelpText(*group, kOptionsNote, 1, mTextWidth);
  parent.AddChild(TPtr<TView>(group.Get()));
}

// The single way from a setter to the stored options. The old entry is copied before the change,
// because the hook needs both states to tell what differs. The store is updated before the hook
// runs, and the hook may be unset, in which case the edit is only stored. Setting a value it
// already has still stores the entry again.
void TAudioPluginOptionsView::Change(const std::function<void(TAudioPluginOptions&)>& change) {
  if (!mIsKnownPlugin) return;
  const TAudioPluginCacheEntry oldEntry = mEntry;
  change(mEntry.mOptions);
  UpdatePluginOptions(mInfo.mCategory, mEntry);
  if (mApplyOptions) mApplyOptions(mDeviceView.Get(), oldEntry, mEntry);
}

void TAudioPluginOptionsView::SetDisplayName(const TString& name) {
  // An empty name is ignored and the previous one stays in the entry.
  if (name.IsEmpty()) return;
  Change([&](TAudioPluginOptions& options) { options.mDisplayName = name; });
}

void TAudioPluginOptionsView::SetShortDisplayName(const TString& name) {
  if (name.IsEmpty()) return;
  Change([&](TAudioPluginOptions& options) { options.mShortDisplayName = name; });
}

// Stored like the other options, but ApplyOptionsToDevices finds no difference in it and leaves
// the devices alone.
void TAudioPluginOptionsView::SetVisible(bool visible) {
  Change([&](TAudioPluginOptions& options) { options.mIsVisible = visible; });
}

void TAudioPluginOptionsView::SetNeedsStaticProcessingBuffer(bool flag) {
  Change([&](TAudioPluginOptions& options) { options.mNeedsStaticProcessingBuffer = flag; });
}

void TAudioPluginOptionsView::SetEnableAutoSuspending(bool flag) {
  Change([&](TAudioPluginOptions& options) { options.mEnableAutoSuspending = flag; });
}

void TAudioPluginOptionsView::SetSupportsMultiProcessors(bool flag) {
  Change([&](TAudioPluginOptions& options) { options.mSupportsMultiProcessors = flag; });
}

void TAudioPluginOptionsView::ApplyOptionsToDevices(TFilterDeviceView* deviceView,
                                                    const TAudioPluginCacheEntry& oldEntry,
                                                    const TAudioPluginCacheEntry& newEntry) {
  const TAudioPluginOptions& o = oldEntry.mOptions;
  const TAudioPluginOptions& n = newEntry.mOptions;
  // The listing alone concerns the browsers, not the devices.
  if (SameNames(o, n) && o.mNeedsStaticProcessingBuffer == n.mNeedsStaticProcessingBuffer &&
      o.mEnableAutoSuspending == n.mEnableAutoSuspending &&
      o.mSupportsMultiProcessors == n.mSupportsMultiProcessors) {
    return;
  }
  // The view's device is the way into the document. Without a view, or with one showing another
  // kind of device, no device is touched.
  auto* pViewDevice = deviceView ? dynamic_cast<TAudioPluginDevice*>(deviceView->Device()) : nullptr;
  if (!pViewDevice) return;
  const int architecture = int(pViewDevice->PluginType().Value());
  // Stripped once here, to match the stripped identifier IsDeviceOfPlugin compares it with.
  const TString identifier = StripPluginIdentifierPrefix(newEntry.mDocumentIdentifier);
  for (TFilterDeviceContainer* pChain : ChainsOfDocument(*pViewDevice)) {
    // The chain is tested in the loop condition, so a null chain simply runs zero times. With the
    // plug-in on two tracks and in one sample chain, three devices are updated, the view's own
    // among them.
    for (int d = 0; pChain && d < pChain->DeviceCount(); ++d) {
      TFilterDevice* pDevice = pChain->Device(d);
      if (pDevice && IsDeviceOfPlugin(*pDevice, architecture, identifier)) {
        ApplyToDevice(*pDevice, o, n);
      }
    }
  }
}

// ---- TAudioPluginOptionsDialog

TAudioPluginOptionsDialog::TAudioPluginOptionsDialog(const TFilterDeviceFactory::TDeviceInfo& info,
                                                     TFilterDeviceView* deviceView)
    : TDialog(nullptr, kModelessDialogKind, kOptionsCaptionButtons, true),
      mDeviceView(deviceView),
      mpOptionsView(new TAudioPluginOptionsView(info, deviceView)) {
  // Both buttons just close: an edit takes effect when its control changes, so there is nothing
  // left to confirm or to take back.
  SetButtonHandlers([this] { RequestClose(); }, 0, [this] { RequestClose(); }, u'c');
  ContentView()->AddChild(TPtr<TView>(mpOptionsView.Get()));
  // The view already has its final size here, and the client size this returns is what the window
  // is then set up with, so the two calls keep this order.
  const TSurfaceSize client = SetupFrame(OptionsText(u"Plugin Options"), mpOptionsView->Size());
  SetupWindow(client, false);
}

TAudioPluginOptionsDialog::~TAudioPluginOptionsDialog() = default;

}  // namespace velmora
