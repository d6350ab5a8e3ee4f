// RTF files through the plain-text reader.

#include "FuzzSupport.h"
#include "foundation/formats/Rtf.h"
#include "foundation/text/Exceptions.h"

namespace velmora::VelmoraFuzz {

void PrepareTarget() {}

// The lines read are dropped: the target only asks that reading ends normally or with a
// TReadableException.
void TestOneInput(const uint8_t* data, size_t size) {
  TString path;
  if (!WriteInputFile(data, size, ".rtf", path)) return;
  TRtfReader reader(path);
  TStringList lines;
  try {
    reader.ReadPlainText(lines);
  } catch (const TReadableException&) {
    // Not RTF, or broken: refused.
  }
}

// The program writes no RTF: these are what word processors write, cut short.
void WriteSeedInputs(const std::string& folder) {
  const char* const seeds[][2] = {
      {"plain.rtf", "{\\rtf1\\ansi\\deff0 Hello\\par world\\line again\\tab x}"},
      {"fonts-hex.rtf",
       "{\\rtf1{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\fnil\\fcharset204 T;}{\\f2\\fcharset128 J;}}"
       "\\f0 caf\\'e9 {\\f1 \\'e9\\'E0}{\\f2 \\'82\\'a0}\\par}"},
      {"unicode.rtf", "{\\rtf1 \\u8364?\\u-4064 ?\\uc1\\u228\\'e4 \\rquote\\ldblquote q\\rdblquote\\{\\}\\\\}"},
      {"destinations.rtf",
       "{\\rtf1{\\info{\\title T}{\\author A}}{\\*\\generator W;}{\\colortbl;\\red255\\green0\\blue0;}"
       "{\\stylesheet{\\s0 Normal;}}{\\header H}{\\pict\\bin4 {}\\x}text\\par}"},
      {"properties.rtf",
       "{\\rtf1\\paperw12240\\paperh15840\\margl1800\\margr1800\\sbkpage\\pgnlcrm\\landscape"
       "\\qc\\li-720\\b\\i\\ul0 centred\\par}"},
  };
  for (const auto& seed : seeds) WriteSeed(folder, seed[0], seed[1]);
}

}  // namespace velmora::VelmoraFuzz
