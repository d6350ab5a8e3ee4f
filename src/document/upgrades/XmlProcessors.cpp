/*
 * Edits a libxml2 tree in place, one kind of change for each processor class. Process evaluates
 * its XPath expressions into TXPathMatches, throws a readable error when a main expression cannot
 * be evaluated, and does nothing when it matches no node. The shared state is the XPath context:
 * its current node steers relative paths, so each helper that frees nodes first clears it if it
 * points into the freed part. Matches are collected before editing starts, which is why the order
 * of edits and the clearing of freed entries matter.
 */
#include "document/upgrades/XmlProcessors.h"

#include <unordered_set>
#include <vector>

#include "document/xml/XmlLayer.h"
#include "foundation/text/Exceptions.h"

namespace velmora {

namespace {

const char16_t kUpgradeError[] = u"There was an error while upgrading a document:\n";

[[noreturn]] void ThrowUpgradeError(const char16_t* what, const TString& a1,
                                    const TString& a2 = TString(),
                                    const TString& a3 = TString()) {
  // The prefix becomes part of the format string, so it must not contain a percent sign. The
  // arguments fill the '%s' places in order, and those a message does not use stay empty.
  throw TReadableException(TString::Format(TString(kUpgradeError) + what, a1, a2, a3));
}

// A libxml2 copy of a string's UTF-8 form.
class TXmlChars {
 public:
  explicit TXmlChars(const TString& text) : mpText(NewXmlText(text)) {
    // Checked here so that users of Get need no null check of their own.
    if (!mpText) {
      ThrowOutOfMemoryException();
    }
  }
  ~TXmlChars() { xmlFree(mpText); }
  // A copy would free the same buffer a second time.
  TXmlChars(const TXmlChars&) = delete;
  TXmlChars& operator=(const TXmlChars&) = delete;
  const xmlChar* Get() const { return mpText; }

 private:
  xmlChar* mpText;
};

// An owned libxml2 string as returned by the getters (null when absent).
class TXmlOwnedChars {
 public:
  explicit TXmlOwnedChars(xmlChar* text) : mpText(text) {}
  ~TXmlOwnedChars() {
    if (mpText) {
      xmlFree(mpText);
    }
  }
  TXmlOwnedChars(const TXmlOwnedChars&) = delete;
  TXmlOwnedChars& operator=(const TXmlOwnedChars&) = delete;
  const xmlChar* Get() const { return mpText; }
  // Treats a missing text and an empty one alike; callers that must tell them apart test Get for
  // null.
  bool IsNullOrEmpty() const { return !mpText || !mpText[0]; }

 private:
  xmlChar* mpText;
};

// The evaluated nodes of one XPath expression. The tree nodes are taken out
// of the libxml2 node set at once: freeing the result then never looks at a
// node an edit may have freed meanwhile. Namespace nodes belong to the set
// and are left to it; no processor edits them.
class TXPathMatches {
 public:
  TXPathMatches(xmlXPathContextPtr context, const TString& xpath) {
    TXmlChars expression(xpath);
    mpResult = xmlXPathEvalExpression(expression.Get(), context);
    // A null result means that the expression failed. An expression that yields a number, string
    // or boolean counts as evaluated but has no nodes.
    if (mpResult && mpResult->type == XPATH_NODESET && mpResult->nodesetval) {
      xmlNodeSetPtr set = mpResult->nodesetval;
      for (int i = 0; i < set->nodeNr; ++i) {
        xmlNodePtr node = set->nodeTab[i];
        if (node && node->type != XML_NAMESPACE_DECL) {
          mNodes.push_back(node);
          // The libxml2 function that frees a node set skips null entries, so the slot can simply
          // be cleared.
          set->nodeTab[i] = nullptr;
        }
      }
    }
  }
  ~TXPathMatches() {
    if (mpResult) {
      xmlXPathFreeObject(mpResult);
    }
  }
  TXPathMatches(const TXPathMatches&) = delete;
  TXPathMatches& operator=(const TXPathMatches&) = delete;

  // Separates a failed expression, which the processors report as an error, from one that merely
  // matched nothing.
  bool Evaluated() const { return mpResult != nullptr; }
  bool IsEmpty() const { return mNodes.empty(); }
  int Count() const { return int(mNodes.size()); }
  // In document order; an entry is null once its node was freed.
  std::vector<xmlNodePtr>& Nodes() { return mNodes; }

