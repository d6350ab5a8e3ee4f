/*
 * Starts the foundation and the process API once for the test program through a gtest environment,
 * and gives tests scoped replacements for messages, question boxes and the update service. Each
 * replacement installs a static function in its constructor and undoes that in its destructor, so
 * a local object's lifetime bounds its effect. The environment suppresses dialogs, and TMessages
 * and TBoxes lift this while they live. PlexaInstanceTest builds the plug-in objects on top and
 * releases them in reverse order.
 */
#include "PlexaTestSupport.h"

#include <optional>

#include "foundation/net/Socket.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemInit.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "model/instrument/VelmoraInstrument.h"
#include "plugin_shell/plugin/PlexaProcessApi.h"

namespace velmora {

namespace {

// The foundation and the program layer, started once for the test program
// as the first plug-in instance starts them.
class TPlexaEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    mIndex = CreateInstanceGlobals();
    mContext.emplace(mIndex);
    InitSystem();
    BeginSuppressDialogs();
    // Nothing waits for an Audio-role thread that the tests don't start.
    TThreadCommunicator::Instance()->SetWaitLimits(10000, 0);
    TScopedThreadRole gui(kThreadRoleGui);
    InitializeProcessApi();
  }
  void TearDown() override {
    {
      TScopedThreadRole gui(kThreadRoleGui);
      FinalizeProcessApi();
    }
    EndSuppressDialogs();
    ShutdownSystem();
    // The context was made from the index, so it ends before the globals of that index are
    // destroyed.
    mContext.reset();
    DestroyInstanceGlobals(mIndex);
  }

 private:
  int32_t mIndex = -1;
  std::optional<TScopedInstanceContext> mContext;
};

[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new TPlexaEnvironment);

}  // namespace

namespace PlexaTest {

TMessages::TMessages() {
  EndSuppressDialogs();
  SetStatusViewMessagePresenter(this, &TMessages::Present);
}

TMessages::~TMessages() {
  ClearStatusViewMessagePresenter(this, &TMessages::Present);
  BeginSuppressDialogs();
}

void TMessages::Present(void* owner, const TString& text, TMessageKind kind) {
  static_cast<TMessages*>(owner)->mShown.push_back(std::to_string(kind) + ": " + Utf8(text));
}

TBoxes* TBoxes::sCurrent = nullptr;

TBoxes::TBoxes(const char* answer) : mAnswer(answer) {
  // The hook is a plain function without an owner argument, so Box finds its object here. Only one
  // TBoxes may live at a time.
  sCurrent = this;
  EndSuppressDialogs();
  SetMessageBoxHook(&TBoxes::Box);
}

TBoxes::~TBoxes() {
  SetMessageBoxHook(nullptr);
  BeginSuppressDialogs();
  sCurrent = nullptr;
}

TString TBoxes::Box(TMessageKind, const TString& text, const TString& caption,
                    const TStringList& buttons, const TString&) {
  sCurrent->mShown.push_back(Utf8(caption) + ": " + Utf8(text));
  // A box with a single button offers no choice and gets that button back; with two or more the
  // scripted answer is returned.
  return buttons.Count() < 2 ? buttons[0] : TString(sCurrent->mAnswer);
}

std::string Utf8(const TString& text) { return text.CString(kStringEncodingUtf8); }

}  // namespace PlexaTest

PlexaInstanceTest::PlexaInstanceTest()
    : mpApp(new TPlexaPluginApp()),
      mpDocument(new TPlexaPluginDocument()),
      mpEngine(new TPlexaPluginEngine(mpDocument.Get())) {}

PlexaInstanceTest::~PlexaInstanceTest() {
  // The engine was built on the document, so it is released first. Commands queued for the GUI
  // role then run here rather than in a later test.
  mpEngine = nullptr;
  mpDocument = nullptr;
  mpApp = nullptr;
  RunRole(kThreadRoleGui);
}

TVelmoraInstrument& PlexaInstanceTest::Instrument() const { return *mpDocument->AttachedInstrument(); }

void PlexaInstanceTest::RunRole(TThreadRole role) {
  TScopedThreadRole scoped(role);
  TThreadCommunicator::Instance()->ProcessCommands();
}

namespace PlexaTest {

TSocketBase* NewTcpSocket() {
  WinsockStartup();
  return new TSocketBase(kSocketProtocolTcp);
}

std::string ClosedAddress() {
  TPtr<TSocketBase> socket(NewTcpSocket());
  // Port 0 lets the system pick a free port, which LocalPort reads back. The socket never listens,
  // so a connection to it is refused.
  socket->Bind(0);
  return "http://127.0.0.1:" + std::to_string(socket->LocalPort()) + "/services/json-rpc";
}

TServiceScope::TServiceScope(const std::string& address) : mSaved(UpdateCheckService()) {
  UpdateCheckService().mAddress = address;
  UpdateCheckService().mProtocols = "http";
  UpdateCheckService().mpOpenUrl = &TServiceScope::Open;
  sOpened.clear();
}

TServiceScope::~TServiceScope() { UpdateCheckService() = mSaved; }

bool TServiceScope::Open(const TString& url) {
  sOpened.push_back(Utf8(url));
  return true;
}

}  // namespace PlexaTest

}  // namespace velmora
