/*
 * Builds menu entries from the names the scripting tools give their entries and weaves them into
 * the program's menus. MergeScriptingToolMenuEntries picks one tool's entries below a menu path as
 * records, BuildMenuFromEntries turns these into nested entries, and MenuEntriesFromPaths merges
 * the result into the menu before the next tool's turn. A later tool therefore sees what the
 * earlier ones added. The caption marker tells tool entries from the program's own during the
 * merge. The built entries hold their tool weakly and ask it anew whenever they are drawn or
 * invoked.
 */
#include "plugin_shell/framework/ToolMenuEntries.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "scripting/tools/ScriptingTool.h"

namespace velmora {

namespace {

// Lets a tool entry's caption be compared with the plain one of a program entry.
TString WithoutMarker(const TString& caption) {
  TString stripped = caption;
  return stripped.RemoveFirstNoCase(MenuCaptionMarker());
}

// A tool entry's name without its separator dash, blanks and line breaks.
TString NameKey(const TString& name) { return TScriptingTool::TMenuEntry::Normalize(name); }

void SetSeparator(TMenuEntry& entry, bool separator) {
  entry.SetSecondaryText(separator, TString());
}

// The words of a caption, the marker sign left out.
TStringList CaptionWords(const TString& caption) {
  // Empty words come from doubled blanks, and the sign would otherwise count as a word that all
  // tool entries share.
  TStringList words;
  const TString sign = MenuCaptionMarker().SubString(0, 1);
  for (const TString& word : caption.Split(u' ')) {
    if (!word.IsEmpty() && word != sign) {
      words.Append(word);
    }
  }
  return words;
}

}  // namespace

TString MenuCaptionMarker() { return TString(u"\u223F "); }

bool CompareToolMenuEntries(const TToolMenuRecord& a, const TToolMenuRecord& b) {
  // A tool that is gone gives a null pointer and so an empty key; two gone tools count as one and
  // compare by index.
  const TScriptingToolApplication::TMenuTool* toolA = a.mTool.Get();
  const TScriptingToolApplication::TMenuTool* toolB = b.mTool.Get();
  if (toolA == toolB) {
    return a.mIndex < b.mIndex;
  }
  const auto firstKey = [](const TScriptingToolApplication::TMenuTool* tool) {
    return tool && tool->MenuEntryCount() > 0 ? NameKey(tool->MenuEntryName(0)) : TString();
  };
  return firstKey(toolA).CompareNatural(firstKey(toolB)) < 0;
}

void BuildMenuFromEntries(const TList<TToolMenuRecord>& records, TMenuEntry::TEntries& entries) {
  // One path step is handled per call: "Render:Fast:Go" goes to group "Render" as "Fast:Go", and
  // the recursive call splits that again until "Go" is left as a leaf.
  TMenuPathGroups<TToolMenuRecord> groups;
  std::vector<TToolMenuRecord> leaves;
  for (const TToolMenuRecord& record : records) {
    TString head;
    TString rest;
    if (SplitMenuPath(record.mPath, u':', head, rest)) {
      MenuPathGroup(groups, head).Append(TToolMenuRecord{rest, record.mTool, record.mIndex});
    } else {
      leaves.push_back(record);
    }
  }
  std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
    return a.first.CompareNatural(b.first) < 0;
  });
  for (const auto& [name, children] : groups) {
    TMenuEntry::TEntries built;
    BuildMenuFromEntries(children, built);
    TPtr<TMenuEntry> subMenu = TMenuEntry::ConstructSubMenu(built);
    subMenu->mCaption = MenuCaptionMarker() + name;
    entries.Append(subMenu);
  }
  std::stable_sort(leaves.begin(), leaves.end(), &CompareToolMenuEntries);
  const TScriptingToolApplication::TMenuTool* previous = nullptr;
  bool first = true;
  for (const TToolMenuRecord& leaf : leaves) {
    using TMenuTool = TScriptingToolApplication::TMenuTool;
    TMenuTool* tool = leaf.mTool.Get();
    // The raw name is kept beside the key because normalizing drops the leading dash that asks for
    // a separator.
    const TString rawName = tool ? tool->MenuEntryName(leaf.mIndex) : TString();
    const TString key = NameKey(rawName);
    const TWeakPtr<TMenuTool> weakTool = leaf.mTool;
    const int32_t index = leaf.mIndex;
    // The callbacks capture a weak pointer and the index, so an entry that outlives its tool is
    // disabled and does nothing. The active state is asked again on invoking, as it may have
    // changed since the menu was shown.
    TPtr<TMenuEntry> entry(new TMenuEntry([weakTool, index] {
      TMenuTool* living = weakTool.Get();
      if (living && living->IsMenuEntryActive(index)) {
        living->InvokeMenuEntry(index);
      }
    }));
    entry->SetEnabledCallback([weakTool, index] {
      const TMenuTool* living = weakTool.Get();
      return living && living->IsMenuEntryActive(index);
    });
    entry->SetCheckedCallback([weakTool, index] {
      const TMenuTool* living = weakTool.Get();
      return living && living->IsMenuEntrySelected(index);
    });
    // The caption is the part after the last colon: "Main Menu:Tools:Foo" gives "Foo". A key
    // without a colon, or with one at its end, is shown whole, since nothing would be left after
    // the colon.
    const int lastColon = key.FindChar(u':', key.Length() - 1, true);
    const bool wholeKey = lastColon < 0 || lastColon == key.Length() - 1;
    entry->mCaption = MenuCaptionMarker() + (wholeKey ? key : key.SubString(lastColon + 1));
    const bool mainMenu = key.StartsWith(TString(u"Main Menu:"));
    // The first leaf starts a group only when sub-menus stand above it, later ones when the tool
    // changes.
    const bool newGroup = first ? !groups.empty() : tool != previous;
    if (rawName.StartsWithChar(u'-') || (mainMenu && newGroup)) {
      SetSeparator(*entry, true);
    }
    entries.Append(entry);
    previous = tool;
    first = false;
  }
}