 private:
  xmlXPathObjectPtr mpResult = nullptr;
  std::vector<xmlNodePtr> mNodes;
};

// An XPath such as "/" matches the document itself, which can be neither freed as a node nor given
// text, so the editing code skips it.
bool IsDocumentNode(xmlNodePtr node) {
  return node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE;
}

// True when the node is one of the set or lies below one of them.
bool IsInsideAny(xmlNodePtr node, const std::unordered_set<xmlNodePtr>& roots) {
  // The walk starts at the node itself. Callers that mean only its ancestors pass the parent
  // instead.
  for (; node; node = node->parent) {
    if (roots.count(node)) {
      return true;
    }
  }
  return false;
}

// Unlinks and frees the nodes with their subtrees. A node below another one
// of the list goes with that one; the context's current node and every
// entry of `alsoForget` that lies inside a freed subtree are cleared first.
void FreeSubtrees(xmlXPathContextPtr context, const std::vector<xmlNodePtr>& nodes,
                  std::vector<xmlNodePtr>* alsoForget = nullptr) {
  // The list must name each node once, as an XPath node set does: a repeated outermost node would
  // be freed twice.
  std::unordered_set<xmlNodePtr> all;
  for (xmlNodePtr node : nodes) {
    if (node && !IsDocumentNode(node)) {
      all.insert(node);
    }
  }
  if (all.empty()) {
    return;
  }
  std::vector<xmlNodePtr> outermost;
  for (xmlNodePtr node : nodes) {
    // Asks about the parent because the node itself is in the set. For the list a, a/b, c the
    // outermost nodes are a and c, and b is freed as part of a.
    if (node && !IsDocumentNode(node) && !IsInsideAny(node->parent, all)) {
      outermost.push_back(node);
    }
  }
  const std::unordered_set<xmlNodePtr> freed(outermost.begin(), outermost.end());
  // All clearing has to happen before the first node is freed, because the test follows parent
  // pointers through the subtrees that are about to go.
  if (context->node && IsInsideAny(context->node, freed)) {
    context->node = nullptr;
  }
  if (alsoForget) {
    for (xmlNodePtr& node : *alsoForget) {
      if (node && IsInsideAny(node, freed)) {
        node = nullptr;
      }
    }
  }
  for (xmlNodePtr node : outermost) {
    // xmlFreeNode does not detach the node, so without the unlink its parent and siblings would
    // keep pointers to freed memory.
    xmlUnlinkNode(node);
    xmlFreeNode(node);
  }
}

// Content and attribute setters free what lies below the node; the step's
// current node must not be left pointing there.
void ForgetCurrentNodeBelow(xmlXPathContextPtr context, xmlNodePtr node) {
  // The node itself survives such an edit, so a current node equal to it is kept; the explicit
  // comparison is needed because IsInsideAny counts the node as inside.
  if (context->node && context->node != node &&
      IsInsideAny(context->node, std::unordered_set<xmlNodePtr>{node})) {
    context->node = nullptr;
  }
}

// Replaces the node's content with exactly the text: characters that the
// content setter would take for markup are escaped first.
void SetNodeText(xmlXPathContextPtr context, xmlNodePtr node, const TString& text) {
  ForgetCurrentNodeBelow(context, node);
  TXmlChars raw(text);
  // xmlNodeSetContent reads entity references in its input, so a bare ampersand in the text would
  // not arrive as written without this step.
  TXmlOwnedChars escaped(xmlEncodeSpecialChars(node->doc, raw.Get()));
  if (!escaped.Get()) {
    ThrowOutOfMemoryException();
  }
  xmlNodeSetContent(node, escaped.Get());
}

// Appends a deep copy of the source to the target.
void AppendCopy(xmlNodePtr target, xmlNodePtr source) {
  // The last argument asks for a recursive copy, and the copy is made for the target's document.
  // Copying instead of relinking lets one source go to several targets.
  xmlNodePtr copy = xmlDocCopyNode(source, target->doc, 1);
  if (!copy) {
    ThrowOutOfMemoryException();
  }
  // On success the tree owns the copy and may even have merged it into a neighbouring text node,
  // so it is not touched again. On failure it still belongs to this function.
  if (!xmlAddChild(target, copy)) {
    xmlFreeNode(copy);
  }
}

// Copies every source to every target (sources outer); false when nothing
// could be copied.
bool CopyAll(TXPathMatches& sources, TXPathMatches& targets) {
  // The false result tells the moving callers to keep their sources: a move that finds no target
  // leaves the tree as it was.
  if (!sources.Evaluated() || !targets.Evaluated() || sources.IsEmpty() || targets.IsEmpty()) {
    return false;
  }
  // With sources s1, s2 and targets t1, t2, both targets receive s1 and then s2, so the order of
  // the sources is kept.
  for (xmlNodePtr source : sources.Nodes()) {
    for (xmlNodePtr target : targets.Nodes()) {
      if (!IsDocumentNode(source) && target->type == XML_ELEMENT_NODE) {
        AppendCopy(target, source);
      }
    }
  }
  return true;
}

}  // namespace

// ---- add node

TAddNodeXmlProcessor::TAddNodeXmlProcessor(const TString& xpath, const TString& name,
                                           const TString& text)
    : mXPath(xpath), mName(name), mText(text) {}

void TAddNodeXmlProcessor::Process(xmlXPathContextPtr context) {
  TXPathMatches matches(context, mXPath);
  if (!matches.Evaluated()) {
    ThrowUpgradeError(u"Failed to add a node at '%s'.", mXPath);
  }
  TXmlChars name(mName);
  TXmlChars text(mText);
  std::vector<xmlNodePtr>& nodes = matches.Nodes();
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    // The new element is appended after the existing children. Empty text is passed as null, so
    // the element starts without a text node.
    xmlNewChild(*it, nullptr, name.Get(), mText.IsEmpty() ? nullptr : text.Get());
  }
}

