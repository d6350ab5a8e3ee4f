#include "gui/skins/SkinColors.h"

#include <atomic>

#include "document/observables/FitListLength.h"

namespace velmora {

namespace {

std::atomic<const char16_t*> gThemeFileWildcard{u"*.xml"};

}  // namespace

TString ThemeFileWildcard() { return TString(gThemeFileWildcard.load()); }

void SetThemeFileWildcard(const char16_t* wildcard) { gThemeFileWildcard.store(wildcard); }

TSkinColors::TSkinColors() {
  FitListLength(mMainColors, kMainColorCount, TColor());
  FitListLength(mPatternColors, kPatternColorCount, TColor());
  AddXmlComment(TString(u"Main"));
  VELMORA_ADD_LIST_MEMBER(mMainColors, kMemberWritten);
  AddXmlComment(TString(u"Pattern"));
  VELMORA_ADD_LIST_MEMBER(mPatternColors, kMemberWritten);
  UpdateElementName();
}

void TSkinColors::LoadingEnds(bool success) {
  TDocumentNode::LoadingEnds(success);
  FitListLength(mMainColors, kMainColorCount, TColor());
  FitListLength(mPatternColors, kPatternColorCount, TColor());
}

}  // namespace velmora
