#include <gtest/gtest.h>

#include <vector>

#include "foundation/application/ApplicationState.h"
#include "plugin_shell/framework/Application.h"

namespace velmora {

namespace {

class TSongApplication : public TApplication {
 public:
  std::vector<TDocumentRoot*> mChangedTo;

 protected:
  void OnSongChanged() override { mChangedTo.push_back(Document()); }
};

class TDocumentWindow : public TWindow {
 public:
  TDocumentWindow() : TWindow(nullptr, kMainWindowKind) {}
  void SetDocumentRoot(TDocumentRoot* document) override { mDocuments.push_back(document); }
  std::vector<TDocumentRoot*> mDocuments;
};

// The song becomes the document, the main window's views get it when there
// is one, and the slot hears of it last; lower layers (the file handler's
// activation) reach it through the application state.
TEST(ApplicationSongTest, TheSongBecomesTheDocumentOfTheApplicationAndItsMainWindow) {
  const TPtr<TSongApplication> application(new TSongApplication());
  const TPtr<TDocumentRoot> first(new TDocumentRoot());
  const TPtr<TDocumentRoot> second(new TDocumentRoot());

  application->SetSong(first.Get());
  EXPECT_EQ(application->Document(), first.Get());

  const TPtr<TDocumentWindow> window(new TDocumentWindow());
  application->SetMainWindow(window.Get());
  SetApplicationSong(second.Get());
  EXPECT_EQ(application->Document(), second.Get());
  EXPECT_EQ(window->mDocuments, std::vector<TDocumentRoot*>{second.Get()});
  EXPECT_EQ(application->mChangedTo, (std::vector<TDocumentRoot*>{first.Get(), second.Get()}));

  application->SetSong(nullptr);
  EXPECT_EQ(window->mDocuments.back(), nullptr);
  application->SetMainWindow(nullptr);
}

}  // namespace

}  // namespace velmora