// ---- copy node value

TCopyNodeValueXmlProcessor::TCopyNodeValueXmlProcessor(const TString& sourceXPath,
                                                       const TString& targetXPath)
    : mSourceXPath(sourceXPath), mTargetXPath(targetXPath) {}

void TCopyNodeValueXmlProcessor::Process(xmlXPathContextPtr context) {
  TXPathMatches sources(context, mSourceXPath);
  TXPathMatches targets(context, mTargetXPath);
  if (!sources.Evaluated() || !targets.Evaluated()) {
    ThrowUpgradeError(u"Failed to copy the node(s) '%s' value to '%s'.", mSourceXPath,
                      mTargetXPath);
  }
  // Values are paired by position, first source with first target. With 3 sources and 2 targets
  // there is no sound pairing, so nothing is written.
  if (sources.IsEmpty() || sources.Count() != targets.Count()) {
    return;
  }
  // All texts are read before the first write: setting a target's content
  // frees its children, and a source may be one of them.
  std::vector<TString> texts;
  std::vector<bool> hasText;
  for (xmlNodePtr source : sources.Nodes()) {
    TXmlOwnedChars content(xmlNodeGetContent(source));
    hasText.push_back(!content.IsNullOrEmpty());
    texts.push_back(XmlText(content.Get()));
  }
  // Last first, so that a target nested in another one is written before
  // its ancestor replaces it.
  std::vector<xmlNodePtr>& nodes = targets.Nodes();
  for (int i = targets.Count() - 1; i >= 0; --i) {
    // A source without text leaves its target as it is instead of emptying it.
    if (hasText[size_t(i)] && nodes[size_t(i)] && !IsDocumentNode(nodes[size_t(i)])) {
      SetNodeText(context, nodes[size_t(i)], texts[size_t(i)]);
    }
  }
}

// ---- convert node value

TConvertNodeValueXmlProcessor::TConvertNodeValueXmlProcessor(const TString& xpath,
                                                             TXmlValueConverter converter)
    : mXPath(xpath), mConverter(converter) {}

void TConvertNodeValueXmlProcessor::Process(xmlXPathContextPtr context) {
  TXPathMatches matches(context, mXPath);
  if (!matches.Evaluated()) {
    ThrowUpgradeError(u"Failed to convert the value of the node(s) '%s'.", mXPath);
  }
  static const xmlChar kValue[] = "value";
  std::vector<xmlNodePtr>& nodes = matches.Nodes();
  // Matches are in document order, with ancestors first. Going backwards converts a nested match
  // before new text in its ancestor frees it.
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    xmlNodePtr node = *it;
    if (IsDocumentNode(node)) {
      continue;
    }
    // A "value" attribute takes precedence over the content, and the content is then left alone.
    // Only elements have attributes to ask for.
    TXmlOwnedChars attribute(node->type == XML_ELEMENT_NODE ? xmlGetNoNsProp(node, kValue)
                                                            : nullptr);
    // An attribute that is present but empty still goes to the converter, whereas empty content
    // further down is skipped.
    if (attribute.Get()) {
      TXmlChars converted(mConverter(XmlText(attribute.Get())));
      ForgetCurrentNodeBelow(context, node);
      // xmlSetProp takes the value as plain text, so no escaping is needed as it is for content.
      xmlSetProp(node, kValue, converted.Get());
      continue;
    }
    TXmlOwnedChars content(xmlNodeGetContent(node));
    if (!content.IsNullOrEmpty()) {
      SetNodeText(context, node, mConverter(XmlText(content.Get())));
    }
  }
}

