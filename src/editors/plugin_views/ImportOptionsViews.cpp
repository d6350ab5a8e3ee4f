/*
 * Builds the option panels for WAV, raw audio, device chain and MIDI imports. Each builder makes a
 * rack, in the dialog's plain form or the page's captioned one, and adds rows whose controls are
 * bound to fields of the options passed in. There is no apply step, and the options are held by
 * reference, so they have to outlive the panel. The MIDI panel also uses a menu that mirrors a
 * device chooser: it reads and writes the selection through the chooser and refills its entries
 * when the chooser reports a change.
 */
#include "editors/plugin_views/ImportOptionsViews.h"

#include "files/MidiDevicePopup.h"
#include "files/options/ImportPrefs.h"
#include "foundation/product/ProductMacros.h"
#include "gui/skins/pages/ConfigsPageFactories.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/RackView.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueBox.h"

namespace velmora {

namespace {

// Wide enough for "Skip header bytes" and "Lines per pattern" in the
// skin's font, with a gap before the control.
constexpr int32_t kOptionLabelWidth = 110;
// Shared by the menus, the number boxes and the square switch, so the labelled rows line up.
constexpr int32_t kOptionRowHeight = 18;
constexpr int32_t kPopUpWidth = 150;
constexpr int32_t kNumberBoxWidth = 66;

// The dialogs' plain column or the page's captioned one.
TPtr<TRackView> NewOptionsRack(bool compact, const char16_t* caption) {
  // The compact form drops margin and spacing because the dialog window places the panel with a
  // margin of its own. The caption is used only in the other form.
  if (compact) {
    TPtr<TRackView> rack(new TUniformedColumnRack());
    rack->SetMargin(0);
    rack->SetSpacing(0, 0);
    return rack;
  }
  TPtr<TRackView> rack = NewConfigsPageColumnRack();
  rack->AddChild(NewConfigsPageCaption(ExpandProductMacros(TString(caption))));
  return rack;
}

// The tool tip goes on the whole row, not just on the control. Only the tool tip has its product
// macros expanded; the label is used as it stands.
void AddLabelledOption(TRackView& rack, const char16_t* label, const TPtr<TView>& control,
                       const char16_t* toolTip) {
  const TPtr<TView> row = TViewPair::WithLabel(TString(label), control, kOptionLabelWidth);
  row->SetToolTip(ExpandProductMacros(TString(toolTip)));
  rack.AddChild(row);
}

// The limits come from the value itself, so box and option can't disagree when the box is made: an
// option ranging from 1 to 512 gives a box from 1 to 512. They are read once, here.
TPtr<TView> NewNumberBox(TObservableRangedType<int>& value) {
  TPtr<TValueBox<int>> box(new TValueBox<int>(value, TRange<int>{value.Min(), value.Max()}));
  box->SetSize(kNumberBoxWidth, kOptionRowHeight);
  return box;
}

}  // namespace

// The entries keep the order in which the enumeration lists its names. The menu is bound to the
// value directly, so no handler is needed to carry a pick over, and the value must live as long as
// the menu.
TPtr<TPopUpMenu> NewEnumPopUp(TObservableEnumBase& value, int32_t width) {
  TPtr<TPopUpMenu> menu(new TPopUpMenu(&value));
  TList<TString> names;
  value.ValueNames(names);
  TStringList entries;
  for (const TString& name : names) entries.Append(name);
  menu->SetEntries(entries);
  menu->SetSize(width, kOptionRowHeight);
  return menu;
}

// Rows appear in the order they are added, here and in the other builders.
TPtr<TView> BuildWavImportOptionsView(bool compact, TWavImportPrefs& options) {
  const TPtr<TRackView> rack = NewOptionsRack(compact, u"WAV Import");
  rack->AddChild(NewCaptionedSwitch(
      options.mMultiSampleInstruments, TString(u"Create multi-sample instruments"),
      TString(u"Defines behavior when loading (or dragging) multiple samples into "
              u"Velmora:\n'Enabled': all samples loaded into the same instrument\n"
              u"'Disabled': each sample loaded into a separate instrument")));
  rack->AddChild(NewCaptionedSwitch(options.mImportLoops,
                                    TString(u"Import loop settings from files"), TString()));
  rack->AddChild(NewCaptionedSwitch(
      options.mAutoGuessBeatSync, TString(u"Autoset \"Sync\" settings"),
      TString(u"Automatically deduces a good setting for the sample's Sync property.")));
  return rack;
}

// Raw audio has no header to describe it, so the panel asks for the format: bit depth, sample
// rate, bytes to skip and byte order.
TPtr<TView> BuildRawImportOptionsView(bool compact, TRawSampleImportPrefs& options) {
  const TPtr<TRackView> rack = NewOptionsRack(compact, u"Raw Audio Import");
  AddLabelledOption(*rack, u"Bits", NewEnumPopUp(options.mBits, kPopUpWidth),
                    u"Assumed bit depth of imported raw audio.");
  AddLabelledOption(*rack, u"Sample rate", NewEnumPopUp(options.mSamplerate, kPopUpWidth),
                    u"Assumed sample rate of imported raw audio.");
  AddLabelledOption(*rack, u"Skip header bytes", NewNumberBox(options.mSkipHeaderBytes),
                    u"Treats the specified number of initial bytes as non-audio data.");
  TPtr<TSwitchButton<bool>> bigEndian(
      new TSwitchButton<bool>(options.mBigEndian, kSwitchIconRounded));
  // Equal sides make the switch a square of 18 by 18, as high as the other controls in the column.
  bigEndian->SetSize(kOptionRowHeight, kOptionRowHeight);
  AddLabelledOption(*rack, u"Big-endian", bigEndian,
                    u"Assumed byte order for audio with a bit depth of 16 and higher.");
  return rack;
}

TPtr<TView> BuildDeviceChainImportOptionsView(bool compact, TDeviceChainImportPrefs& options) {
  const TPtr<TRackView> rack = NewOptionsRack(compact, u"Device Chain Import");
  rack->AddChild(NewCaptionedSwitch(
      options.mReplaceExistingDevices, TString(u"Replace existing chain"),
      TString(u"Defines behavior when loading (or dragging) a DSP device chain into "
              u"Velmora:\n'Enabled': old chain is deleted before loading new chain\n"
              u"'Disabled': new chain is appended to old chain")));
  return rack;
}

// Mixes both row styles: captioned switches for what to create, then labelled boxes for the song's
// line counts, and last the device menu.
TPtr<TView> BuildMidiImportOptionsView(bool compact, TMidiImportPrefs& options) {
  const TPtr<TRackView> rack = NewOptionsRack(compact, u"MIDI Import");
  rack->AddChild(NewCaptionedSwitch(
      options.mCreateInstruments, TString(u"Create instruments"),
      TString(u"Creates Velmora instruments based on instruments used in the MIDI file. If disabled, "
              u"only note and CC events are imported.")));
  rack->AddChild(NewCaptionedSwitch(
      options.mCreateMidiCCDevices, TString(u"Create *Instr. MIDI Control devices"),
      TString(u"Creates Instrument MIDI Control meta devices for importing and sending MIDI CC "
              u"messages (e.g. modulation wheel) used in the MIDI file.")));
  AddLabelledOption(*rack, u"Lines per beat", NewNumberBox(options.mLinesPerBeat),
                    u"LPB to use for song created from MIDI file.");
  AddLabelledOption(*rack, u"Lines per pattern", NewNumberBox(options.mLinesPerPattern),
                    u"Created song will be split into patterns of this size.");
  // The device is stored by name, not as an enumeration, so NewEnumPopUp doesn't fit and the menu
  // gets a class of its own.
  TPtr<TMidiDevicePopUpMenu> device(new TMidiDevicePopUpMenu(options.mMidiDeviceName));
  device->SetSize(kPopUpWidth, kOptionRowHeight);
  AddLabelledOption(*rack, u"MIDI device", device,
                    u"MIDI device to use for created instruments and output.");
  return rack;
}

// The chooser is made first, in the initializer list, because the linked value and the entries set
// up in the body both depend on it.
TMidiDevicePopUpMenu::TMidiDevicePopUpMenu(TObservableBaseType<TString>& deviceName)
    : mpChooser(new TMidiDevicePopup(deviceName)) {
  // The menu's value holds no index of its own: reads go to ChosenIndex and writes to Choose, so
  // the chooser stays the one place that knows the selection. Both are called on this menu, so the
  // value must not be used after the menu is gone.
  SetValue(new TLinkedViewValue<int>(this, TLinkedGetter<int>(this, &TMidiDevicePopUpMenu::ChosenIndex),
                                     TLinkedSetter<int>(this, &TMidiDevicePopUpMenu::Choose)));
  SetEntries(mpChooser->Items());
  mpChooser->ItemsChangedObservable().AddObserver(this, &TMidiDevicePopUpMenu::OnItemsChanged, kDeliverDirect);
}

// Unregisters while the chooser is still held, since members are released only after this body.
// Without it, a chooser kept alive elsewhere would go on calling a destroyed menu.
TMidiDevicePopUpMenu::~TMidiDevicePopUpMenu() {
  mpChooser->ItemsChangedObservable().RemoveObserver(this, &TMidiDevicePopUpMenu::OnItemsChanged);
}

int TMidiDevicePopUpMenu::ChosenIndex() const { return mpChooser->SelectedIndex(); }

// Takes a position in the chooser's item list, which matches the menu because its entries are
// always copied from Items().
void TMidiDevicePopUpMenu::Choose(int index) { mpChooser->Pick(index); }

// Other notification kinds are ignored, so the items are read once the chooser has its new list
// and not before.
void TMidiDevicePopUpMenu::OnItemsChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) SetEntries(mpChooser->Items());
}

}  // namespace velmora
