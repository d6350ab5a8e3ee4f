/*
 * Keeps one process-wide table of comment dialog functions and forwards requests to it. Every call
 * works on its own copy of the table, and an entry left null, or a null song for the two show
 * calls, makes the request do nothing.
 */
#include "files/CommentDialogHooks.h"

#include "foundation/system/Seam.h"

namespace velmora {

namespace {

TSeam<TCommentDialogHooks> sCommentDialogHooks("comment dialog hooks");

}  // namespace

void InstallCommentDialogHooks(const TCommentDialogHooks& hooks) { sCommentDialogHooks.Set(hooks); }

TCommentDialogHooks InstalledCommentDialogHooks() { return sCommentDialogHooks.Get(); }

void ShowInstrumentCommentsAfterLoad(TVelmoraSong* song) {
  const TCommentDialogHooks hooks = sCommentDialogHooks.Get();
  if (song && hooks.mpShowInstrumentComments) hooks.mpShowInstrumentComments(song);
}

void ShowSongCommentsAfterLoad(TVelmoraSong* song) {
  const TCommentDialogHooks hooks = sCommentDialogHooks.Get();
  if (song && hooks.mpShowSongComments) hooks.mpShowSongComments(song);
}

void CloseCommentDialogs() {
  const TCommentDialogHooks hooks = sCommentDialogHooks.Get();
  if (hooks.mpCloseCommentDialogs) hooks.mpCloseCommentDialogs();
}

}  // namespace velmora