// ---- change node value

TChangeNodeValueXmlProcessor::TChangeNodeValueXmlProcessor(const TString& xpath,
                                                           const TString& text)
    : mXPath(xpath), mText(text) {}

// Unlike the conversion, this also fills empty nodes, so a rule can add an empty element first and
// set its value afterwards.
void TChangeNodeValueXmlProcessor::Process(xmlXPathContextPtr context) {
  TXPathMatches matches(context, mXPath);
  if (!matches.Evaluated()) {
    ThrowUpgradeError(u"Failed to change the value of the node(s) '%s'.", mXPath);
  }
  std::vector<xmlNodePtr>& nodes = matches.Nodes();
  // Backwards for the same reason as in the conversion: replacing an ancestor's content frees the
  // matches below it.
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    if (!IsDocumentNode(*it)) {
      SetNodeText(context, *it, mText);
    }
  }
}

// ---- attributes

TChangeAttributeValueXmlProcessor::TChangeAttributeValueXmlProcessor(const TString& xpath,
                                                                     const TString& attribute,
                                                                     const TString& value)
    : mXPath(xpath), mAttribute(attribute), mValue(value) {}

void TChangeAttributeValueXmlProcessor::Process(xmlXPathContextPtr context) {
  TXPathMatches matches(context, mXPath);
  if (!matches.Evaluated()) {
    ThrowUpgradeError(u"Failed to change the attribute value of '%s' in node(s) '%s'.",
                      mAttribute, mXPath);
  }
  TXmlChars name(mAttribute);
  TXmlChars value(mValue);
  std::vector<xmlNodePtr>& nodes = matches.Nodes();
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    // Only an attribute that already exists is changed; elements without it do not gain one.
    if ((*it)->type == XML_ELEMENT_NODE && xmlHasProp(*it, name.Get())) {
      // An attribute node has its element as parent, so a current node on the attribute or its
      // text is found below the element and cleared before the text is replaced.
      ForgetCurrentNodeBelow(context, *it);
      xmlSetProp(*it, name.Get(), value.Get());
    }
  }
}

TAddAttributeXmlProcessor::TAddAttributeXmlProcessor(const TString& xpath,
                                                     const TString& attribute,
                                                     const TString& value)
    : mXPath(xpath), mAttribute(attribute), mValue(value) {}

void TAddAttributeXmlProcessor::Process(xmlXPathContextPtr context) {
  TXPathMatches matches(context, mXPath);
  if (!matches.Evaluated()) {
    ThrowUpgradeError(u"Failed to add the node(s) '%s' attribute(s) '%s'.", mXPath, mAttribute);
  }
  TXmlChars name(mAttribute);
  TXmlChars value(mValue);
  for (xmlNodePtr node : matches.Nodes()) {
    if (node->type == XML_ELEMENT_NODE) {
      ForgetCurrentNodeBelow(context, node);
      // Sets the value whether or not the attribute exists, so an existing one is overwritten.
      xmlSetProp(node, name.Get(), value.Get());
    }
  }
}

TDeleteAttributeXmlProcessor::TDeleteAttributeXmlProcessor(const TString& xpath,
                                                           const TString& attribute)
    : mXPath(xpath), mAttribute(attribute) {}

void TDeleteAttributeXmlProcessor::Process(xmlXPathContextPtr context) {
  TXPathMatches matches(context, mXPath);
  if (!matches.Evaluated()) {
    ThrowUpgradeError(u"Failed to delete the node(s) '%s' attribute(s) %s.", mXPath, mAttribute);
  }
  TXmlChars name(mAttribute);
  for (xmlNodePtr node : matches.Nodes()) {
    if (node->type == XML_ELEMENT_NODE) {
      ForgetCurrentNodeBelow(context, node);
      // An element without the attribute is left unchanged, and the return value that would report
      // this is ignored.
      xmlUnsetProp(node, name.Get());
    }
  }
}

// ---- rename and remove

TRenameNodeXmlProcessor::TRenameNodeXmlProcessor(const TString& xpath, const TString& name)
    : mXPath(xpath), mName(name) {}

void TRenameNodeXmlProcessor::Process(xmlXPathContextPtr context) {
  TXPathMatches matches(context, mXPath);
  if (!matches.Evaluated()) {
    ThrowUpgradeError(u"Failed to rename the node(s) '%s'.", mXPath);
  }
  TXmlChars name(mName);
  std::vector<xmlNodePtr>& nodes = matches.Nodes();
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    // Renames in place, so children, attributes and pointers to the node stay valid. libxml2
    // ignores the call for a document node, so no check is made here.
    xmlNodeSetName(*it, name.Get());
  }
}

