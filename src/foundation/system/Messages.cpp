/*
 * Routes messages to the user, asks questions, keeps the exit and event handler lists, and
 * switches a thread's locale. ShowMessage applies the suppression counters and calls the installed
 * presenter; the default one opens a box on the GUI thread and otherwise writes to the log and
 * standard output. Boxes and questions share RunBox, which calls the message-box hook and returns
 * the label of the chosen button. The routing state and handler lists live in TSystemGlobals;
 * while there is no instance, the setters do nothing and messages go straight to the default
 * presenter.
 */
#include "foundation/system/Messages.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <langinfo.h>
#include <unistd.h>

#include "foundation/memory/Array.h"
#include "foundation/text/Exceptions.h"
#include "foundation/system/Log.h"
#include "foundation/system/SystemServices.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/LockFile.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

namespace {

// Logs each line by a call of its own, so the log's length limit applies to single lines and not
// to the whole text. With skipBlankLines, lines of mere white space are left out too; the others
// keep their indentation.
void LogLines(const char* topic, const TString& text, bool skipBlankLines) {
  if (!TLog::Instance()) {
    return;
  }
  for (const TString& line : text.SplitLines()) {
    TString trimmed(line);
    if (skipBlankLines ? trimmed.Trim().IsEmpty() : line.IsEmpty()) {
      continue;
    }
    TByteArray bytes;
    line.ToMultiByte(bytes, kStringEncodingUtf8);
    std::string copy(bytes.Data(), size_t(bytes.Size()));
    // The text goes in as an argument, so a percent sign in it isn't read as a format.
    TLog::Log(topic, "%s", copy.c_str());
  }
}

template <typename T>
void RemoveAll(TList<T>& list, T value) {
  // Runs backwards so that a removal shifts only entries already checked: removing b from a, b, b
  // takes index 2, then 1, then checks a.
  for (int i = list.Count() - 1; i >= 0; --i) {
    if (list[i] == value) {
      list.RemoveAt(i);
    }
  }
}

enum TBoxKind { kErrorBox, kWarningBox, kInfoBox, kOkCancelBox, kYesNoBox, kYesNoCancelBox };

struct TBoxLayout {
  TMessageKind mHookKind;
  const char16_t* mButtons[3];
};

// Indexed by TBoxKind, so the rows must keep the order of that enum. A null marks an unused button
// place.
constexpr TBoxLayout kBoxLayouts[] = {
    {kErrorMessage, {u"Ok", nullptr, nullptr}}, {kWarningMessage, {u"Ok", nullptr, nullptr}},
    {kInfoMessage, {u"Ok", nullptr, nullptr}},  {kInfoMessage, {u"Ok", u"Cancel", nullptr}},
    {kInfoMessage, {u"Yes", u"No", nullptr}},   {kInfoMessage, {u"Yes", u"No", u"Cancel"}},
};

// Shows a box; `answered` tells whether someone answered at all (false with
// dialogs suppressed or without a hook).
TString RunBox(TBoxKind kind, const TString& text, const TString& caption, const TString& icon,
               bool& answered, bool withBugReportFooter = false) {
  answered = false;
  // Errors and warnings are logged before the suppression check, so they leave a trace even when
  // no box appears. The bug-report footer is added later and stays out of the log.
  if (kind == kErrorBox || kind == kWarningBox) {
    LogLines(kind == kErrorBox ? "Error Message" : "Warning Message", text, false);
  }
  if (DialogsSuppressed()) {
    return TString();
  }
  const TString shown = withBugReportFooter ? text + BugReportFooter() : text;
  const TBoxLayout& layout = kBoxLayouts[kind];
  TSystemGlobals* globals = TSystemGlobals::Instance();
  TMessageBoxHook hook = globals ? globals->mpMessageBoxHook : nullptr;
  if (!hook) {
    // No toolkit dialog yet: the text goes to the standard output.
    WriteStringToStdout(caption.IsEmpty() ? shown : caption + u": " + shown);
    // The empty text equals no button label, so the Ask functions can treat it as no answer.
    return TString();
  }
  TStringList buttons;
  for (const char16_t* button : layout.mButtons) {
    if (button) {
      buttons.Append(TString(button));
    }
  }
  answered = true;
  return hook(layout.mHookKind, shown, caption, buttons, icon);
}

// The thread layer shows its low-memory warning through the messages; set
// while this code is loaded, as the module's attach state is.
void ShowLowMemoryWarning(const TString& text) { ShowMessage(text, kWarningMessage); }

// The constructor runs during static initialisation, so the presenter is set without any start-up
// call.
struct TLowMemoryWarningInstaller {
  TLowMemoryWarningInstaller() { SetLowMemoryWarningPresenter(&ShowLowMemoryWarning); }
};
TLowMemoryWarningInstaller sLowMemoryWarningInstaller;

}  // namespace

// ---- routing

