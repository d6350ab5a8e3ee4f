#include "document/xml/XmlLayer.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cctype>
#include <cstring>
#include <string>

#include "foundation/text/ValueText.h"

namespace velmora {

namespace {

TString gCommentName;
TString gCDataName;
TString gSpaceText;
TString gEscapedSpaceText;

// Documents may be read and written by several threads at once (one per
// plug-in instance), so the running operation's state is per thread.
thread_local std::string tErrorText;
thread_local int tOperationCount = 0;

// Collects the parser's messages of one parse; the last one stays.
void CollectStructuredError(void* /*userData*/, xmlErrorPtr error) {
  if (!error || !error->message) {
    return;
  }
  tErrorText.assign(error->message);
  while (!tErrorText.empty() && (tErrorText.back() == '\n' || tErrorText.back() == '\r')) {
    tErrorText.pop_back();
  }
}

// Never resolve anything outside the document itself.
xmlParserInputPtr ResolveNoEntity(void*, const xmlChar*, const xmlChar*) { return nullptr; }
void LoadNoExternalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

// Only network access is switched off explicitly; external entities and
// DTDs stay unloaded because entity substitution and DTD loading are not
// asked for, and the resolver above refuses them anyway. A hosted
// plug-in's state of 7.5 MB is a text of more than the 10 MB libxml2 takes
// by default: what the program writes it must read back.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_HUGE;

bool IsCBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

void InitXmlLayer() {
  // Checks that the headers match the library the process loaded; nothing
  // process-wide is changed.
  LIBXML_TEST_VERSION
  gCommentName = TString(u"<Comment>");
  gCDataName = TString(u"<CData>");
}

void FinalizeXmlLayer() {
  gCommentName.Clear();
  gCDataName.Clear();
}

const TString& XmlCommentName() { return gCommentName; }
const TString& XmlCDataName() { return gCDataName; }

void InitSpaceEscapeTexts() {
  gSpaceText = TString(u" ");
  gEscapedSpaceText = TString(u"\\ ");
}

void FinalizeSpaceEscapeTexts() {
  gSpaceText.Clear();
  gEscapedSpaceText.Clear();
}

const TString& XmlSpaceText() { return gSpaceText; }
const TString& XmlEscapedSpaceText() { return gEscapedSpaceText; }

void BeginXmlOperation() { ++tOperationCount; }

void EndXmlOperation() {
  if (--tOperationCount <= 0) {
    tOperationCount = 0;
    xmlResetLastError();
  }
}

void ClearLibXmlError() { tErrorText.clear(); }
const char* LastLibXmlError() { return tErrorText.c_str(); }

namespace {

bool IsXmlChar(uint32_t c) {
  return c == 9 || c == 10 || c == 13 || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
}

}  // namespace

TString EscapeNonXmlCharacters(const TString& text) {
  const int length = text.Length();
  int i = 0;
  while (i < length && IsXmlChar(text.CharAt(i))) {
    ++i;
  }
  if (i == length) {
    return text;
  }
  TString result = text.SubString(0, i);
  for (; i < length; ++i) {
    const char16_t c = text.CharAt(i);
    if (IsXmlChar(c)) {
      result.AppendChar(c);
    } else {
      result += u"&#";
      result += IntToString(int(c));
      result.AppendChar(u';');
    }
  }
  return result;
}

TString UnescapeNonXmlCharacters(const TString& text) {
  TString result(text);
  int start = 0;
  for (;;) {
    const int amp = result.FindChar(u'&', start);
    if (amp == -1) {
      break;
    }
    const int semicolon = result.FindChar(u';', amp + 1);
    if (semicolon == -1) {
      break;
    }
    // A reference never holds another "&": a stray one before it must not
    // hide the references behind it.
    const int nextAmp = result.FindChar(u'&', amp + 1);
    if (nextAmp != -1 && nextAmp < semicolon) {
      start = nextAmp;
      continue;
    }
    int value = 0;
    if (result.CharAt(amp + 1) == u'#' &&
        StringToInt(value, result.SubString(amp + 2, semicolon)) &&
        value > 0 && value <= 0xFFFF && !IsXmlChar(uint32_t(value))) {
      result.RemoveRange(amp, semicolon + 1);
      result.InsertChar(amp, char16_t(value));
      start = amp + 1;
    } else {
      start = semicolon;
    }
  }
  return result;
}

TString XmlSafeElementName(const TString& text) {
  TString name(text);
  name.ReplaceChar(u' ', u'_');
  for (const char16_t* removed : {u".", u"/", u":", u"[", u"]"}) {
    name.ReplaceAll(removed, TString());
  }
  if (!name.IsEmpty() && name.CharAt(0) >= u'0' && name.CharAt(0) <= u'9') {
    name.PrependUnderscore();
  }
  return name;
}

xmlDocPtr ParseXmlMemory(const char* data, size_t size) {
  if (size > size_t(INT32_MAX)) {
    tErrorText = "Document too large";
    return nullptr;
  }
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (!context) {
    return nullptr;
  }
  context->sax->serror = CollectStructuredError;
  context->sax->resolveEntity = ResolveNoEntity;
  context->sax->externalSubset = LoadNoExternalSubset;
  xmlDocPtr document = xmlCtxtReadMemory(context, data, int(size), nullptr, nullptr, kParseOptions);
  if (document && !context->wellFormed) {
    xmlFreeDoc(document);
    document = nullptr;
  }
  xmlFreeParserCtxt(context);
  return document;
}

xmlDocPtr ParseXmlMemorySkippingBlanks(const char* data, size_t size, bool& isBlank) {
  size_t skipped = 0;
  while (skipped < size && IsCBlank(data[skipped])) {
    ++skipped;
  }
  isBlank = (skipped == size);
  return isBlank ? nullptr : ParseXmlMemory(data + skipped, size - skipped);
}

TString XmlText(const xmlChar* text) {
  TString result;
  if (text) {
    result.FromMultiByte(reinterpret_cast<const char*>(text), kStringEncodingUtf8);
  }
  return result;
}

xmlChar* NewXmlText(const TString& text) {
  return xmlStrdup(reinterpret_cast<const xmlChar*>(text.CString(kStringEncodingUtf8)));
}

bool XmlAttribute(xmlNodePtr element, const char* name, TString& value) {
  xmlChar* pText = xmlGetProp(element, reinterpret_cast<const xmlChar*>(name));
  if (!pText) {
    return false;
  }
  value = XmlText(pText);
  xmlFree(pText);
  return true;
}

bool XmlAttribute(xmlNodePtr element, const TString& name, TString& value) {
  xmlChar* pName = NewXmlText(name);
  const bool found = XmlAttribute(element, reinterpret_cast<const char*>(pName), value);
  xmlFree(pName);
  return found;
}

int XmlElementChildCount(xmlNodePtr element) {
  int count = 0;
  for (xmlNodePtr child = element->children; child; child = child->next) {
    count += child->type == XML_ELEMENT_NODE ? 1 : 0;
  }
  return count;
}

}  // namespace velmora