TRemoveNodeXmlProcessor::TRemoveNodeXmlProcessor(const TString& xpath) : mXPath(xpath) {}

void TRemoveNodeXmlProcessor::Process(xmlXPathContextPtr context) {
  TXPathMatches matches(context, mXPath);
  if (!matches.Evaluated()) {
    ThrowUpgradeError(u"Failed to remove the node(s) '%s'.", mXPath);
  }
  // Matches may be nested in one another; FreeSubtrees frees only the outermost ones and so
  // handles each subtree once.
  FreeSubtrees(context, matches.Nodes());
}

// ---- copy and move

TCopyForEachNodeXmlProcessor::TCopyForEachNodeXmlProcessor(const TString& contextXPath,
                                                           const TString& sourcePath,
                                                           const TString& targetPath)
    : mContextXPath(contextXPath), mSourcePath(sourcePath), mTargetPath(targetPath) {}

// Shared by the copy and move processors. Returns false only when the context expression fails;
// source or target paths that do not evaluate count as nothing to copy for that context node.
bool TCopyForEachNodeXmlProcessor::ForEach(xmlXPathContextPtr context, bool move) {
  TXPathMatches contexts(context, mContextXPath);
  if (!contexts.Evaluated()) {
    return false;
  }
  std::vector<xmlNodePtr>& nodes = contexts.Nodes();
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (!nodes[i]) {
      continue;  // freed with the sources of an earlier context node
    }
    // Makes the source and target paths relative to this node. The context is not set back
    // afterwards, so it stays on the last node visited unless that was freed.
    context->node = nodes[i];
    std::vector<xmlNodePtr> moved;
    {
      // Both match results live in an inner block, so they are released before the nodes they were
      // built from are freed.
      TXPathMatches sources(context, mSourcePath);
      TXPathMatches targets(context, mTargetPath);
      // The sources are noted for removal only after the copies were made, and only for a move.
      if (CopyAll(sources, targets) && move) {
        moved = sources.Nodes();
      }
    }
    if (!moved.empty()) {
      // Passing the context list clears the entries inside the freed subtrees, which the null
      // check at the top of the loop then skips.
      FreeSubtrees(context, moved, &nodes);
    }
  }
  return true;
}

void TCopyForEachNodeXmlProcessor::Process(xmlXPathContextPtr context) {
  if (!ForEach(context, false)) {
    ThrowUpgradeError(u"Failed to copy the node(s) '%s' to '%s' for each '%s'.", mSourcePath,
                      mTargetPath, mContextXPath);
  }
}

TMoveForEachNodeXmlProcessor::TMoveForEachNodeXmlProcessor(const TString& contextXPath,
                                                           const TString& sourcePath,
                                                           const TString& targetPath)
    : TCopyForEachNodeXmlProcessor(contextXPath, sourcePath, targetPath) {}

// A move is a copy followed by freeing the originals, so the nodes at the target are new ones and
// pointers to the old ones become invalid.
void TMoveForEachNodeXmlProcessor::Process(xmlXPathContextPtr context) {
  if (!ForEach(context, true)) {
    ThrowUpgradeError(u"Failed to move the node(s) '%s' to '%s' for each '%s'.", mSourcePath,
                      mTargetPath, mContextXPath);
  }
}

TMoveNodeXmlProcessor::TMoveNodeXmlProcessor(const TString& sourceXPath,
                                             const TString& targetXPath)
    : mSourceXPath(sourceXPath), mTargetXPath(targetXPath) {}

void TMoveNodeXmlProcessor::Process(xmlXPathContextPtr context) {
  std::vector<xmlNodePtr> moved;
  {
    // Both paths are evaluated once for the whole document step, and every source goes to every
    // target element; there is no pairing by position or by common parent.
    TXPathMatches sources(context, mSourceXPath);
    TXPathMatches targets(context, mTargetXPath);
    if (!sources.Evaluated() || !targets.Evaluated()) {
      ThrowUpgradeError(u"Failed to move the node(s) '%s' to '%s'.", mSourceXPath, mTargetXPath);
    }
    if (CopyAll(sources, targets)) {
      moved = sources.Nodes();
    }
  }
  // The list is empty when nothing was copied, and the call then returns without touching the
  // tree.
  FreeSubtrees(context, moved);
}

}  // namespace velmora
