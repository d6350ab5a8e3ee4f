#include "model/devices/presets/PresetDocumentNode.h"

#include "document/observables/ElementNames.h"

namespace velmora {

TString DefaultPresetName() { return TString(u"Init"); }

TString DefaultLibraryName() { return TString(u"Bundled Content"); }

TString UserLibraryName() { return TString(u"User Library"); }

class TPresetDocumentNode::TInternalChange {
 public:
  explicit TInternalChange(TPresetDocumentNode* node)
      : mpNode(node), mWasRaised(node->mInternalChange) {
    mpNode->mInternalChange = true;
  }
  ~TInternalChange() { mpNode->mInternalChange = mWasRaised; }
  TInternalChange(const TInternalChange&) = delete;
  TInternalChange& operator=(const TInternalChange&) = delete;

 private:
  TPresetDocumentNode* mpNode;
  bool mWasRaised;
};

TPresetDocumentNode::TPresetDocumentNode()
    : mSelectedPresetName(DefaultPresetName()),
      mSelectedPresetLibrary(DefaultLibraryName()),
      mSelectedPresetIsModified(false) {
  constexpr int kPersistent = kMemberWritten | kMemberUndoable;
  AddMember(&mSelectedPresetName, MemberElementName(u"mSelectedPresetName"), kPersistent);
  AddMember(&mSelectedPresetLibrary, MemberElementName(u"mSelectedPresetLibrary"), kPersistent);
  AddMember(&mSelectedPresetIsModified, MemberElementName(u"mSelectedPresetIsModified"),
            kPersistent);
  UpdateElementName();
}

TPresetDocumentNode::~TPresetDocumentNode() = default;

void TPresetDocumentNode::Modified() {
  if (mInternalChange) {
    return;
  }
  TInternalChange scope(this);
  mSelectedPresetIsModified.SetValue(true);
}

void TPresetDocumentNode::MarkModified() {
  TInternalChange scope(this);
  mSelectedPresetIsModified.SetValue(true);
}

void TPresetDocumentNode::MarkUnmodified() {
  TInternalChange scope(this);
  mSelectedPresetIsModified.SetValue(false);
}

void TPresetDocumentNode::SelectPreset(const TString& name, const TString& library) {
  if (name == mSelectedPresetName.Value() && library == mSelectedPresetLibrary.Value()) {
    return;
  }
  TInternalChange scope(this);
  mPresetChangedBang.NotifyBeforeChange();
  mSelectedPresetName.SetValue(name);
  mSelectedPresetLibrary.SetValue(library);
  mPresetChangedBang.NotifyAfterChange();
}

}  // namespace velmora
