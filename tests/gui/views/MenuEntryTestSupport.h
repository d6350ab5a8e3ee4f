#pragma once

#include <string>
#include <vector>

#include "gui/views/MenuEntry.h"

namespace velmora {

namespace MenuEntryTest {

// A menu as text: "|" before an entry with a separator above, children in
// brackets, the marker (when given) as "~".
inline std::string MenuText(const TMenuEntry::TEntries& entries,
                            const TString& marker = TString()) {
  std::string text;
  for (const TPtr<TMenuEntry>& entry : entries) {
    if (!text.empty()) text += " ";
    if (entry->mSeparatorAbove) text += "|";
    TString caption = entry->mCaption;
    if (!marker.IsEmpty()) caption.ReplaceAll(marker, TString(u"~"));
    text += caption.CString(kStringEncodingUtf8);
    if (entry->HasChildren()) text += "[" + MenuText(entry->Children(), marker) + "]";
  }
  return text;
}

// Plain entries with these captions and no handler.
inline TMenuEntry::TEntries Entries(const std::vector<const char16_t*>& captions) {
  TMenuEntry::TEntries entries;
  for (const char16_t* caption : captions) {
    TPtr<TMenuEntry> entry(new TMenuEntry(nullptr));
    entry->mCaption = TString(caption);
    entries.Append(entry);
  }
  return entries;
}

}  // namespace MenuEntryTest

}  // namespace velmora
