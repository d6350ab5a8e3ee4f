#pragma once

#include "document/nodes/DocumentNode.h"

namespace velmora {

class TFile;

// A value kept in a compact form in memory whose XML is a small document of
// its own: its text is the XML fragment a conversion node writes, and
// reading the text goes back through that node into the compact form. The
// XML layer grafts the fragment into the document under the member's name.
class TSerializableProxyBase : public TSerializable {
 public:
  TSerializableProxyBase() = default;

  void SetXmlNode(TXmlNode* binding) override;

  bool IsPlainText() const override { return false; }
  bool IsNestedXml() const override { return true; }
  void ToString(TString& text) const override;
  // A fragment that does not parse throws after the before-change
  // notification; the after-change one is then not sent.
  void FromString(const TString& text) override;
  using TSerializable::ToString;

  // The element name the fragment is written under.
  const TString& ElementName() const { return mElementName; }
  void SetElementName(const TString& name) { mElementName = name; }

  virtual void CopyFromNode(TDocumentNode* node) = 0;
  virtual void CopyToNode(TDocumentNode* node) const = 0;
  // Called before either copy.
  virtual void PrepareNode(TDocumentNode* node) const = 0;
  virtual void NodeWritten(TDocumentNode* /*node*/) const {}
  virtual TDocumentNode* ConversionNode() const = 0;

 private:
  void TakeElementName(const TDocumentNode* node) const;

  mutable TString mElementName;
};

// A proxy converting through one process-wide node of class TNode, shared by
// every proxy of the type (so one conversion runs at a time).
template <typename TNode>
class TSerializableProxy : public TSerializableProxyBase {
 public:
  TDocumentNode* ConversionNode() const override {
    // Made once and kept for the life of the process.
    static TNode* const spNode = new TNode();
    return spNode;
  }
};

// Reads the tag and its terminating zero from the file's position: true
// (position after them) when they match, else false with the position
// unchanged. Fewer bytes left than the tag needs throw "Unexpected end of
// file!".
bool ReadAndMatchChunkTag(const char* tag, TFile& file);

}  // namespace velmora
