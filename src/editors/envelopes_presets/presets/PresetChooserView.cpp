/*
 * Shows a document's selected preset in a pop-up with step buttons and turns clicks into calls on
 * that document. Presets are known by one running index: NumberedPresets hands the numbers out,
 * GroupPresetsByFolder sorts the records into folders, and MenuEntries builds nested menus whose
 * entries give the index back to OnPresetEntry. Loads pass through BeginLoad and then open a
 * TActionScope, so the shown selection survives when the document is replaced on the way. Menu and
 * pop-up callbacks hold the view weakly, while the actions hold it strongly as they run.
 */
#include "editors/envelopes_presets/presets/PresetChooserView.h"

#include <algorithm>

#include "editors/envelopes_presets/presets/PresetChooserDialog.h"
#include "foundation/product/ProductMacros.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/Dialog.h"
#include "gui/views/MessageDialog.h"
#include "gui/views/PopUpMenu.h"
#include "model/devices/presets/PresetLibraries.h"

namespace velmora {

namespace {

// Where the shown text starts, and what the drop-down arrow takes.
constexpr int32_t kTextInset = 28;
constexpr int32_t kArrowWidth = 18;

using TPresetEntryHandler = std::function<void(int32_t index)>;

// Appends the sub-menus first, then the folder's own presets. Each recursion gets just its group's
// records, so every level takes off one more path component.
void AddPresetMenuEntries(const TDirectory& folder, const TPresetInfoAndIndexList& records,
                          const TStringList& wildcards, int32_t selected,
                          const TPresetEntryHandler& handler, TMenuEntry::TEntries& entries) {
  const TPresetFolderContent content = GroupPresetsByFolder(folder, records);
  for (const auto& [name, group] : content.mSubFolders) {
    TMenuEntry::TEntries children;
    TDirectory subFolder = folder;
    AddPresetMenuEntries(subFolder.Descend(name), group, wildcards, selected, handler, children);
    const TPtr<TMenuEntry> subMenu = TMenuEntry::ConstructSubMenu(children);
    subMenu->SetCaption(name);
    // A sub-menu is checked when the selected preset lies anywhere below it, so the marks lead
    // down to it: for a preset in Bass/Deep, both Bass and Deep are checked.
    subMenu->SetChecked(std::any_of(group.begin(), group.end(),
                                    [&](const TPresetInfoAndIndex& r) { return r.mIndex == selected; }));
    entries.Append(subMenu);
  }
  for (const TPresetInfoAndIndex& record : content.mPresets) {
    const int32_t index = record.mIndex;
    // Handler and index are captured by value, because the entry can run after this call has
    // returned and its parameters are gone.
    const TPtr<TMenuEntry> entry(new TMenuEntry([handler, index] { handler(index); }));
    entry->SetCaption(ExtractFileNameWithoutKnownExtension(record.mPath, wildcards));
    entry->SetPayload(uint64_t(index));
    entry->SetChecked(index == selected);
    entries.Append(entry);
  }
}

// The block's first entry carries the separator with the caption.
void AppendBlock(TMenuEntry::TEntries& entries, const TMenuEntry::TEntries& block,
                 const TString& caption) {
  if (block.IsEmpty()) return;
  block[0]->SetSecondaryText(true, caption);
  for (const TPtr<TMenuEntry>& entry : block) entries.Append(entry);
}

}  // namespace

// Gives each preset its place in the listing plus firstIndex: three presets from firstIndex 4 get
// 4, 5 and 6. Number the full listing before filtering it, or the indices no longer match the
// document's.
TPresetInfoAndIndexList NumberedPresets(const TList<TPresetDocumentNode::TPresetInfo>& presets,
                                        int32_t firstIndex) {
  TPresetInfoAndIndexList records;
  for (int i = 0; i < presets.Count(); ++i) {
    const TPresetDocumentNode::TPresetInfo& info = presets[i];
    records.Append({info.mLibrary, info.mPath, info.mName, firstIndex + i});
  }
  return records;
}

// Cuts the folder's path off each record and looks for the next slash. With the folder at Lib/,
// Lib/Bass/Deep/a leaves Bass/Deep/a, whose slash at 4 puts it in group Bass; Lib/b leaves no
// slash and is the folder's own preset. Records outside the folder are skipped.
TPresetFolderContent GroupPresetsByFolder(const TDirectory& folder,
                                          const TPresetInfoAndIndexList& records) {
  TPresetFolderContent content;
  const TString& folderPath = folder.Path();
  for (const TPresetInfoAndIndex& record : records) {
    // A record without a path has to be handled before the prefix test, which would drop it. It is
    // kept just for the default library.
    if (record.mPath.IsEmpty()) {
      if (record.mLibrary == DefaultLibraryName()) content.mPresets.Append(record);
      continue;
    }
    if (folderPath.IsEmpty() || !record.mPath.StartsWith(folderPath)) continue;
    const TString relative = record.mPath.SubString(folderPath.Length());
    const int separator = relative.Find(TString(u"/"));
    if (separator < 0) {
      content.mPresets.Append(record);
    } else {
      MenuPathGroup(content.mSubFolders, relative.SubString(0, separator)).Append(record);
    }
  }
  std::stable_sort(content.mSubFolders.begin(), content.mSubFolders.end(),
                   [](const auto& a, const auto& b) { return a.first.CompareNatural(b.first) < 0; });
  return content;
}

// ---- the action scope

TPresetChooserView::TActionScope::TActionScope(TPresetChooserView* chooser)
    : mChooser(chooser), mpNode(chooser ? chooser->mpPresetNode : TPtr<TPresetDocumentNode>()) {}

// Runs once the action's call on the document is over. mpNode has kept the starting document
// alive, so its selection can still be read after the chooser let go of it. Nothing is carried
// over when the chooser is gone, has no document or still shows the same one.
TPresetChooserView::TActionScope::~TActionScope() {
  TPresetChooserView* chooser = mChooser.Get();
  if (!chooser || !mpNode) return;
  TPresetDocumentNode* shown = chooser->mpPresetNode.Get();
  if (!shown || shown == mpNode.Get()) return;
  shown->SetSelectedPreset(mpNode->SelectedPresetName(), mpNode->SelectedPresetLibrary());
  if (!mpNode->SelectedPresetIsModified()) shown->MarkUnmodified();
}

// ---- the chooser

TPresetChooserView::TPresetChooserView(TPresetDocumentNode* node, int32_t style)
    : mBeforeLoadHandler([] {}), mpPresetNode(node) {
  // Made before the pop-up, whose constructor takes it. DisplayText returns an empty text for as
  // long as mpPopUp is still null.
  mpDisplayText = new TConstLinkedViewValue<TString>(
      this, TLinkedGetter<TString>(this, &TPresetChooserView::DisplayText));
  // The pop-up's callbacks hold the view weakly; a strong pointer would make the view and its
  // child keep each other alive.
  const TWeakPtr<TPresetChooserView> self(this);
  mpPopUp = new TPopUpMenuDummy(
      mpDisplayText,
      [self] {
        if (TPresetChooserView* chooser = self.Get()) chooser->OpenChooser();
      },
      style);
  mpPopUp->SetStepHandlers(
      [self] {
        if (TPresetChooserView* chooser = self.Get()) chooser->OnNextPreset();
      },
      [self] {
        if (TPresetChooserView* chooser = self.Get()) chooser->OnPreviousPreset();
      });
  mpPopUp->ToggleStepButtons();
  mpPopUp->SetSize(160, 18);
  AddChild(mpPopUp);
  SetSize(mpPopUp->Width(), mpPopUp->Height());
  AddObservers();
  UpdateStepButtons();
  mpDisplayText->OnSourceChanged();
}

// The document can outlive the view, and would otherwise go on notifying a destroyed observer.
TPresetChooserView::~TPresetChooserView() { RemoveObservers(); }

void TPresetChooserView::AddObservers() {
  if (!mpPresetNode) return;
  mpPresetNode->PresetListChangedBang().AddObserver(
      this, &TPresetChooserView::OnPresetListChangedBang, kDeliverDirect);
  mpPresetNode->PresetChangedBang().AddObserver(
      this, &TPresetChooserView::OnSelectedPresetChanged, kDeliverDirect);
}

void TPresetChooserView::RemoveObservers() {
  if (!mpPresetNode) return;
  mpPresetNode->PresetListChangedBang().RemoveObserver(
      this, &TPresetChooserView::OnPresetListChangedBang);
  mpPresetNode->PresetChangedBang().RemoveObserver(this,
                                                   &TPresetChooserView::OnSelectedPresetChanged);
}

// The observers come off while mpPresetNode still points to the old document, and go on once it
// points to the new one. Null is accepted: it disables the step buttons and empties the text.
// Setting the same document again does nothing.
void TPresetChooserView::SetPresetNode(TPresetDocumentNode* node) {
  if (node == mpPresetNode.Get()) return;
  RemoveObservers();
  mpPresetNode = node;
  AddObservers();
  UpdateStepButtons();
  mpDisplayText->OnSourceChanged();
  Invalidate();
}

void TPresetChooserView::InvokeAction() { mpPopUp->Click(); }
bool TPresetChooserView::IsArrowVisible() const { return mpPopUp->IsArrowVisible(); }
void TPresetChooserView::HideArrow() { mpPopUp->HideArrow(); }

// Reuses the last text while name, modified mark, width and mode are unchanged, otherwise fits the
// trimmed name anew. A pop-up 160 wide leaves 160 - 28 - 18 = 114 for the text with the arrow, 132
// without.
TString TPresetChooserView::DisplayText() const {
  if (!mpPresetNode || !mpPopUp) return TString();
  const TString& name = mpPresetNode->mSelectedPresetName.Value();
  const bool modified = mpPresetNode->SelectedPresetIsModified();
  int width = mpPopUp->Width() - kTextInset - (mpPopUp->IsArrowVisible() ? kArrowWidth : 0);
  // Polled at every paint: fitted again only when something it shows changed.
  if (mShown.mValid && mShown.mName == name && mShown.mModified == modified &&
      mShown.mWidth == width && mShown.mMode == mpPopUp->Mode()) {
    return mShown.mText;
  }
  // Stored as valid with an empty text, so the early return below leaves a usable cached result
  // too.
  mShown = TShownText{name, modified, width, mpPopUp->Mode(), TString(), true};
  TString trimmed = name;
  trimmed.Trim();
  // This empty text for an unmodified default preset is what lets DrawOverlay write the preset
  // type's name instead.
  if (trimmed == DefaultPresetName() && !modified && mpPopUp->Mode() == 0) return TString();
  if (!modified) {
    mShown.mText = FitTextToWidth(trimmed, width, TFontRole::kStandard);
    return mShown.mText;
  }
  const TString star(u"*");
  // The star's width comes off before the fitting, so a shortened name still leaves room for it.
  width -= TextWidthInRole(star, TFontRole::kStandard);
  mShown.mText = FitTextToWidth(trimmed, width, TFontRole::kStandard) + star;
  return mShown.mText;
}

void TPresetChooserView::UpdateStepButtons() {
  mpPopUp->SetStepButtonsEnabled(mpPresetNode && mpPresetNode->SelectedPresetIndex() != -1);
}

void TPresetChooserView::OnPresetListChangedBang(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) mPresetListChanged.NotifyAfterChange();
}

