#pragma once

#include "document/observables/Serializable.h"
#include "document/xml/XmlNode.h"

namespace velmora {

class TDocumentNode;

// The root of a document node's binding tree: turns the whole tree into an
// XML document and back, as a file, a block of memory or a fragment of text
// embedded in another document. Whole documents carry "doc_version" on
// their root element and are upgraded by the document translators of their
// root element name when read.
class TXmlDocument : public TXmlNode {
 public:
  explicit TXmlDocument(TDocumentNode* owner);
  ~TXmlDocument() override;

  TDocumentNode* OwnerNode() const override { return mpOwner; }

  const TString& RootElementName() const { return mRootElementName; }
  void SetRootElementName(const TString& name) { mRootElementName = name; }
  const TString& StyleSheet() const { return mStyleSheet; }
  void SetStyleSheet(const TString& href) { mStyleSheet = href; }
  TString FileName() const { return mFileName.Value(); }
  TObservableBaseType<TString>& FileNameObservable() { return mFileName; }

  // The step count of the translator of the root element name (0 without).
  int DocVersion() const;

  // All of these throw TReadableException on failure.
  void WriteFile(const TString& path, bool force);
  void ReadFile(const TString& path);
  void WriteMemory(TByteArray& bytes, bool force);
  void ReadMemory(const TByteArray& bytes);
  void WriteComponent(TString& text);
  void ReadComponent(const TString& text);

  // True once the binding tree started taking in values during the last
  // read: a failure after that leaves a partly read document.
  bool ReadTouchedValues() const { return mReadTouchedValues; }

  // The upgrade phases around reading the values: the XML phase returns
  // the (possibly renamed) root element.
  xmlNodePtr CheckVersionAndUpgrade(xmlDocPtr document, const TString& fileName);
  void RunUpgradeCallbacks(xmlDocPtr document, const TString& fileName);

 private:
  xmlDocPtr CreateDocument(bool withVersion, bool withStyleSheet, bool force);
  void ReadDocument(xmlDocPtr document, const TString& fileName);
  // Reads the values from the root element; a list document first drops
  // the elements it held, as nested lists do.
  void ReadRoot(xmlNodePtr root);

  TDocumentNode* mpOwner;
  TObservableBaseType<TString> mFileName;
  TString mRootElementName;
  TString mStyleSheet;
  bool mReadTouchedValues = false;
};

// The element's name; for a "Property" element with a "name" attribute,
// that attribute's text.
TString RootElementNameOf(xmlNodePtr element);

// Probes: the root element's name and "doc_version" of a file or buffer.
// Failures are reported in `error`, never thrown.
bool ReadXmlFileRootInfo(const TString& path, TString& rootName, int& version, TString& error);
bool ReadXmlBufferRootInfo(const TByteArray& buffer, TString& rootName, int& version,
                           TString& error);

}  // namespace velmora
