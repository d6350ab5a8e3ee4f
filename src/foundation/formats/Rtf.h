#pragma once

#include <cstdint>
#include <memory>

#include "foundation/memory/List.h"
#include "foundation/text/String.h"

namespace velmora {

class TRtfParser;

// The file can be read and starts with "{\rtf".
bool IsRtfFile(const TString& path);

// Extracts the plain text of a Rich Text Format file as lines. Formatting
// is followed only as far as it decides the characters: groups, destinations
// without body text, the font table's character sets (the code page of
// 8-bit characters given in hexadecimal), Unicode characters and breaks.
class TRtfReader {
 public:
  explicit TRtfReader(const TString& path);
  ~TRtfReader();

  TRtfReader(const TRtfReader&) = delete;
  TRtfReader& operator=(const TRtfReader&) = delete;

  // Replaces `lines` with the text lines of the file. Throws
  // TReadableException: "The given file is not an RTF file!", "Failed to
  // open the file for reading!" or "Failed to parse the RTF file!".
  void ReadPlainText(TStringList& lines);

 private:
  friend class TRtfParser;

  // One output unit of the parser; `codePage` names the 8-bit code page of
  // a character given in hexadecimal or binary, null for a UTF-16 unit. 10
  // breaks the line.
  void ReceiveChar(uint16_t unit, const char* codePage);
  // Appends the pending run to the last line.
  void FlushRun();

  std::unique_ptr<TRtfParser> mpParser;
  TString mPath;
  const char* mpCodePage = nullptr;
  TStringList mLines;
  TList<char16_t> mRun;
};

}  // namespace velmora