void TPresetChooserView::OnSelectedPresetChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) UpdateStepButtons();
}

// ---- the menu

TMenuEntry::TEntries TPresetChooserView::MenuEntries() {
  TMenuEntry::TEntries entries;
  if (!mpPresetNode || (!mLoadEnabled && !mStoreEnabled)) return entries;
  TPresetDocumentNode& node = *mpPresetNode;
  const TWeakPtr<TPresetChooserView> self(this);
  // The entry is returned so that a caller can put a separator on it. A %s in the caption takes
  // the preset type's name.
  const auto action = [&](const char16_t* caption, void (TPresetChooserView::*method)(),
                          bool enabled) {
    const TPtr<TMenuEntry> entry(new TMenuEntry([self, method] {
      if (TPresetChooserView* chooser = self.Get()) (chooser->*method)();
    }));
    entry->SetCaption(ExpandProductMacros(TString::Format(TString(caption), node.PresetTypeName())));
    entry->SetEnabled(enabled);
    entries.Append(entry);
    return entry;
  };
  if (mLoadEnabled) {
    const int32_t selected = node.SelectedPresetIndex();
    const TPresetEntryHandler handler = [self](int32_t index) {
      if (TPresetChooserView* chooser = self.Get()) chooser->OnPresetEntry(index);
    };
    const TPtr<TMenuEntry> init(new TMenuEntry([handler] { handler(0); }));
    init->SetCaption(DefaultPresetName());
    init->SetPayload(0);
    init->SetChecked(selected == 0);
    entries.Append(init);

    const TList<TPresetDocumentNode::TPresetInfo>& factory = node.FactoryPresets();
    TPresetInfoAndIndexList factoryRecords = NumberedPresets(factory, 0);
    // Init goes only after the numbering, so the rest keep 1, 2 and so on. It has its own entry
    // above and, having no path, would otherwise turn up in every library's block.
    if (!factoryRecords.IsEmpty()) factoryRecords.RemoveAt(0);
    const TStringList wildcards = node.PresetFileWildcards();
    for (const TPresetLibrary& library : node.PresetLibraries()) {
      TMenuEntry::TEntries block;
      AddPresetMenuEntries(library.mFirst, factoryRecords, wildcards, selected, handler, block);
      AppendBlock(entries, block, library.mSecond);
    }
    TMenuEntry::TEntries userBlock;
    // The user presets continue the numbering: with 4 factory presets, Init included, the first
    // one is 4. factoryRecords is one short by now, so its count would be wrong here.
    AddPresetMenuEntries(node.UserPresetFolder(), NumberedPresets(node.UserPresets(), factory.Count()),
                         wildcards, selected, handler, userBlock);
    AppendBlock(entries, userBlock, UserLibraryName());
  }
  if (mStoreEnabled) {
    const bool user = node.IsUserPresetSelected();
    action(u"Save Preset", &TPresetChooserView::OnSavePreset, user)
        ->SetSecondaryText(mLoadEnabled, TString());
    action(u"Save Preset As...", &TPresetChooserView::OnSavePresetAs, true);
    action(u"Delete Preset", &TPresetChooserView::OnDeletePreset, user);
    action(u"Rename Preset...", &TPresetChooserView::OnRenamePreset, user);
  }
  if (mLoadEnabled) {
    action(u"Import %s...", &TPresetChooserView::OnImportPreset, true)
        ->SetSecondaryText(true, TString());
  }
  if (mStoreEnabled) action(u"Export %s...", &TPresetChooserView::OnExportPreset, true);
  return entries;
}

