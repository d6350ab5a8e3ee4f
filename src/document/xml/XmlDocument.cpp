/*
 * Turns a binding tree into a libxml2 document and back, for files, memory blocks and text
 * components. Writing builds the complete libxml2 tree first and then serialises it. Reading a
 * whole document parses it, upgrades the XML, takes in the values and finally runs the upgrade
 * callbacks, in that order, since each phase needs the result of the one before. Components skip
 * the version and both upgrade phases. Each operation runs inside a scope object that clears the
 * thread's parser error text, which the exception messages later quote.
 */
#include "document/xml/XmlDocument.h"

#include <climits>
#include <cstdio>

#include "document/nodes/DocumentList.h"
#include "document/nodes/DocumentNode.h"
#include "document/upgrades/DocumentTranslator.h"
#include "document/xml/XmlLayer.h"
#include "foundation/files/Directory.h"
#include "foundation/files/File.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"

namespace velmora {

namespace {

const TString kMemoryFileName(u"[BinStream]");

// The frame of every read and write: counted operation, "C" numbers and
// character types, an empty error text.
class TXmlOperationScope {
 public:
  // The error text is cleared at the start, so a message left by an earlier operation on this
  // thread can't end up in this one's exception.
  TXmlOperationScope() {
    BeginXmlOperation();
    ClearLibXmlError();
  }
  ~TXmlOperationScope() { EndXmlOperation(); }
  TXmlOperationScope(const TXmlOperationScope&) = delete;
  TXmlOperationScope& operator=(const TXmlOperationScope&) = delete;

 private:
  // As a member it is set up before the constructor body runs and undone after the destructor
  // body, so the whole operation lies within it.
  TScopedCLocale mLocale;
};

// Frees a parsed or built document on every way out.
class TXmlDocHolder {
 public:
  explicit TXmlDocHolder(xmlDocPtr document = nullptr) : mpDocument(document) {}
  ~TXmlDocHolder() {
    if (mpDocument) {
      xmlFreeDoc(mpDocument);
    }
  }
  TXmlDocHolder(const TXmlDocHolder&) = delete;
  TXmlDocHolder& operator=(const TXmlDocHolder&) = delete;
  xmlDocPtr Get() const { return mpDocument; }
  // Hands the document to the caller, who must then free it; the holder's destructor no longer
  // does.
  xmlDocPtr Release() {
    xmlDocPtr document = mpDocument;
    mpDocument = nullptr;
    return document;
  }

