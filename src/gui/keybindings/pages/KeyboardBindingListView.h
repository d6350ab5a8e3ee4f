#pragma once

#include <cstdint>

#include "foundation/memory/List.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/NodeListView.h"

namespace velmora {

class TKeyBinding;
class TKeyboardCategory;
class TControl;
class TKeyboardConfigsView;

// The main window's key bindings as a tree: the categories ("Global"
// first), their topics in the order of their first binding, then the
// bindings without a topic; bindings in natural order of their names, each
// with its key at the row's right end. All categories under a hidden root,
// or one category as the root. Rebuilt whenever the application rebuilds
// the bindings. GUI role.
class TKeyboardBindingListView : public TNodeListView {
 public:
  class TCategoryNode;

  // Every category under one root.
  class TRootNode : public TNodeListViewNode {
   public:
    explicit TRootNode(const TList<TPtr<TKeyboardCategory>>& categories);
    void BuildChildren() override;

   private:
    TList<TPtr<TKeyboardCategory>> mCategories;
  };

  class TCategoryNode : public TNodeListViewNode {
   public:
    explicit TCategoryNode(TKeyboardCategory& category);
    void BuildChildren() override;
    TKeyboardCategory& Category() const { return *mpCategory; }

   private:
    TPtr<TKeyboardCategory> mpCategory;
  };

  class TTopicNode : public TNodeListViewNode {
   public:
    // Fills itself at once.
    TTopicNode(TKeyboardCategory& category, const TString& topic);
    void BuildChildren() override;

   private:
    TPtr<TKeyboardCategory> mpCategory;
    TString mTopic;
  };

  class TBindingNode : public TNodeListViewNode {
   public:
    explicit TBindingNode(TKeyBinding& binding);
    TKeyBinding& Binding() const { return *mpBinding; }

   private:
    TPtr<TKeyBinding> mpBinding;
  };

  // The hint ends this far inside the rows' right end.
  static constexpr int32_t kKeyHintInset = 4;

  // Empty until the owner, holding it, shows all or one category.
  explicit TKeyboardBindingListView(TKeyboardConfigsView* page);
  ~TKeyboardBindingListView() override;

  // The whole tree anew from the registry; the first row selected.
  void RebuildTree();
  void ShowAllCategories();
  // The index in the sorted category names.
  void ShowCategory(int32_t index);
  bool ShowsAllCategories() const { return mShowAll; }
  // Activating a binding row starts learning in it.
  void SetLearnField(const TPtr<TView>& field) { mpLearnField = field; }

  // Null unless a binding row is selected.
  TKeyBinding* SelectedBinding() const;
  // The category above the selected binding row; null unless one is.
  TKeyboardCategory* SelectedCategory() const;

  void OnSelectionChanged() override;
  void OnRowActivated(int32_t index, int32_t flags) override;
  void DrawRow(TSurface& surface, int32_t y, int32_t index, const TColor& textColor,
               const TColor& backColor) override;

 protected:
  // A binding's name stops short of its key.
  void DrawRowText(TSurface& surface, const TPoint& point, int32_t width, int32_t row,
                   const TColor& textColor, const TColor& backColor, TFontRole role) override;

 private:
  // The control that draws the key of a binding row; null for other rows
  // and for a binding without a key.
  TPtr<TControl> KeyHintOfRow(int32_t row) const;

  void OnKeyBindingsRebuilt(TObservable* sender, TNotificationKind kind);

  bool mShowAll = false;
  int32_t mCategoryIndex = 0;
  TPtr<TView> mpLearnField;
  TWeakPtr<TKeyboardConfigsView> mPage;
};

}  // namespace velmora
