#pragma once

#include <string>

#include "document/upgrades/DocumentTranslator.h"

namespace velmora {

namespace VelmoraTest {

// The XML indented the way documents are written, blank text dropped, so
// that fixtures can be compared whatever their layout.
std::string NormalizedXml(const std::string& xml);

// Runs the processors as one upgrade step on the parsed text and returns the
// result (normalised). Exceptions of the step pass through.
std::string ApplyProcessors(const std::string& xml,
                            std::initializer_list<TXmlProcessor*> processors);

// The XML phase of reading a whole document that expects the root element:
// version check and the registered steps. Returns the upgraded XML
// (normalised); exceptions pass through.
std::string UpgradeDocumentXml(const std::string& xml, const char16_t* expectedRoot);

}  // namespace VelmoraTest

}  // namespace velmora