void MenuEntriesFromPaths(TMenuEntry::TEntries& merged, const TMenuEntry::TEntries& existing,
                          const TMenuEntry::TEntries& toolEntries, bool placeByWords) {
  TMenuEntry::TEntries result = existing;
  bool first = true;
  int insertAt = result.Count();
  for (int pending = 0; pending < toolEntries.Count(); ++pending) {
    const TPtr<TMenuEntry>& entry = toolEntries[pending];
    const TString bare = WithoutMarker(entry->mCaption);
    // Looked up in the menu as it was, without regard to case or marker, so a sub-menu added by an
    // earlier tool is found too. The merged children are set on the existing entry itself, which
    // the result shares.
    TMenuEntry* same = nullptr;
    for (const TPtr<TMenuEntry>& old : existing) {
      if (WithoutMarker(old->mCaption).EqualsNoCase(bare)) {
        same = old.Get();
        break;
      }
    }
    if (same && same->HasChildren()) {
      TMenuEntry::TEntries children;
      MenuEntriesFromPaths(children, same->Children(), entry->Children(), placeByWords);
      same->SetChildren(children);
      continue;
    }
    // Here the full caption must equal the bare name, so a marked entry is no match: program
    // entries are replaced, while equally named entries of two tools both stay.
    int twin = -1;
    for (int i = 0; i < result.Count() && twin < 0; ++i) {
      if (result[i]->mCaption == bare) {
        twin = i;
      }
    }
    if (first) {
      first = false;
      SetSeparator(*entry, true);
      if (placeByWords) {
        const TStringList words = CaptionWords(entry->mCaption);
        int best = 0;
        for (int i = 0; i < result.Count(); ++i) {
          const TStringList other = CaptionWords(result[i]->mCaption);
          int score = 0;
          for (const TString& word : words) {
            score += other.Contains(word) ? 1 : 0;
          }
          // A tie goes to the later entry: for "Render Selection", both "Render Song" and "Cut
          // Selection" score 1, and the new entry lands after whichever stands lower. Without a
          // shared word the position stays at the end.
          if (score > 0 && score >= best) {
            best = score;
            insertAt = i + 1;
          }
        }
      }
    }
    if (twin >= 0) {
      SetSeparator(*entry, result[twin]->mSeparatorAbove);
      result[twin] = entry;
    } else {
      // Steps back over a closing block: with A, B, "Toggle X", "Show Y" the position goes from 4
      // to 2. Entries inserted here start with the marker, so the loop stops at them.
      if (insertAt == result.Count()) {
        while (insertAt > 0 && (result[insertAt - 1]->mCaption.StartsWith(TString(u"Toggle ")) ||
                                result[insertAt - 1]->mCaption.StartsWith(TString(u"Show ")))) {
          --insertAt;
        }
      }
      result.Insert(entry, insertAt);
      ++insertAt;
    }
    if (pending == toolEntries.Count() - 1 && insertAt < result.Count()) {
      SetSeparator(*result[insertAt], true);
    }
  }
  // A separator above the top entry would have nothing to separate.
  if (!result.IsEmpty() && result[0]->mSeparatorAbove) {
    SetSeparator(*result[0], false);
  }
  merged = result;
}

void MergeScriptingToolMenuEntries(const TString& menuPath, TMenuEntry::TEntries& entries) {
  const TScriptingToolApplication* application = TScriptingToolApplication::Instance();
  if (!application) {
    return;
  }
  // The colon ends the match at a whole path step, so "Main Menu:Tools" does not take in "Main
  // Menu:Toolset:Foo".
  const TString prefix = menuPath + TString(u":");
  // A copy: a tool's entry may change the tools.
  const std::vector<TPtr<TScriptingToolApplication::TMenuTool>> tools = application->MenuTools();
  for (const auto& tool : tools) {
    TList<TToolMenuRecord> records;
    for (int32_t index = 0; index < tool->MenuEntryCount(); ++index) {
      TString key = NameKey(tool->MenuEntryName(index));
      // The menu path must match exactly; its removal ignores case.
      if (key.StartsWith(prefix)) {
        records.Append(TToolMenuRecord{key.RemoveFirstNoCase(prefix), tool.Get(), index});
      }
    }
    if (!records.IsEmpty()) {
      TMenuEntry::TEntries built;
      BuildMenuFromEntries(records, built);
      TMenuEntry::TEntries merged;
      MenuEntriesFromPaths(merged, entries, built, menuPath != TString(u"Main Menu:Tools"));
      entries = merged;
    }
  }
}

}  // namespace velmora