void ShowMessage(const TString& text, TMessageKind kind) {
  TSystemGlobals* globals = TSystemGlobals::Instance();
  // Suppressed errors and warnings are logged and then passed on as information, which the default
  // presenter writes out without a box. The next check applies to them as well: with both counters
  // above zero only the log entry remains.
  if (DialogsSuppressed() && kind != kInfoMessage) {
    LogLines(kind == kErrorMessage ? "Error Message" : "Warning Message", text, true);
    kind = kInfoMessage;
  }
  if (kind == kInfoMessage && globals && globals->mInfoMessageSuppression > 0) {
    return;
  }
  if (globals) {
    // Called without a null check. The setters below keep to that: one ignores a null presenter,
    // the other puts the default back.
    globals->mpMessagePresenter(globals->mpMessagePresenterOwner, text, kind);
  } else {
    DefaultMessagePresenter(nullptr, text, kind);
  }
}

void DefaultMessagePresenter(void* owner, const TString& text, TMessageKind kind) {
  TThreadManager* threads = TThreadManager::Instance();
  // Without a thread manager the calling thread counts as the GUI thread. There RunBox does the
  // logging of errors and warnings; on other threads it is done below.
  if (!threads || threads->IsCurrentThread(kThreadRoleGui)) {
    if (kind == kWarningMessage) {
      ShowWarningMessage(text, TString(u"Warning"));
    } else if (kind == kErrorMessage) {
      ShowErrorMessage(text, TString(u"Error"));
    } else {
      WriteStringToStdout(text);
    }
    return;
  }
  if (kind == kWarningMessage || kind == kErrorMessage) {
    TByteArray bytes;
    text.ToMultiByte(bytes, kStringEncodingUtf8);
    std::string copy(bytes.Data(), size_t(bytes.Size()));
    TLog::Log("System", kind == kWarningMessage ? "Warning: %s" : "Error: %s", copy.c_str());
  }
  WriteStringToStdout(text);
}

void BeginSuppressInfoMessages() {
  if (TSystemGlobals* globals = TSystemGlobals::Instance()) {
    ++globals->mInfoMessageSuppression;
  }
}

void EndSuppressInfoMessages() {
  if (TSystemGlobals* globals = TSystemGlobals::Instance()) {
    --globals->mInfoMessageSuppression;
  }
}

void BeginSuppressDialogs() {
  if (TSystemGlobals* globals = TSystemGlobals::Instance()) {
    ++globals->mDialogSuppression;
  }
}

void EndSuppressDialogs() {
  if (TSystemGlobals* globals = TSystemGlobals::Instance()) {
    --globals->mDialogSuppression;
  }
}

bool DialogsSuppressed() {
  TSystemGlobals* globals = TSystemGlobals::Instance();
  // A counter lets scopes nest: after two Begin calls and one End it is 1, and dialogs stay
  // suppressed.
  return globals && globals->mDialogSuppression > 0;
}

void SetStatusViewMessagePresenter(void* view, TMessagePresenter presenter) {
  if (TSystemGlobals* globals = TSystemGlobals::Instance(); globals && presenter) {
    globals->mpMessagePresenterOwner = view;
    globals->mpMessagePresenter = presenter;
  }
}

void ClearStatusViewMessagePresenter(void* view, TMessagePresenter presenter) {
  TSystemGlobals* globals = TSystemGlobals::Instance();
  // Both must match: if view B installed its presenter after view A, the late clearing by A leaves
  // B's in place.
  if (globals && globals->mpMessagePresenterOwner == view && globals->mpMessagePresenter == presenter) {
    globals->mpMessagePresenterOwner = nullptr;
    globals->mpMessagePresenter = &DefaultMessagePresenter;
  }
}

void SetMessageBoxHook(TMessageBoxHook hook) {
  if (TSystemGlobals* globals = TSystemGlobals::Instance()) {
    globals->mpMessageBoxHook = hook;
  }
}

// ---- boxes and questions

void ShowErrorMessage(const TString& text, const TString& caption, bool withBugReportFooter,
                      const TString& icon) {
  try {
    bool answered;
    // Only running out of memory is swallowed, so reporting an error under memory shortage doesn't
    // raise that exception again. Others reach the caller.
    RunBox(kErrorBox, text, caption, icon, answered, withBugReportFooter);
  } catch (const TOutOfMemoryException&) {
  }
}

void ShowWarningMessage(const TString& text, const TString& caption, const TString& icon) {
  bool answered;
  RunBox(kWarningBox, text, caption, icon, answered);
}

void ShowInfoMessage(const TString& text, const TString& caption, const TString& icon) {
  bool answered;
  RunBox(kInfoBox, text, caption, icon, answered);
}

int AskOkCancel(const TString& text, const TString& caption, const TString& icon) {
  bool answered;
  // The hook must return the label exactly as it was passed in. No answer and "Cancel" both give
  // -1, so `answered` isn't needed here.
  return RunBox(kOkCancelBox, text, caption, icon, answered) == u"Ok" ? 1 : -1;
}

int AskYesNo(const TString& text, const TString& caption, const TString& icon) {
  bool answered;
  const TString answer = RunBox(kYesNoBox, text, caption, icon, answered);
  // Tells a missing answer from a real one; once the hook has run, anything but "Yes" counts as
  // "No".
  if (!answered) {
    return -1;
  }
  return answer == u"Yes" ? 1 : 0;
}

