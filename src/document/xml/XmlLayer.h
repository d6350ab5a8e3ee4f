#pragma once

#include <libxml/tree.h>

#include "foundation/text/String.h"

namespace velmora {

// The document core's use of libxml2. libxml2 is shared with the host
// process, so nothing here touches its process-wide state (allocator,
// error handler, I/O callbacks, parser defaults, clean-up): every parse
// gets its own context, options and error collection.

void InitXmlLayer();
void FinalizeXmlLayer();

// Names of the two pseudo elements of a binding tree; neither can be a real
// XML element name.
const TString& XmlCommentName();  // "<Comment>"
const TString& XmlCDataName();    // "<CData>"

// The plain and the escaped form of a space in lists of space-separated
// values: " " and "\ ".
void InitSpaceEscapeTexts();
void FinalizeSpaceEscapeTexts();
const TString& XmlSpaceText();
const TString& XmlEscapedSpaceText();

// Bracket every document read and write; nested brackets are counted and the
// outermost end resets libxml2's last-error record of this thread.
void BeginXmlOperation();
void EndXmlOperation();

// The last libxml2 message of the running operation (UTF-8, possibly empty).
void ClearLibXmlError();
const char* LastLibXmlError();

// Characters XML cannot hold become "&#n;" references and back.
TString EscapeNonXmlCharacters(const TString& text);
TString UnescapeNonXmlCharacters(const TString& text);
// A "name" attribute turned into an element name: "2nd Osc.Level" ->
// "_2nd_OscLevel".
TString XmlSafeElementName(const TString& text);

// Parses a complete document from memory: no network, no DTD loading, no
// entity substitution, blank text nodes dropped. Null on failure, with the
// parser's message in LastLibXmlError.
xmlDocPtr ParseXmlMemory(const char* data, size_t size);
// Parses the bytes after leading white space; sets `isBlank` (and returns
// null) when nothing else is there.
xmlDocPtr ParseXmlMemorySkippingBlanks(const char* data, size_t size, bool& isBlank);

// Indented UTF-8 serialisation with the XML declaration. Returns the byte
// count (0 or less on failure) and hands the bytes to `sink`.
template <typename TSink>
int DumpXmlDocument(xmlDocPtr document, TSink&& sink) {
  xmlChar* pBytes = nullptr;
  int size = 0;
  xmlDocDumpFormatMemoryEnc(document, &pBytes, &size, "UTF-8", 1);
  if (pBytes && size > 0) {
    sink(reinterpret_cast<const char*>(pBytes), size);
  }
  if (pBytes) {
    xmlFree(pBytes);
  }
  return pBytes ? size : 0;
}

// UTF-8 conversions at the libxml2 boundary.
TString XmlText(const xmlChar* text);
// A libxml2-allocated UTF-8 copy (free with xmlFree).
xmlChar* NewXmlText(const TString& text);
// An ASCII name or literal as libxml2 takes it.
inline const xmlChar* XmlName(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// The element's attribute as a string; false when it is absent.
bool XmlAttribute(xmlNodePtr element, const char* name, TString& value);
bool XmlAttribute(xmlNodePtr element, const TString& name, TString& value);

// The number of element children (text and comments not counted).
int XmlElementChildCount(xmlNodePtr element);

}  // namespace velmora
