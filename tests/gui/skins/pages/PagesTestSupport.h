/*
 * Gives page tests a window that counts as the application's main window, together with
 * preferences, fonts, scripted messages and theme files. PageFixture changes global state in its
 * constructor and undoes it in its destructor, so tests that use it must not run side by side in
 * one process. The static helpers write the theme files that a test needs.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/files/Directory.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/pages/ThemeBrowser.h"
#include "gui/support/ScriptedMessages.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/ControlTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace PagesTest {

// Counts the skin changes its window passes on.
class TSkinWatcher : public TView {
 public:
  void OnSkinChanged() override { ++mSkinChanges; }
  int mSkinChanges = 0;
};

// The controls' window with fonts, the base views' preferences, theme
// files named ".xvmc", an empty user themes folder and the messages.
class PageFixture : public ControlsTest::ControlsFixture {
 protected:
  PageFixture() {
    SetThemeFileWildcard(u"*.xvmc");
    TBaseViewsPrefs::Create(false);
    std::filesystem::remove_all(UserFolder());
    // The base has made the window by now. The hook's lambda captures nothing, so it reads the
    // window from a static member.
    sMainWindow = mpWindow.Get();
    mSavedHooks = WindowApplicationHooks();
    WindowApplicationHooks().mpMainWindow = [] { return sMainWindow; };
  }
  ~PageFixture() override {
    // The hooks go back before the pointer they read is cleared.
    WindowApplicationHooks() = mSavedHooks;
    sMainWindow = nullptr;
    std::filesystem::remove_all(UserFolder());
    TBaseViewsPrefs::Destroy();
    SetThemeFileWildcard(u"*.xml");
  }

  static std::string UserFolder() { return VelmoraTest::Utf8(UserThemesFolder().Path()); }
  static std::string ResourceFolder() { return VelmoraTest::Utf8(ResourceThemesFolder().Path()); }
  static void WriteFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary, so the file is closed when this statement ends and can be read at
    // once.
    std::ofstream(path) << text;
  }
  // The current theme with one main colour changed, saved there.
  static void WriteTheme(const std::string& path, const TColor& mainBack) {
    // Changes the live colours for the save and then puts the old value back, so a colour table
    // must exist.
    TSkinColors& colors = *TSkinColors::Instance();
    const TColor saved = colors.MainColor(TSkinColors::kMainBack).Value();
    colors.MainColor(TSkinColors::kMainBack).SetValue(mainBack);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    colors.SaveToFile(VelmoraTest::Text(path));
    colors.MainColor(TSkinColors::kMainBack).SetValue(saved);
  }
  static TColor MainBack() {
    return TSkinColors::Instance()->MainColor(TSkinColors::kMainBack).Value();
  }

  static inline TWindow* sMainWindow = nullptr;
  TWindowApplicationHooks mSavedHooks;
  ControlsTest::TScopedFonts mFonts;
  ViewTest::TScriptedMessages mMessages;
};

}  // namespace PagesTest

}  // namespace velmora