void TPresetChooserView::OpenChooser() {
  if (!mpPresetNode || (!mLoadEnabled && !mStoreEnabled)) return;
  const TPtr<TPresetChooserView> keep(this);
  if (mpPresetNode->UsesPresetDialog()) {
    TPresetChooserDialog* open = TPresetChooserDialog::Instance();
    if (open && open->HasHandle()) open->RequestClose();
    const TPtr<TPresetChooserDialog> dialog(new TPresetChooserDialog(this));
    return;
  }
  const TRect rect = AbsoluteRect();
  // The menu opens at the view's left edge, 3 above its bottom: a view at y 100 with height 18
  // puts it at 115.
  const TPtr<TContextMenu> menu(new TContextMenu(
      this, mpPresetNode->PresetTypeName() + TString(u" Presets"), MenuEntries(),
      TPoint{rect.mX, rect.mY + rect.mHeight - 3}, false));
}

// ---- the actions

bool TPresetChooserView::BeginLoad() {
  if (!mLoadEnabled || !mpPresetNode) return false;
  // The handler may exchange or clear the document, so it is tested again afterwards. Callers make
  // their TActionScope only after this call for the same reason: an exchange by the handler then
  // belongs to the starting state and isn't taken for one caused by the load.
  mBeforeLoadHandler();
  return mpPresetNode != nullptr;
}

