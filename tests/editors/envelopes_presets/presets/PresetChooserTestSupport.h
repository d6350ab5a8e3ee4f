#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "gui/platform/events/InputEvents.h"
#include "gui/platform/windows/WindowTestSupport.h"
#include "gui/support/ViewRig.h"
#include "gui/views/MenuEntry.h"
#include "gui/views/MessageDialog.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/devices/presets/PresetLibraries.h"
#include "model/devices/presets/TestPresetKind.h"
#include "support/TestText.h"

namespace velmora {

namespace PresetChooserTest {

// The preset folders of the tests below the device model's library tree:
// the bundled library (sub-folders two deep, names with numbers), a
// content library "Keys Library", an empty content library and the user's
// folder. Every file is written by the kind's own writer, its level its
// number in `Files`.
struct TPresetFixture {
  explicit TPresetFixture(const TDeviceModelScope& model)
      : mFactory(model.mFactoryFolder + "Test Kinds/"),
        mKeys(model.mInstalledFolder + "Keys/Test Kinds/"),
        mEmpty(model.mInstalledFolder + "Empty/Test Kinds/"),
        mUser(model.mUserFolder + "Test Kinds/") {
    sKeys = mKeys;
    sEmpty = mEmpty;
    SetContentLibraryFoldersProvider(&ContentFolders);
    std::filesystem::create_directories(mEmpty);
    int level = 1;
    for (const std::string& file : Files()) Write(file, level++);
  }
  ~TPresetFixture() { SetContentLibraryFoldersProvider(nullptr); }

  // Below the folders above, in this order.
  std::vector<std::string> Files() const {
    return {mFactory + "Lead.xvmo",          mFactory + "Bass/B.xvmo",
            mFactory + "Bass/Sub 1/A.xvmo",  mFactory + "Bass 2/X.xvmo",
            mFactory + "Pad 10/Wide.xvmo",   mFactory + "Pad 2/Soft.xvmo",
            mKeys + "Keys/E-Piano.xvmo",     mUser + "Mine.xvmo",
            mUser + "Drafts 1/Rough.xvmo"};
  }

  static void Write(const std::string& path, int level) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    TTestKindDocument document;
    document.mpKind->mLevel = level;
    document.mpKind->SaveToFile(VelmoraTest::Text(path));
  }

  static TList<TPresetLibrary> ContentFolders(const TString& subPath) {
    TList<TPresetLibrary> libraries;
    if (subPath == TString(u"Test Kinds")) {
      libraries.Append({TDirectory(VelmoraTest::Text(sKeys)), TString(u"Keys Library")});
      libraries.Append({TDirectory(VelmoraTest::Text(sEmpty)), TString(u"Empty Library")});
    }
    return libraries;
  }

  std::string mFactory;
  std::string mKeys;
  std::string mEmpty;
  std::string mUser;
  static inline std::string sKeys;
  static inline std::string sEmpty;
};

// A menu as lines: "--- title ---" for a separator (a bare "---" without
// title), the caption indented two blanks a level, "[x]" when checked,
// "(off)" when disabled, " >" for a sub-menu.
inline void MenuLines(const TMenuEntry::TEntries& entries, std::vector<std::string>& lines,
                      const std::string& indent = std::string()) {
  for (const TPtr<TMenuEntry>& entry : entries) {
    if (entry->mSeparatorAbove) {
      const std::string title = VelmoraTest::Utf8(entry->SeparatorTitle());
      lines.push_back(indent + (title.empty() ? "---" : "--- " + title + " ---"));
    }
    std::string line = indent + VelmoraTest::Utf8(entry->mCaption);
    if (entry->HasChildren()) line += " >";
    if (entry->IsChecked()) line += " [x]";
    if (!entry->IsEnabled()) line += " (off)";
    lines.push_back(line);
    if (entry->HasChildren()) MenuLines(entry->Children(), lines, indent + "  ");
  }
}

inline std::vector<std::string> MenuLines(const TMenuEntry::TEntries& entries) {
  std::vector<std::string> lines;
  MenuLines(entries, lines);
  return lines;
}

// The next string prompt: its title and starting text noted in `prompts`
// ("title: text"), then the answer typed with Return (null: Escape).
inline void AnswerNextPrompt(const char* answer, std::vector<std::string>& prompts) {
  WindowTest::RunNextModalLoop([answer, &prompts](TWindow& window) {
    auto& dialog = dynamic_cast<TGetStringDialog&>(window);
    prompts.push_back(VelmoraTest::Utf8(dialog.SubTitle()) + ": " +
                      VelmoraTest::Utf8(dialog.Value().Value()));
    if (answer) dialog.Value().SetValue(VelmoraTest::Text(answer));
    const TKeyboardKey key(answer ? kKeyCodeReturn : kKeyCodeEscape, kKeyModifierNone);
    ViewTest::TViewRig::Send(new TKeyboardEvent(key, 0, false, &window));
    ViewTest::TViewRig::Send(new TKeyboardEvent(key, 1, false, &window));
  });
}

}  // namespace PresetChooserTest

}  // namespace velmora
