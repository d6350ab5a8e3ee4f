#pragma once

#include <clocale>
#include <locale.h>

#include "foundation/system/SystemGlobals.h"
#include "foundation/text/String.h"

namespace velmora {

// The one way any code tells the user something. Where a message ends up is
// decided per instance: the presenter (default: a box on the GUI thread, else
// the log and the standard output; in the plug-in its status view), the two
// suppression counters and the message-box hook (the toolkit's own dialog).
void ShowMessage(const TString& text, TMessageKind kind);

// Paired counters; the End call must run on every way out (see the scopes).
void BeginSuppressInfoMessages();
void EndSuppressInfoMessages();
void BeginSuppressDialogs();
void EndSuppressDialogs();
bool DialogsSuppressed();

class TScopedSuppressInfoMessages {
 public:
  TScopedSuppressInfoMessages() { BeginSuppressInfoMessages(); }
  ~TScopedSuppressInfoMessages() { EndSuppressInfoMessages(); }
  TScopedSuppressInfoMessages(const TScopedSuppressInfoMessages&) = delete;
  TScopedSuppressInfoMessages& operator=(const TScopedSuppressInfoMessages&) = delete;
};

class TScopedSuppressDialogs {
 public:
  TScopedSuppressDialogs() { BeginSuppressDialogs(); }
  ~TScopedSuppressDialogs() { EndSuppressDialogs(); }
  TScopedSuppressDialogs(const TScopedSuppressDialogs&) = delete;
  TScopedSuppressDialogs& operator=(const TScopedSuppressDialogs&) = delete;
};

// The status view installs its own presenter (with itself as the owner) when
// it is made and clears it when it dies; clearing by a view that isn't the
// owner, or after someone else replaced the presenter, changes nothing.
void SetStatusViewMessagePresenter(void* view, TMessagePresenter presenter);
void ClearStatusViewMessagePresenter(void* view, TMessagePresenter presenter);

// The view toolkit installs its message dialog here at start-up and removes
// it (null) at shut-down. Without a hook, boxes are written to the standard
// output and questions get the answer of suppressed dialogs.
void SetMessageBoxHook(TMessageBoxHook hook);

void ShowErrorMessage(const TString& text, const TString& caption, bool withBugReportFooter = false,
                      const TString& icon = TString());
void ShowWarningMessage(const TString& text, const TString& caption, const TString& icon = TString());
void ShowInfoMessage(const TString& text, const TString& caption, const TString& icon = TString());
// 1 for "Ok", -1 otherwise.
int AskOkCancel(const TString& text, const TString& caption, const TString& icon = TString());
// 1 "Yes", 0 "No", -1 when dialogs are suppressed.
int AskYesNo(const TString& text, const TString& caption, const TString& icon = TString());
// 1 "Yes", 0 "No", -1 "Cancel" or suppressed.
int AskYesNoCancel(const TString& text, const TString& caption, const TString& icon = TString());
int AskYesNoCancelForward(const TString& text, const TString& caption, const TString& icon = TString());

TString BugReportFooter();
// The window that owns a box (the instance's main window).
void* DialogParentWindow();

void AddFatalExitHandler(TFatalExitHandler handler);
void RemoveFatalExitHandler(TFatalExitHandler handler);
// Runs the fatal-exit handlers, then ends the process at once.
[[noreturn]] void TerminateAfterFatalError();

void AddSystemEventHandler(TSystemEventHandler handler);
void RemoveSystemEventHandler(TSystemEventHandler handler);
void NotifySystemEventHandlers(int eventCode);

// Switches the calling thread (only it: the host's process locale is never
// touched) to another locale for some categories while the scope lives.
// The default scope puts the numeric and character-type categories to "C",
// so that numbers are written and read with a '.' whatever the user's locale.
class TScopedCLocale {
 public:
  TScopedCLocale() : TScopedCLocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, "C") {}
  // `categoryMask` of LC_*_MASK values; nothing changes when every category
  // already has that locale, or when the locale is unknown.
  TScopedCLocale(int categoryMask, const char* localeName);
  ~TScopedCLocale();
  TScopedCLocale(const TScopedCLocale&) = delete;
  TScopedCLocale& operator=(const TScopedCLocale&) = delete;

  bool Changed() const { return mNewLocale != nullptr; }

 private:
  locale_t mNewLocale = nullptr;
  locale_t mPreviousLocale = nullptr;
};

}  // namespace velmora
