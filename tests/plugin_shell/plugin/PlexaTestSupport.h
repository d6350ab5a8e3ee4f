#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/system/Messages.h"
#include "foundation/threads/ThreadManager.h"
#include "plugin_shell/plugin/PlexaPluginApp.h"
#include "plugin_shell/plugin/PlexaPluginDocument.h"
#include "plugin_shell/plugin/PlexaPluginEngine.h"
#include "plugin_shell/plugin/UpdateCheck.h"
#include "support/LogLines.h"

namespace velmora {

class TSocketBase;
class TVelmoraInstrument;

namespace PlexaTest {

// The messages shown while it lives, "kind: text" each.
class TMessages {
 public:
  TMessages();
  ~TMessages();
  TMessages(const TMessages&) = delete;
  TMessages& operator=(const TMessages&) = delete;

  std::vector<std::string> mShown;

 private:
  static void Present(void* owner, const TString& text, TMessageKind kind);
};

// Answers every question box with the answer and writes down every box
// shown, "caption: text" each.
class TBoxes {
 public:
  explicit TBoxes(const char* answer);
  ~TBoxes();
  TBoxes(const TBoxes&) = delete;
  TBoxes& operator=(const TBoxes&) = delete;

  std::vector<std::string> mShown;

 private:
  static TString Box(TMessageKind kind, const TString& text, const TString& caption,
                     const TStringList& buttons, const TString& icon);
  const char* mAnswer;
  static TBoxes* sCurrent;
};

// The socket layer is up for the test's own sockets.
TSocketBase* NewTcpSocket();
// The update check's address at a port nobody listens on.
std::string ClosedAddress();

// Points the update check at the test's server and catches the browser.
class TServiceScope {
 public:
  explicit TServiceScope(const std::string& address);
  ~TServiceScope();
  TServiceScope(const TServiceScope&) = delete;
  TServiceScope& operator=(const TServiceScope&) = delete;
  static bool Open(const TString& url);
  static inline std::vector<std::string> sOpened;

 private:
  TUpdateCheckService mSaved;
};

using VelmoraTest::LogLinesSince;
using VelmoraTest::LogSize;

std::string Utf8(const TString& text);

}  // namespace PlexaTest

// One plug-in instance as the entry makes it, in the GUI role: the
// application, the document and the engine over the program layer the test
// program started once.
class PlexaInstanceTest : public ::testing::Test {
 protected:
  PlexaInstanceTest();
  ~PlexaInstanceTest() override;

  TVelmoraInstrument& Instrument() const;
  // The commands queued for the role, run in it.
  static void RunRole(TThreadRole role);

  TScopedThreadRole mGuiRole{kThreadRoleGui};
  TPtr<TPlexaPluginApp> mpApp;
  TPtr<TPlexaPluginDocument> mpDocument;
  TPtr<TPlexaPluginEngine> mpEngine;
};

}  // namespace velmora