int AskYesNoCancel(const TString& text, const TString& caption, const TString& icon) {
  bool answered;
  const TString answer = RunBox(kYesNoCancelBox, text, caption, icon, answered);
  if (answer == u"Yes") {
    return 1;
  }
  return answer == u"No" ? 0 : -1;
}

int AskYesNoCancelForward(const TString& text, const TString& caption, const TString& icon) {
  return AskYesNoCancel(text, caption, icon);
}

TString BugReportFooter() {
  return ExpandProductMacros(TString(
      u"\n\nPlease report this problem by sending a mail with the Log.txt,\n"
      u"a detailed description of the error and your system configuration to: "
      u"$MBugReportEMailAddress"));
}

void* DialogParentWindow() { return MainWindowHandle(); }

// ---- handler lists

void AddFatalExitHandler(TFatalExitHandler handler) {
  if (TSystemGlobals* globals = TSystemGlobals::Instance()) {
    // Duplicates aren't filtered: a handler added twice runs twice, and one removal takes out both
    // entries.
    globals->mFatalExitHandlers.Append(handler);
  }
}

void RemoveFatalExitHandler(TFatalExitHandler handler) {
  if (TSystemGlobals* globals = TSystemGlobals::Instance()) {
    RemoveAll(globals->mFatalExitHandlers, handler);
  }
}

void TerminateAfterFatalError() {
  if (TSystemGlobals* globals = TSystemGlobals::Instance()) {
    // A copy, so that a handler may change the list while it is being walked.
    const TList<TFatalExitHandler> handlers = globals->mFatalExitHandlers;
    for (TFatalExitHandler handler : handlers) {
      handler();
    }
  }
  // _exit runs no static destructors or atexit handlers and flushes no stdio buffers, so pending
  // output has to be written out first.
  fflush(stdout);
  _exit(1);
}

void AddSystemEventHandler(TSystemEventHandler handler) {
  if (TSystemGlobals* globals = TSystemGlobals::Instance()) {
    globals->mSystemEventHandlers.Append(handler);
  }
}

void RemoveSystemEventHandler(TSystemEventHandler handler) {
  if (TSystemGlobals* globals = TSystemGlobals::Instance()) {
    RemoveAll(globals->mSystemEventHandlers, handler);
  }
}

void NotifySystemEventHandlers(int eventCode) {
  if (TSystemGlobals* globals = TSystemGlobals::Instance()) {
    // Walks a copy: a handler added during the round is first called at the next event, and one
    // removed during it still gets this event.
    const TList<TSystemEventHandler> handlers = globals->mSystemEventHandlers;
    for (TSystemEventHandler handler : handlers) {
      handler(eventCode);
    }
  }
}

// ---- per-thread locale

namespace {

constexpr int kLocaleCategories[] = {LC_CTYPE,    LC_NUMERIC,  LC_TIME,     LC_COLLATE,
                                     LC_MONETARY, LC_MESSAGES, LC_PAPER,    LC_NAME,
                                     LC_ADDRESS,  LC_TELEPHONE, LC_MEASUREMENT, LC_IDENTIFICATION};

// A thread without a locale of its own reports LC_GLOBAL_LOCALE, which nl_langinfo_l doesn't
// accept; the process locale's name is then queried through setlocale.
const char* LocaleNameOf(locale_t locale, int category) {
  if (locale == LC_GLOBAL_LOCALE) {
    return setlocale(category, nullptr);  // a query; changes nothing
  }
  return nl_langinfo_l(_NL_LOCALE_NAME(category), locale);
}

}  // namespace

TScopedCLocale::TScopedCLocale(int categoryMask, const char* localeName) {
  locale_t current = uselocale(locale_t(0));
  bool alreadyActive = true;
  for (int category : kLocaleCategories) {
    // In glibc each mask bit is 1 shifted by the category number: LC_CTYPE is 0 and LC_NUMERIC is
    // 1, so the default scope's mask is 3 and only these two are compared.
    if (categoryMask & (1 << category)) {
      const char* name = LocaleNameOf(current, category);
      if (!name || strcmp(name, localeName) != 0) {
        alreadyActive = false;
        break;
      }
    }
  }
  if (alreadyActive) {
    return;
  }
  // On success newlocale takes over its base, so it gets a copy and the thread's current locale
  // stays intact. The base must then not be freed separately; only after a failure does it still
  // belong to this code.
  locale_t base = duplocale(current);
  if (!base) {
    return;
  }
  locale_t changed = newlocale(categoryMask, localeName, base);
  if (!changed) {
    freelocale(base);
    return;
  }
  mNewLocale = changed;
  mPreviousLocale = uselocale(changed);
}

TScopedCLocale::~TScopedCLocale() {
  if (mNewLocale) {
    // The thread must leave the new locale before it is freed. uselocale acts on the calling
    // thread, so the scope has to end on the thread that began it, and nested scopes in reverse
    // order.
    uselocale(mPreviousLocale);
    freelocale(mNewLocale);
  }
}

}  // namespace velmora
