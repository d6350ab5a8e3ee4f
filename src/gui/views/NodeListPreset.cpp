#include "gui/views/NodeListPreset.h"

#include "foundation/text/ValueText.h"

namespace velmora {

namespace {

void AppendTreeRecord(TString& text, int depth, const TString& name) {
  text.AppendChar(u'?');
  text.Append(IntToString(depth));
  text.AppendChar(u'?');
  text.Append(name);
}

// The depth of a record: decimal digits only, at most kMaxDepth; -1 for
// anything else.
int ParseTreeDepth(const char16_t* chars, int length) {
  if (length <= 0 || length > 3) {
    return -1;
  }
  int depth = 0;
  for (int i = 0; i < length; ++i) {
    if (chars[i] < u'0' || chars[i] > u'9') {
      return -1;
    }
    depth = depth * 10 + (chars[i] - u'0');
  }
  return depth <= TLinearNodeTreeRepresentation::kMaxDepth ? depth : -1;
}

// Takes the record at `position`: its depth (-1 when it has none) and its
// name, and moves the position past it. False when no record starts there.
bool ParseTreeRecord(const TString& text, int& position, int& depth, TString& name) {
  const int length = text.Length();
  if (length - position <= 3 || text.CharAt(position) != u'?') {
    return false;
  }
  const int depthEnd = text.FindChar(u'?', position + 1);
  if (depthEnd == -1) {
    return false;
  }
  depth = ParseTreeDepth(text.Chars() + position + 1, depthEnd - position - 1);
  int nameEnd = text.FindChar(u'?', depthEnd + 1);
  if (nameEnd == -1) {
    nameEnd = length;
  }
  name = text.SubString(depthEnd + 1, nameEnd);
  position = nameEnd;
  return true;
}

}  // namespace

void TLinearNodeTreeRepresentation::SetRoot(TNodeListViewNode* root) {
  if (root == mpRoot.Get()) {
    return;
  }
  NotifyBeforeChange();
  mpRoot = root;
  NotifyAfterChange();
}

void TLinearNodeTreeRepresentation::ToString(TString& text) const {
  text.Clear();
  if (!mpRoot) {
    return;
  }
  // Depths count from the root, so that a subtree writes as a tree.
  const int rootDepth = mpRoot->Depth();
  AppendTreeRecord(text, 0, mpRoot->Name());
  TNodeListViewNode::TNodes shown;
  mpRoot->CollectVisible(shown);
  for (const TPtr<TNodeListViewNode>& node : shown) {
    AppendTreeRecord(text, node->Depth() - rootDepth, node->Name());
  }
}

void TLinearNodeTreeRepresentation::FromString(const TString& text) {
  NotifyBeforeChange();
  mpRoot = nullptr;
  int position = 0;
  int depth = 0;
  TString name;
  while (ParseTreeRecord(text, position, depth, name) && depth >= 0 && !name.IsEmpty()) {
    if (depth == 0) {
      mpRoot = new TNodeListViewNode(name);
      continue;
    }
    if (!mpRoot) {
      break;
    }
    // A depth past the tree's ends at the deepest last child.
    TNodeListViewNode* pParent = mpRoot.Get();
    for (int step = 1; step < depth && pParent->LastChild(); ++step) {
      pParent = pParent->LastChild();
    }
    pParent->AddChild(new TNodeListViewNode(name));
    pParent->SetFolded(false);
  }
  NotifyAfterChange();
}

TNodeListPreset::TNodeListPreset(TNodeListViewNode* tree, const TString& selectedNodeName)
    : mSelectedNodeName(selectedNodeName) {
  VELMORA_ADD_MEMBER(mTreeInfo, kMemberWritten);
  VELMORA_ADD_MEMBER(mSelectedNodeName, kMemberWritten);
  UpdateElementName();
  SetTree(tree);
}

}  // namespace velmora