 private:
  xmlDocPtr mpDocument;
};

TString ErrorText() { return XmlText(reinterpret_cast<const xmlChar*>(LastLibXmlError())); }

bool HasErrorText() { return LastLibXmlError()[0] != 0; }

// withText needs a placeholder for the error text, preceded by one for the file name when a name
// is given; withoutText takes the file name alone. The format is chosen by whether the parser left
// a message.
[[noreturn]] void ThrowWithErrorText(const char16_t* withText, const char16_t* withoutText,
                                     const TString& fileName = TString()) {
  if (HasErrorText()) {
    throw TReadableException(fileName.IsEmpty() ? TString::Format(withText, ErrorText())
                                                : TString::Format(withText, fileName, ErrorText()));
  }
  throw TReadableException(fileName.IsEmpty() ? TString::Format(withoutText)
                                              : TString::Format(withoutText, fileName));
}

// A missing attribute or unreadable text gives 0. For example "7" gives 7, "abc" gives 0, and
// "9999999999" fails as an int but scans as a positive wide number, so it gives INT32_MAX and is
// refused as too new. A negative int comes back as it is; the upgrade code clamps it.
int DocumentVersionOf(xmlNodePtr root) {
  TString text;
  int version = 0;
  if (!XmlAttribute(root, "doc_version", text)) {
    return 0;
  }
  if (!StringToInt(version, text)) {
    // A number beyond the int range is newer than any version, not the
    // oldest one.
    long long wide = 0;
    version = ScanFormatted(text, IntFormatString(), wide) == 1 && wide > 0 ? INT32_MAX : 0;
  }
  return version;
}

// 0 when the path can't be opened, -1 on a short read, 1 when read.
int ReadWholeFile(const TString& path, TByteArray& bytes) {
  TFile file(path);
  if (!file.Open(TFile::kRead)) {
    return 0;
  }
  const int64_t size = file.Size();
  // The byte array is sized with an int, so a larger file is reported like a short read instead of
  // having its size cut by the cast below.
  if (size < 0 || size > INT_MAX) {
    file.Close();
    return -1;
  }
  bytes.SetSize(int(size));
  int64_t count = size;
  // An empty file counts as completely read without calling Read; it is then up to the parser to
  // reject it.
  const bool complete = size == 0 || (file.Read(bytes.Data(), count) && count == size);
  file.Close();
  return complete ? 1 : -1;
}

}  // namespace

TXmlDocument::TXmlDocument(TDocumentNode* owner) : mpOwner(owner) {}

TXmlDocument::~TXmlDocument() = default;

// Looks up this document's own root element name, not the one found in a file, so
// SetRootElementName has to come before any write that stores a version.
int TXmlDocument::DocVersion() const {
  TDocumentTranslator* pTranslator = FindDocumentTranslator(mRootElementName);
  return pTranslator ? pTranslator->Version() : 0;
}

// The caller owns the returned document. Until Release the holder owns it, so an exception from
// WriteXml frees the half-built tree.
xmlDocPtr TXmlDocument::CreateDocument(bool withVersion, bool withStyleSheet, bool force) {
  TXmlDocHolder document(xmlNewDoc(XmlName("1.0")));
  if (!document.Get()) {
    ThrowOutOfMemoryException();
  }
  if (withStyleSheet && !mStyleSheet.IsEmpty()) {
    const TString content = TString(u"type=\"text/xsl\" href=\"") + mStyleSheet + u"\"";
    xmlChar* pContent = NewXmlText(content);
    // Added before the root element, so the instruction stands ahead of it in the output. libxml2
    // copies the names and contents it is given here and below, which is why each temporary text
    // is freed right after use.
    xmlAddChild(reinterpret_cast<xmlNodePtr>(document.Get()),
                xmlNewDocPI(document.Get(), XmlName("xml-stylesheet"), pContent));
    xmlFree(pContent);
  }
  xmlChar* pName = NewXmlText(mRootElementName);
  xmlNodePtr root = xmlNewDocNode(document.Get(), nullptr, pName, nullptr);
  xmlFree(pName);
  xmlDocSetRootElement(document.Get(), root);
  if (withVersion) {
    // Stores the current version, so reading the document back with the same translator runs no
    // upgrade steps.
    xmlChar* pVersion = NewXmlText(IntToString(DocVersion()));
    xmlSetProp(root, XmlName("doc_version"), pVersion);
    xmlFree(pVersion);
  }
  UpdateTexts();
  // Set up before WriteXml, so the texts are cleared also when writing throws.
  TScopeExit clearTexts([&] { ClearTexts(); });
  WriteXml(nullptr, nullptr, root, force);
  return document.Release();
}

// Everything is serialised in memory before the disk is touched, so a failure while building the
// document leaves the target file alone.
void TXmlDocument::WriteFile(const TString& path, bool force) {
  TXmlOperationScope scope;
  TXmlDocHolder document(CreateDocument(true, true, force));
  TByteArray bytes;
  const int size = DumpXmlDocument(document.Get(), [&](const char* data, int count) {
    // Sizing and copying start at the beginning of the array, so the callback has to receive the
    // whole output in one call.
    bytes.SetSize(count);
    CopyBytes(bytes.Data(), data, size_t(count));
  });
  if (size <= 0) {
    ThrowWithErrorText(u"Failed to write the XML file '%s' (%s)!",
                       u"Failed to write the XML file '%s'!", path);
  }
  // The bytes go to a new file beside the target that replaces it in one
  // step once complete, so a failing write never leaves a truncated document
  // in place of the one that was there.
  const TString pending = CreateTempFile(ExtractDirectory(path), TString(u".tmp"));
  TFile file(pending);
  if (pending.IsEmpty() || !file.Open(TFile::kWrite)) {
    // A name was handed out but the file can't be opened, so whatever stands under that name is
    // removed.
    if (!pending.IsEmpty()) RemoveFileNoErrorBox(pending);
    // Thrown only: the caller reports it, once.
    throw TReadableException(TString::Format(u"Failed to open the file '%s' for writing!", path));
  }
  int64_t count = size;
  // The count is compared with the size as well, so a partial write is treated as a failure even
  // when Write reports success.
  bool written = file.Write(bytes.Data(), count) && count == size;
  try {
    // On the disk before the rename: after a crash or power loss the path
    // holds the old document or the whole new one, never an empty file.
    written = written && file.FlushToDisk();
    file.Close();
  } catch (const TReadableException& exception) {
    RemoveFileNoErrorBox(pending);
    // The message may name the temporary file, which the user has never seen, so its path is
    // replaced by the target's.
    throw TReadableException(TString::Format(u"Failed to write the XML file '%s' (%s)!", path,
                                             TString(exception.Message()).ReplaceAll(pending, path)));
  }
  // The test of written comes first, so an incomplete temporary file is never renamed over the
  // target.
  if (!written || std::rename(TPathBytes(pending).CStr(), TPathBytes(path).CStr()) != 0) {
    RemoveFileNoErrorBox(pending);
    throw TReadableException(TString::Format(u"Failed to write the XML file '%s'!", path));
  }
  // Set only after the rename, so a failed write keeps the previous file name.
  mFileName.SetValue(path);
}

// Leaves out the style sheet instruction and keeps the version, so ReadMemory can upgrade the
// bytes later. The document's file name stays as it is.
void TXmlDocument::WriteMemory(TByteArray& bytes, bool force) {
  TXmlOperationScope scope;
  TXmlDocHolder document(CreateDocument(true, false, force));
  const int size = DumpXmlDocument(document.Get(), [&](const char* data, int count) {
    bytes.SetSize(count);
    CopyBytes(bytes.Data(), data, size_t(count));
  });
  if (size <= 0) {
    ThrowWithErrorText(u"Error while writing a XML file (%s)!",
                       u"Unknown error while writing a XML file.");
  }
}

// Writes no version, as the text is meant to be embedded; ReadComponent accordingly upgrades
// nothing.
void TXmlDocument::WriteComponent(TString& text) {
  TXmlOperationScope scope;
  TXmlDocHolder document(CreateDocument(false, false, false));
  const int size = DumpXmlDocument(document.Get(), [&](const char* data, int count) {
    TByteArray utf8;
    utf8.SetSize(count);
    CopyBytes(utf8.Data(), data, size_t(count));
    text.FromMultiByteArray(utf8, kStringEncodingUtf8);
  });
  if (size <= 0) {
    ThrowWithErrorText(u"Error while writing a XML file component (%s)!",
                       u"Unknown error while writing a XML file component.");
  }
}

// The callbacks come last because they work on the owner node, which must already hold the values
// read. The caller keeps ownership of the libxml2 document throughout.
void TXmlDocument::ReadDocument(xmlDocPtr document, const TString& fileName) {
  TScopeExit clearTexts([&] { ClearTexts(); });
  xmlNodePtr root = CheckVersionAndUpgrade(document, fileName);
  ReadRoot(root);
  RunUpgradeCallbacks(document, fileName);
}

void TXmlDocument::ReadFile(const TString& path) {
  // Reset before the first check that can throw, so a missing or malformed file isn't taken for a
  // partly read document.
  mReadTouchedValues = false;
  if (!TFile(path).Exists()) {
    throw TReadableException(TString::Format(u"The XML file '%s' does not exist!", path));
  }
  TXmlOperationScope scope;
  TByteArray bytes;
  const int read = ReadWholeFile(path, bytes);
  if (read == 0) {
    // Thrown only: the caller reports it, once.
    throw TReadableException(TString::Format(u"Failed to open the file '%s' for reading!", path));
  }
  // A short read gives a null document and so ends in the same parse error below; a truncated file
  // never reaches the parser.
  TXmlDocHolder document(
      read > 0 ? ParseXmlMemory(reinterpret_cast<const char*>(bytes.Data()), size_t(bytes.Size()))
               : nullptr);
  if (!document.Get()) {
    throw TReadableException(TString::Format(u"Failed to parse the XML file '%s'!", path));
  }
  ReadDocument(document.Get(), path);
  // Reached only when upgrade, values and callbacks have all succeeded.
  mFileName.SetValue(path);
}

void TXmlDocument::ReadMemory(const TByteArray& bytes) {
  mReadTouchedValues = false;
  TXmlOperationScope scope;
  bool isBlank = false;
  // Leading blanks are skipped because an XML declaration is only allowed at the very start of the
  // text. Input of size 0 counts as blank too.
  TXmlDocHolder document(ParseXmlMemorySkippingBlanks(
      reinterpret_cast<const char*>(bytes.Data()), size_t(bytes.Size()), isBlank));
  if (isBlank) {
    throw TReadableException(
        TString::Format(u"Failed to parse a memory XML file (The document is empty)!"));
  }
  if (!document.Get()) {
    ThrowWithErrorText(u"Failed to parse a memory XML file (%s)!",
                       u"Failed to parse a memory XML file!");
  }
  // The fixed name fills the file name's place in the messages of the upgrade phases.
  ReadDocument(document.Get(), kMemoryFileName);
}

void TXmlDocument::ReadComponent(const TString& text) {
  mReadTouchedValues = false;
  if (text.IsEmpty()) {
    throw TReadableException(
        TString::Format(u"Failed to parse a XML file component (component is empty)!"));
  }
  TXmlOperationScope scope;
  TByteArray utf8;
  text.ToMultiByte(utf8, kStringEncodingUtf8);
  TXmlDocHolder document(ParseXmlMemory(utf8.Data(), size_t(utf8.Size())));
  if (!document.Get()) {
    ThrowWithErrorText(u"Failed to parse a XML file component (%s)!",
                       u"Failed to parse a XML file component!");
  }
  xmlNodePtr root = xmlDocGetRootElement(document.Get());
  if (!root) {
    throw TReadableException(TString::Format(u"The XML file component is empty!"));
  }
  // Goes straight to the values: neither the root element's name nor a version is checked here.
  ReadRoot(root);
}

void TXmlDocument::ReadRoot(xmlNodePtr root) {
  // Set before the list is cleared, since from there on the old contents are lost even if reading
  // fails.
  mReadTouchedValues = true;
  if (TDocumentListBase* pList = DocumentList()) {
    // Counts element children only, so comments and text between the elements don't enlarge the
    // reservation.
    const int count = XmlElementChildCount(root);
    pList->ClearAndReserve(count);
    ReserveChildren(count);
  }
  ReadXml(this, nullptr, root);
}

// Works on the XML alone, before any value is read, so a refused document leaves the binding tree
// untouched. The returned root belongs to the document.
xmlNodePtr TXmlDocument::CheckVersionAndUpgrade(xmlDocPtr document, const TString& fileName) {
  xmlNodePtr root = xmlDocGetRootElement(document);
  if (!root) {
    throw TReadableException(TString::Format(u"The XML file '%s' is empty.", fileName));
  }
  if (!mpOwner || mpOwner->AppliesTranslators()) {
    // Chosen by the root name found in the file, which may be an older name that a step renames.
    // Without a translator for that name the version isn't checked at all.
    if (TDocumentTranslator* pTranslator = FindDocumentTranslator(RootElementNameOf(root))) {
      // A negative version is as old as a missing one.
      const int version = std::max(0, DocumentVersionOf(root));
      if (DocVersion() < version) {
        throw TReadableException(TString::Format(
            u"'%s' was saved with an incompatible, more recent version of $MProductString.",
            fileName));
      }
      // Step n takes a document from version n to n + 1. With a stored version of 3 and a
      // translator version of 5, steps 3 and 4 run; at 5 none do.
      for (int step = version; step < pTranslator->Version(); ++step) {
        pTranslator->Step(step)->Apply(document);
      }
    }
  }
  // Fetched again because a step may have renamed or replaced the root. The name is compared only
  // now, so an old name passes if the steps turn it into the expected one.
  root = xmlDocGetRootElement(document);
  const TString found = root ? RootElementNameOf(root) : TString();
  if (found != mRootElementName) {
    throw TReadableException(TString::Format(
        u"'%s' is not a $MProductString %s file. Expected a '%s' root node, but found a '%s' "
        u"root node.",
        fileName, mRootElementName, mRootElementName, found));
  }
  return root;
}

// Runs the callbacks of the same range of steps as the XML phase, now on the owner node. The range
// is worked out again from the tree, so it relies on the root still carrying the version the
// document came with.
void TXmlDocument::RunUpgradeCallbacks(xmlDocPtr document, const TString& fileName) {
  xmlNodePtr root = xmlDocGetRootElement(document);
  if (!root) {
    throw TReadableException(TString::Format(u"The XML file '%s' is empty.", fileName));
  }
  if (mpOwner && !mpOwner->AppliesTranslators()) {
    return;
  }
  TDocumentTranslator* pTranslator = FindDocumentTranslator(RootElementNameOf(root));
  if (!pTranslator) {
    return;
  }
  for (int step = std::max(0, DocumentVersionOf(root)); step < pTranslator->Version(); ++step) {
    for (TDocumentTranslator::TNodeCallback callback : pTranslator->StepCallbacks(step)) {
      callback(mpOwner);
    }
  }
}

// For example, a "Property" element whose "name" is "Preset" gives "Preset"; without that
// attribute it gives "Property".
TString RootElementNameOf(xmlNodePtr element) {
  TString name = XmlText(element->name);
  TString property;
  if (name == u"Property" && XmlAttribute(element, "name", property)) {
    return property;
  }
  return name;
}

// The outputs rootName and version keep their old values when the file is missing or can't be read
// completely.
bool ReadXmlFileRootInfo(const TString& path, TString& rootName, int& version, TString& error) {
  if (!TFile(path).Exists()) {
    error = TString::Format(u"File does not exist!");
    return false;
  }
  error.Clear();
  TByteArray bytes;
  const int read = ReadWholeFile(path, bytes);
  if (read <= 0) {
    error = read == 0 ? TString(u"File I/O Error") : TString::Format(u"Unexpected end of file!");
    return false;
  }
  return ReadXmlBufferRootInfo(bytes, rootName, version, error);
}

// Parses the whole buffer but applies no upgrade and touches no binding tree. The version is the
// stored one, so it can be negative, or INT32_MAX for a number too large for an int.
bool ReadXmlBufferRootInfo(const TByteArray& buffer, TString& rootName, int& version,
                           TString& error) {
  TXmlOperationScope scope;
  error.Clear();
  bool isBlank = false;
  TXmlDocHolder document(ParseXmlMemorySkippingBlanks(
      reinterpret_cast<const char*>(buffer.Data()), size_t(buffer.Size()), isBlank));
  if (isBlank) {
    error = TString::Format(u"XML document is empty!");
    return false;
  }
  if (!document.Get()) {
    error = TString::Format(u"Not a valid XML document!");
    return false;
  }
  xmlNodePtr root = xmlDocGetRootElement(document.Get());
  if (!root) {
    rootName.Clear();
    version = 0;
    return false;
  }
  rootName = RootElementNameOf(root);
  version = DocumentVersionOf(root);
  return true;
}

}  // namespace velmora