void TPresetChooserView::OnPreviousPreset() {
  // Declared before the scope and so destroyed after it: the scope's end still finds the view,
  // even if the load made its owner drop it.
  const TPtr<TPresetChooserView> keep(this);
  if (!BeginLoad()) return;
  TActionScope scope(this);
  mpPresetNode->ApplyPreviousPreset();
}

void TPresetChooserView::OnNextPreset() {
  const TPtr<TPresetChooserView> keep(this);
  if (!BeginLoad()) return;
  TActionScope scope(this);
  mpPresetNode->ApplyNextPreset();
}

void TPresetChooserView::OnPresetEntry(int32_t index) {
  const TPtr<TPresetChooserView> keep(this);
  if (!BeginLoad()) return;
  TActionScope scope(this);
  mpPresetNode->ApplyPreset(index);
}

void TPresetChooserView::OnImportPreset() {
  const TPtr<TPresetChooserView> keep(this);
  if (!BeginLoad()) return;
  TActionScope scope(this);
  mpPresetNode->ImportPreset();
}

TString TPresetChooserView::AskName(const TString& title, const TString& initial) const {
  return ShowGetStringDialog(DialogParentOfView(this), ExpandProductMacros(title), initial, false);
}

void TPresetChooserView::OnSavePreset() {
  if (!mStoreEnabled || !mpPresetNode) return;
  const TPtr<TPresetChooserView> keep(this);
  const TString path = mpPresetNode->SelectedPresetPath();
  // Only the existing file of a user preset is written over; in any other case a name is asked
  // for. OnSavePresetAs makes its own scope, so none is open yet.
  if (!mpPresetNode->IsUserPresetSelected() || path.IsEmpty() || !FileExists(path)) {
    OnSavePresetAs();
    return;
  }
  TActionScope scope(this);
  mpPresetNode->SavePresetToFile(path);
}

