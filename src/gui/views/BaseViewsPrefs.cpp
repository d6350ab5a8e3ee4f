/*
 * Registers the base views' preferences for storage, supplies the default colour swatches, and
 * starts and ends the objects the base views depend on. A preferences object is complete with
 * defaults once constructed; loading may then change its members, and LoadingEnds tidies the
 * stored window positions. BaseViewsModuleInit builds the preferences, colours, skin and picker
 * state and hooks up the message dialog last, while BaseViewsModuleExit unhooks it first. The
 * picker state is a single object for the process, reached through a function that hands out its
 * owning pointer.
 */
#include "gui/views/BaseViewsPrefs.h"

#include "document/nodes/DocumentList.h"
#include "document/nodes/DocumentListTemplate.h"
#include "document/xml/NodeRegistry.h"
#include "foundation/system/Messages.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/MessageDialog.h"
#include "gui/views/NodeListPreset.h"
#include "gui/views/SizePolicy.h"

namespace velmora {

namespace {

// Made by the base views' start, for every instance of the process.
std::unique_ptr<TColorPickerSharedState>& SharedPickerState() {
  // Starts out null. It is returned by reference so that the module's start can fill, and its end
  // reset, this very pointer.
  static std::unique_ptr<TColorPickerSharedState> sState;
  return sState;
}

}  // namespace

void TBaseViewsPrefs::TMappingModeNames::Names(TList<TString>& names) {
  // The order must match the values of TMappingMode: value 1 is the second name. The names are
  // appended, so whatever the list already holds stays.
  for (const char16_t* name : {u"None", u"Midi Mapping", u"Macro Mapping"}) {
    names.Append(TString(name));
  }
}

TBaseViewsPrefs::TBaseViewsPrefs() {
  AddXmlComment(TString(u"MIDI Mapping"));
  // The 0 in place of kMemberWritten is what keeps the mapping mode out of the stored preferences;
  // the other members all carry the flag.
  VELMORA_ADD_MEMBER(mMappingFrameMode, 0);
  VELMORA_ADD_MEMBER(mMidiLearnModeAllowMultiAssignment, kMemberWritten);
  VELMORA_ADD_MEMBER(mMidiLearnModePreferSecondaryMappings, kMemberWritten);
  AddXmlComment(TString(u"Envelope Editing"));
  VELMORA_ADD_MEMBER(mCreateEnvelopePointsWithSingleClicks, kMemberWritten);
  VELMORA_ADD_MEMBER(mEnvelopeEditorDialogMaximized, kMemberWritten);
  VELMORA_ADD_MEMBER(mEnvelopeEditorDialogPosition, kMemberWritten);
  VELMORA_ADD_MEMBER(mEnvelopeEditorDialogSize, kMemberWritten);
  VELMORA_ADD_MEMBER(mEnvelopeEditorViewDrawModeEnabled, kMemberWritten);
  VELMORA_ADD_MEMBER(mEnvelopeEditorViewSnapXEnabled, kMemberWritten);
  VELMORA_ADD_MEMBER(mEnvelopeEditorViewSnapXQuantum, kMemberWritten);
  VELMORA_ADD_MEMBER(mEnvelopeEditorViewSnapYEnabled, kMemberWritten);
  VELMORA_ADD_MEMBER(mEnvelopeEditorViewSnapYQuantum, kMemberWritten);
  VELMORA_ADD_MEMBER(mEnvelopeEditorIsDetached, kMemberWritten);
  AddXmlComment(TString(u"Preset Chooser"));
  VELMORA_ADD_MEMBER(mPresetChooserDialogAutoClose, kMemberWritten);
  VELMORA_ADD_MEMBER(mPresetChooserDialogSize, kMemberWritten);
  AddXmlComment(TString(u"GUI"));
  VELMORA_ADD_MEMBER(mShowTooltips, kMemberWritten);
  VELMORA_ADD_MEMBER(mLastShownPreferencePane, kMemberWritten);
  AddXmlComment(TString(u"Keyboard Focus"));
  VELMORA_ADD_MEMBER(mLockFocusToMiddleFrame, kMemberWritten);
  AddXmlComment(TString(u"Keyboard/Mouse"));
  VELMORA_ADD_MEMBER(mWarpCursorOnDrag, kMemberWritten);
  VELMORA_ADD_MEMBER(mRightMouseButtonRepeatRate, kMemberWritten);
  VELMORA_ADD_MEMBER(mLeftMouseButtonRepeatRate, kMemberWritten);
  VELMORA_ADD_MEMBER(mKeyboardRepeatRate, kMemberWritten);
  AddXmlComment(TString(u"Find And Replace"));
  VELMORA_ADD_MEMBER(mFindAndReplaceCaseSensitive, kMemberWritten);
  VELMORA_ADD_MEMBER(mFindAndReplaceMatchWholeWord, kMemberWritten);
  AddXmlComment(TString(u"Scripting Dialog"));
  VELMORA_ADD_MEMBER(mScriptingDialogMaximized, kMemberWritten);
  VELMORA_ADD_MEMBER(mScriptingDialogPosition, kMemberWritten);
  VELMORA_ADD_MEMBER(mScriptingDialogSize, kMemberWritten);
  VELMORA_ADD_MEMBER(mScriptingDialogSplitterSize, kMemberWritten);
  AddXmlComment(TString(u"Scripting Editor"));
  // Lists go through their own macro, here and for the user colours.
  VELMORA_ADD_LIST_MEMBER(mScriptTerminalHistory, kMemberWritten);
  AddXmlComment(TString(u"Tool Browser"));
  VELMORA_ADD_MEMBER(mScriptingToolBrowserMaximized, kMemberWritten);
  VELMORA_ADD_MEMBER(mScriptingToolBrowserPosition, kMemberWritten);
  VELMORA_ADD_MEMBER(mScriptingToolBrowserSize, kMemberWritten);
  AddXmlComment(TString(u"Color Picker"));
  VELMORA_ADD_LIST_MEMBER(mColorPickerUserColors, kMemberWritten);
  VELMORA_ADD_MEMBER(mColorPickerApplyAll, kMemberWritten);
  UpdateElementName();
  // Done at construction, so a fresh preferences object already has its swatches before anything
  // is loaded.
  FillDefaultUserColors();
}

TBaseViewsPrefs::~TBaseViewsPrefs() {
  // Only the object in the slot may empty it; destroying a second one must not take away the one
  // in use.
  if (Instance() == this) {
    SetGlobalSlot(Slot(), nullptr);
  }
}

void TBaseViewsPrefs::FillDefaultUserColors() {
  // Without this a second call would add another 32 entries: 7 hues x 4 shades + 4 greys.
  mColorPickerUserColors.RemoveAll();
  // 0, 30, 60, 130, 220, 273 and 320 degrees.
  for (const float hue :
       {0.0f, 0.0833333f, 0.1666667f, 0.3611111f, 0.6111111f, 0.7583333f, 0.8888889f}) {
    // Saturation and value of each shade: full, dark, muted and pale. The inner loop runs over the
    // shades, so the four of one hue stay next to each other in the list.
    for (const auto& [saturation, value] :
         {std::pair{1.0f, 1.0f}, {1.0f, 0.6f}, {0.35f, 0.6f}, {0.5f, 1.0f}}) {
      mColorPickerUserColors.Append(TColor::FromHsv(THsvColor(hue, saturation, value)));
    }
  }
  for (const float value : {0.0f, 0.33f, 0.66f, 1.0f}) {
    // At saturation 0 the hue has no effect and the value alone sets the grey.
    mColorPickerUserColors.Append(TColor::FromHsv(THsvColor(0.0f, 0.0f, value)));
  }
}

// The positions are checked after a failed load as well, since success is only passed on to the
// base class.
void TBaseViewsPrefs::LoadingEnds(bool success) {
  TDocumentNode::LoadingEnds(success);
  ForgetPositionOffWorkArea(mScriptingDialogPosition);
  ForgetPositionOffWorkArea(mScriptingToolBrowserPosition);
}

TColorPickerSharedState::TColorPickerSharedState() {
  for (int i = 0; i < kGreyCount; ++i) {
    // Index 1 gives 17 and index 15 gives 255. The cast cuts off the fraction, so the factor must
    // not fall below one fifteenth: 0.0666 would turn the 17 into 16.
    const int grey = static_cast<int>(static_cast<float>(i) * 0.06666667f * 255.0f);
    mGreys[i].SetValue(TColor(grey, grey, grey));
  }
}

// The caller does not own the result and must not keep it past the module's end.
TColorPickerSharedState* ColorPickerSharedState() { return SharedPickerState().get(); }

void BaseViewsModuleInit(bool registerForLaterInstances) {
  RegisterDocumentNodeClass(u"TNodeListPreset", &CreateDocumentNodeOfClass<TNodeListPreset>);
  RegisterDocumentNodeClass(u"TDocumentList<TNodeListPreset>",
                            &CreateDocumentNodeOfClass<TDocumentList<TNodeListPreset>>);
  RegisterSkinColorsUpgrades();
  TBaseViewsPrefs::Create(registerForLaterInstances);
  TSkinColors::Create(registerForLaterInstances);
  TSkin::CreateInstance(registerForLaterInstances);
  InitDefaultLengths();
  // Assigning releases any earlier state, so pointers obtained before a repeated start become
  // invalid.
  SharedPickerState() = std::make_unique<TColorPickerSharedState>();
  // Set once the preferences, colours and skin exist, so a message box shown earlier in the start
  // does not go to the themed dialog.
  SetMessageBoxHook(&ShowMessageDialog);
}

void BaseViewsModuleExit() {
  // Removed before anything is released, so no message dialog is opened through the hook while the
  // skin and colours go away.
  SetMessageBoxHook(nullptr);
  ReleaseDefaultLengths();
  SharedPickerState().reset();
  TSkin::DestroyInstance();
  TSkinColors::Destroy();
  TBaseViewsPrefs::Destroy();
}

}  // namespace velmora
