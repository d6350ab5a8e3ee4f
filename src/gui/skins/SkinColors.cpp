#include "gui/skins/SkinColors.h"

namespace velmora {

namespace {

void FitLength(TObservableList<TObservableBaseType<TColor>>& list, int count) {
  while (list.Count() > count) {
    list.RemoveLast();
  }
  while (list.Count() < count) {
    list.Append(TColor());
  }
}

}  // namespace

TSkinColors::TSkinColors() {
  FitLength(mMainColors, kMainColorCount);
  FitLength(mPatternColors, kPatternColorCount);
  AddXmlComment(TString(u"Main"));
  VELMORA_ADD_LIST_MEMBER(mMainColors, kMemberWritten);
  AddXmlComment(TString(u"Pattern"));
  VELMORA_ADD_LIST_MEMBER(mPatternColors, kMemberWritten);
  UpdateElementName();
}

void TSkinColors::LoadingEnds(bool success) {
  TDocumentNode::LoadingEnds(success);
  FitLength(mMainColors, kMainColorCount);
  FitLength(mPatternColors, kPatternColorCount);
}

}  // namespace velmora
