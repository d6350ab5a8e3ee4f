/*
 * Supplies a minimal preset document for tests: one undoable integer that is saved to and loaded
 * from files through the base class. Folder, libraries and wildcards are fixed answers, while the
 * dialog flag and the file description are plain fields a test sets before the preset code asks
 * for them. A second type, a document root, owns one such preset as a child node.
 */
#pragma once

#include "document/nodes/DocumentRoot.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "model/devices/presets/PresetDocumentNode.h"
#include "model/devices/presets/PresetLibraries.h"

namespace velmora {

// A preset kind of the tests: one value, presets in "Test Kinds" below
// each library, saved as "*.xvmo" and loadable from "*.xml" too.
class TTestKind : public TPresetDocumentNode {
 public:
  TTestKind() {
    AddMember(&mLevel, u"Level", kMemberWritten | kMemberUndoable);
    UpdateElementName();
  }

  TString PresetTypeName() const override { return TString(u"Test Kind"); }
  TList<TPresetLibrary> PresetLibraries() const override { return PresetLibrariesFor(TString(u"Test Kinds")); }
  TDirectory UserPresetFolder() const override {
    TDirectory folder = UserPresetLibraryPath();
    return folder.Descend(TString(u"Test Kinds"));
  }
  TString PresetFileWildcard() const override { return TString(u"*.xvmo"); }
  TStringList PresetFileWildcards() const override {
    TStringList wildcards;
    wildcards.Append(TString(u"*.xvmo"));
    wildcards.Append(TString(u"*.xml"));
    return wildcards;
  }
  void ResetToInitPreset() override { mLevel = 0; }
  // A readable exception becomes an error message and the result false; exceptions of other types
  // pass through to the caller.
  bool LoadPresetFile(const TString& path) override {
    try {
      LoadFromFile(path);
    } catch (const TReadableException& exception) {
      ShowMessage(exception.Message(), kErrorMessage);
      return false;
    }
    return true;
  }
  bool SavePresetFile(const TString& path) override {
    try {
      SaveToFile(path);
    } catch (const TReadableException& exception) {
      ShowMessage(exception.Message(), kErrorMessage);
      return false;
    }
    return true;
  }

  bool UsesPresetDialog() const override { return mUsesDialog; }
  // The description of a file: the lines given for its name.
  TStringList PresetFileComments(const TString& path) const override {
    // Folder and extension are dropped before comparing, so with mDescribedName "Soft" both
    // "a/Soft.xvmo" and "b/Soft.xml" get mDescription. Other names get an empty list.
    return ExtractFileNameWithoutExtension(path) == mDescribedName ? mDescription : TStringList();
  }

  TObservableBaseType<int> mLevel;
  bool mUsesDialog = false;
  TString mDescribedName;
  TStringList mDescription;
};

class TTestKindDocument : public TDocumentRoot {
 public:
  TTestKindDocument() : mpKind(new TTestKind()) {
    // Written and undoable like mLevel, so the preset takes part in the root's saving and undo.
    AddChildNode(mpKind.Get(), u"Kind", kMemberWritten | kMemberUndoable);
    UpdateElementName();
  }
  TPtr<TTestKind> mpKind;
};

}  // namespace velmora
