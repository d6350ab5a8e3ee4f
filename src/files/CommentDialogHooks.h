#pragma once

namespace velmora {

class TVelmoraSong;

// The comment dialogs the file handler opens after a load and closes
// before a song loads; they live in the views, which fill the table.
struct TCommentDialogHooks {
  // Each opens its dialog unless one is shown.
  void (*mpShowInstrumentComments)(TVelmoraSong* song) = nullptr;
  void (*mpShowSongComments)(TVelmoraSong* song) = nullptr;
  // Destroys both dialogs.
  void (*mpCloseCommentDialogs)() = nullptr;
  bool operator==(const TCommentDialogHooks&) const = default;
};

void InstallCommentDialogHooks(const TCommentDialogHooks& hooks);
TCommentDialogHooks InstalledCommentDialogHooks();

// Without hooks each does nothing.
void ShowInstrumentCommentsAfterLoad(TVelmoraSong* song);
void ShowSongCommentsAfterLoad(TVelmoraSong* song);
void CloseCommentDialogs();

}  // namespace velmora