void TPresetChooserView::OnSavePresetAs() {
  if (!mStoreEnabled || !mpPresetNode) return;
  const TPtr<TPresetChooserView> keep(this);
  TActionScope scope(this);
  // Proposes the file name, or the preset's name when there is no path. Init is replaced by
  // Untitled.
  TString proposal = ExtractFileNameWithoutExtension(mpPresetNode->SelectedPresetPath());
  if (proposal.IsEmpty()) proposal = mpPresetNode->SelectedPresetName();
  if (proposal == DefaultPresetName()) proposal = TString(u"Untitled");
  const TString name = AskName(TString(u"Save preset as"), proposal);
  if (!name.IsEmpty() && mpPresetNode) mpPresetNode->SaveUserPreset(name);
}

void TPresetChooserView::OnDeletePreset() {
  if (!mStoreEnabled || !mpPresetNode) return;
  const TPtr<TPresetChooserView> keep(this);
  TActionScope scope(this);
  mpPresetNode->DeletePreset(mpPresetNode->SelectedPresetIndex());
}

void TPresetChooserView::OnRenamePreset() {
  if (!mStoreEnabled || !mpPresetNode) return;
  const TPtr<TPresetChooserView> keep(this);
  TActionScope scope(this);
  TString current = ExtractFileNameWithoutKnownExtension(mpPresetNode->SelectedPresetPath(),
                                                         mpPresetNode->PresetFileWildcards());
  if (current.IsEmpty()) current = mpPresetNode->SelectedPresetName();
  const TString name = AskName(TString(u"New preset name"), current);
  if (name.IsEmpty() || name == current || !mpPresetNode) return;
  // The index is read after the prompt, not before it, so it fits the selection as it stands once
  // the name is known.
  mpPresetNode->RenamePreset(mpPresetNode->SelectedPresetIndex(), name);
}

void TPresetChooserView::OnExportPreset() {
  if (!mStoreEnabled || !mpPresetNode) return;
  const TPtr<TPresetChooserView> keep(this);
  TActionScope scope(this);
  // Mind the names: this calls the document's SavePresetAs, while OnSavePresetAs above calls
  // SaveUserPreset.
  mpPresetNode->SavePresetAs();
}

// ---- drawing

void TPresetChooserView::DrawOverlay(TSurface& surface) {
  TSkin* skin = TSkin::Instance();
  // Draws only while DisplayText is empty, so the label doesn't cover a preset's name.
  if (!skin || !mpPresetNode || !DisplayText().IsEmpty()) return;
  const TRect popUp = mpPopUp->AbsoluteRect();
  const TRect rect{popUp.mX + kTextInset, popUp.mY,
                   popUp.mWidth - (mpPopUp->IsArrowVisible() ? kArrowWidth : 0), popUp.mHeight};
  const TColor color = DisabledMix(MainThemeColor(TSkinColors::kValueBoxFont),
                                   MainThemeColor(TSkinColors::kValueBoxBack));
  skin->DrawText(surface, rect, mpPresetNode->PresetTypeName() + TString(u" Presets"), 0, color,
                 TFontRole::kStandard);
}

void TPresetChooserView::OnResized() {
  TView::OnResized();
  if (mpPopUp) mpPopUp->SetSize(Width(), Height());
}

}  // namespace velmora
