#include "gui/views/NodeListPreset.h"

namespace velmora {

TNodeListViewNode::TNodeListViewNode(const TString& name) : mName(name) {
  VELMORA_ADD_MEMBER(mName, kMemberWritten);
  VELMORA_ADD_MEMBER(mFolded, kMemberWritten);
  UpdateElementName();
}

TNodeListPreset::TNodeListPreset(TNodeListViewNode* tree, const TString& selectedNodeName)
    : mpTree(new TDocumentSlot<TNodeListViewNode>()), mSelectedNodeName(selectedNodeName) {
  TList<TString> accepted;
  accepted.Append(TString(u"TNodeListViewNode"));
  mpTree->SetAcceptedTypes(accepted);
  AddChildNode(mpTree.Get(), MemberElementName(u"mpTree"), kMemberWritten);
  VELMORA_ADD_MEMBER(mSelectedNodeName, kMemberWritten);
  UpdateElementName();
  SetTree(tree);
}

void TNodeListPreset::SetTree(TNodeListViewNode* tree) {
  if (tree) {
    mpTree->SetNode(tree);
  } else {
    mpTree->Clear();
  }
}

}  // namespace velmora
