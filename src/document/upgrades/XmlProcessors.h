#pragma once

#include "document/upgrades/DocumentTranslator.h"

namespace velmora {

// The edits an upgrade step makes to the parsed XML tree of an older
// document. Each evaluates its XPath expression(s) on the step's context and
// throws TReadableException when an expression cannot be evaluated at all; an
// expression that matches nothing changes nothing.
//
// Nodes are never freed twice and never touched after being freed, also
// when a crafted file makes the matches of one expression nest.

// Appends a child element with the name and text to every match.
class TAddNodeXmlProcessor : public TXmlProcessor {
 public:
  TAddNodeXmlProcessor(const TString& xpath, const TString& name, const TString& text);
  void Process(xmlXPathContextPtr context) override;

 private:
  TString mXPath;
  TString mName;
  TString mText;
};

// The text of source match i becomes the text of target match i, when both
// match the same number of nodes.
class TCopyNodeValueXmlProcessor : public TXmlProcessor {
 public:
  TCopyNodeValueXmlProcessor(const TString& sourceXPath, const TString& targetXPath);
  void Process(xmlXPathContextPtr context) override;

 private:
  TString mSourceXPath;
  TString mTargetXPath;
};

// Runs the converter on the "value" attribute of every match, or else on its
// text; matches with neither stay as they are.
class TConvertNodeValueXmlProcessor : public TXmlProcessor {
 public:
  TConvertNodeValueXmlProcessor(const TString& xpath, TXmlValueConverter converter);
  void Process(xmlXPathContextPtr context) override;

 private:
  TString mXPath;
  TXmlValueConverter mConverter;
};

class TChangeNodeValueXmlProcessor : public TXmlProcessor {
 public:
  TChangeNodeValueXmlProcessor(const TString& xpath, const TString& text);
  void Process(xmlXPathContextPtr context) override;

 private:
  TString mXPath;
  TString mText;
};

// Changes the attribute of the matches that have it.
class TChangeAttributeValueXmlProcessor : public TXmlProcessor {
 public:
  TChangeAttributeValueXmlProcessor(const TString& xpath, const TString& attribute,
                                    const TString& value);
  void Process(xmlXPathContextPtr context) override;

 private:
  TString mXPath;
  TString mAttribute;
  TString mValue;
};

// Sets the attribute of every match, adding it where it is missing.
class TAddAttributeXmlProcessor : public TXmlProcessor {
 public:
  TAddAttributeXmlProcessor(const TString& xpath, const TString& attribute, const TString& value);
  void Process(xmlXPathContextPtr context) override;

 private:
  TString mXPath;
  TString mAttribute;
  TString mValue;
};

class TDeleteAttributeXmlProcessor : public TXmlProcessor {
 public:
  TDeleteAttributeXmlProcessor(const TString& xpath, const TString& attribute);
  void Process(xmlXPathContextPtr context) override;

 private:
  TString mXPath;
  TString mAttribute;
};

class TRenameNodeXmlProcessor : public TXmlProcessor {
 public:
  TRenameNodeXmlProcessor(const TString& xpath, const TString& name);
  void Process(xmlXPathContextPtr context) override;

 private:
  TString mXPath;
  TString mName;
};

// Removes every match with its subtree.
class TRemoveNodeXmlProcessor : public TXmlProcessor {
 public:
  explicit TRemoveNodeXmlProcessor(const TString& xpath);
  void Process(xmlXPathContextPtr context) override;

 private:
  TString mXPath;
};

// For each match of the context XPath, evaluated from that node: appends a
// copy of every source match to every target match. The step's current node
// stays at the last context node.
class TCopyForEachNodeXmlProcessor : public TXmlProcessor {
 public:
  TCopyForEachNodeXmlProcessor(const TString& contextXPath, const TString& sourcePath,
                               const TString& targetPath);
  void Process(xmlXPathContextPtr context) override;

 protected:
  // Copies (and with `move` afterwards frees the sources) for every context
  // node; returns false when the context XPath cannot be evaluated.
  bool ForEach(xmlXPathContextPtr context, bool move);

  TString mContextXPath;
  TString mSourcePath;
  TString mTargetPath;
};

// As the copy, and the sources of each context node are removed afterwards.
class TMoveForEachNodeXmlProcessor : public TCopyForEachNodeXmlProcessor {
 public:
  TMoveForEachNodeXmlProcessor(const TString& contextXPath, const TString& sourcePath,
                               const TString& targetPath);
  void Process(xmlXPathContextPtr context) override;
};

// Appends a copy of every source match to every target match, then removes
// the sources.
class TMoveNodeXmlProcessor : public TXmlProcessor {
 public:
  TMoveNodeXmlProcessor(const TString& sourceXPath, const TString& targetXPath);
  void Process(xmlXPathContextPtr context) override;

 private:
  TString mSourceXPath;
  TString mTargetXPath;
};

}  // namespace velmora
