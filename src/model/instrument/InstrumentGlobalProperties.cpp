#include "model/instrument/InstrumentGlobalProperties.h"

#include "foundation/text/ValueText.h"

namespace velmora {

TInstrumentGlobalProperties::TInstrumentGlobalProperties() {
  for (int i = 0; i < kMacroCount; ++i) {
    mMacros[i] = new TInstrumentMacroParameter(TString(u"Macro ") + IntToString(i + 1));
    mMacros[i]->SetTargetIndex(i);
    AddChildNode(mMacros[i].Get(), MemberElementName(TString(u"mMacros[") + IntToString(i) + u"]"),
                 kMemberStored);
  }
  VELMORA_ADD_MEMBER(mCurrentlyMappedMacro, 0);
  VELMORA_ADD_MEMBER(mMacrosVisible, kMemberWritten);
  VELMORA_ADD_MEMBER(mVolume, kMemberStored);
  VELMORA_ADD_MEMBER(mTranspose, kMemberStored);
  VELMORA_ADD_MEMBER(mScale, kMemberStored);
  VELMORA_ADD_MEMBER(mScaleKey, kMemberStored);
  VELMORA_ADD_MEMBER(mMonophonic, kMemberStored);
  VELMORA_ADD_MEMBER(mMonophonicGlide, kMemberStored);
  VELMORA_ADD_LIST_MEMBER(mComments, kMemberStored);
  VELMORA_ADD_MEMBER(mShowCommentsAfterLoading, kMemberWritten);
  VELMORA_ADD_MEMBER(mBeatsPerMin, kMemberWritten);
  UpdateElementName();
}

TInstrumentGlobalProperties::~TInstrumentGlobalProperties() = default;

TStringList TInstrumentGlobalProperties::CommentLines() const {
  TStringList lines;
  for (int i = 0; i < mComments.Count(); ++i) {
    lines.Append(mComments.Value(i));
  }
  return lines;
}

}  // namespace velmora
