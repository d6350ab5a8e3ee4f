#pragma once

#include <cstdint>
#include <string>

#include "gui/views/NodeListView.h"
#include "gui/views/NodeListViewNode.h"
#include "support/TestText.h"

namespace velmora {

namespace VelmoraTest {

// Trees written as "Root+(A+(B,C),D(E))": a name, "+" when unfolded, then
// the children in brackets. Nodes are folded unless marked.
inline TNodeListViewNode* ParseTreeSketch(const std::string& sketch, size_t& at) {
  size_t end = sketch.find_first_of("+(),", at);
  if (end == std::string::npos) end = sketch.size();
  auto* pNode = new TNodeListViewNode(Text(sketch.substr(at, end - at)));
  at = end;
  bool unfolded = false;
  if (at < sketch.size() && sketch[at] == '+') {
    unfolded = true;
    ++at;
  }
  if (at < sketch.size() && sketch[at] == '(') {
    do {
      ++at;
      pNode->AddChild(ParseTreeSketch(sketch, at));
    } while (at < sketch.size() && sketch[at] == ',');
    ++at;  // ')'
  }
  pNode->SetFolded(!unfolded);
  return pNode;
}

inline TPtr<TNodeListViewNode> TreeSketch(const std::string& sketch) {
  size_t at = 0;
  return TPtr<TNodeListViewNode>(ParseTreeSketch(sketch, at));
}

// The sketch of a tree, every node written (also inside folded ones); empty
// for none.
inline std::string SketchOf(const TNodeListViewNode* node) {
  if (!node) return std::string();
  std::string text = Utf8(node->Name());
  if (!node->IsFolded()) text += "+";
  if (node->ChildCount() > 0) {
    text += "(";
    for (int i = 0; i < node->ChildCount(); ++i) {
      if (i > 0) text += ",";
      text += SketchOf(node->ChildAt(i));
    }
    text += ")";
  }
  return text;
}

// The node of a tree by its name, depth first; null when absent.
inline TNodeListViewNode* FindNodeNamed(TNodeListViewNode* node, const std::string& name) {
  if (Utf8(node->Name()) == name) return node;
  for (int i = 0; i < node->ChildCount(); ++i) {
    if (TNodeListViewNode* pFound = FindNodeNamed(node->ChildAt(i), name)) {
      return pFound;
    }
  }
  return nullptr;
}

// The first row of the list whose node shows the text, -1 when none.
inline int32_t RowShowing(const TNodeListView& list, const std::string& text) {
  for (int32_t row = 0; row < list.ItemCount(); ++row) {
    if (Utf8(list.NodeAtRow(row)->DisplayText()) == text) return row;
  }
  return -1;
}

}  // namespace VelmoraTest

}  // namespace velmora
