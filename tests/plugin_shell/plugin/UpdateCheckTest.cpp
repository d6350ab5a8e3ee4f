/*
 * Tests the update check against a small HTTP server that runs on its own thread and plays back
 * canned replies. The query tests call QueryLatestVersion directly and look at the request sent,
 * the version parsed and the error text. The UpdateCheckTest fixture runs the whole check over a
 * plug-in instance and compares boxes, messages, log lines, opened pages and the ignored version.
 * In each test TServiceScope points the process-wide service settings at the wanted address and
 * puts them back when it ends, so it must be made before the check runs.
 */
#include "plugin_shell/plugin/UpdateCheck.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PlexaTestSupport.h"
#include "foundation/net/Socket.h"
#include "foundation/product/Product.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SharedLibraries.h"
#include "gui/platform/windows/WindowTestSupport.h"
#include "plugin_shell/plugin/PlexaPluginApp.h"
#include "plugin_shell/plugin/PlexaPrefs.h"

namespace velmora {

namespace {

using PlexaTest::ClosedAddress;
using PlexaTest::NewTcpSocket;
using PlexaTest::TBoxes;
using PlexaTest::TServiceScope;
using PlexaTest::Utf8;

// An HTTP server on the loopback address that answers each connection with
// the next of its fixed replies and keeps what it was sent.
class TFixedReplyServer {
 public:
  explicit TFixedReplyServer(std::vector<std::string> replies)
      : mpSocket(NewTcpSocket()), mReplies(std::move(replies)) {
    mpSocket->SetReuseAddress();
    // Binding and listening come before the thread starts. Address() therefore has its port once
    // the constructor returns, and an early client waits in the backlog until accept takes it.
    mpSocket->Bind(0);
    mpSocket->Listen();
    mThread = std::thread([this] { Serve(); });
  }
  ~TFixedReplyServer() { Stop(); }

  std::string Address(const char* path = "/services/json-rpc") const {
    return "http://127.0.0.1:" + std::to_string(mpSocket->LocalPort()) + path;
  }
  // Ends the thread; the requests are complete afterwards.
  std::vector<std::string> Requests() {
    Stop();
    return mRequests;
  }

 private:
  void Stop() {
    // Shutting down the listening socket wakes a blocked accept with an error, which ends Serve.
    // After the join the thread is no longer joinable, so the destructor's call following
    // Requests() does nothing. The join also makes mRequests readable without a lock.
    if (mThread.joinable()) {
      ::shutdown(mpSocket->Socket(), SHUT_RDWR);
      mThread.join();
    }
  }

  // Takes one connection per reply and ends when the replies run out. MSG_NOSIGNAL keeps a client
  // that hangs up early, such as one that cuts off an oversized reply, from ending the test
  // program with SIGPIPE.
  void Serve() {
    for (const std::string& reply : mReplies) {
      const int connection = ::accept(mpSocket->Socket(), nullptr, nullptr);
      if (connection < 0) {
        return;
      }
      mRequests.push_back(ReadRequest(connection));
      std::string text = reply;
      // A reply is written before the server has a port, so its text carries the mark PORT, filled
      // in here. Redirect() has it in a header, where the changed length does not disturb
      // Content-Length.
      const size_t port = text.find("PORT");
      if (port != std::string::npos) {
        text.replace(port, 4, std::to_string(mpSocket->LocalPort()));
      }
      (void)::send(connection, text.data(), text.size(), MSG_NOSIGNAL);
      ::close(connection);
    }
  }

  // The head and as much body as it announces.
  static std::string ReadRequest(int connection) {
    std::string request;
    char buffer[4096];
    // Stays at npos, which keeps the loop reading, until the blank line after the head has
    // arrived.
    size_t wanted = std::string::npos;
    while (request.size() < wanted) {
      const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
      // A closed connection or an error ends the reading, and what came so far is returned.
      if (got <= 0) {
        break;
      }
      request.append(buffer, size_t(got));
      const size_t head = request.find("\r\n\r\n");
      if (head != std::string::npos && wanted == std::string::npos) {
        // The number starts 16 characters on, after the header's name, colon and blank. With the
        // head ending at 200 and a length of 105, wanted is 200 + 4 + 105 = 309. A missing header
        // gives npos, which is not below head, so the body counts as 0; a match inside the body is
        // ruled out the same way.
        const size_t length = request.find("Content-Length: ");
        wanted = head + 4 + (length < head ? std::stoul(request.substr(length + 16)) : 0);
      }
    }
    return request;
  }

  TPtr<TSocketBase> mpSocket;
  std::vector<std::string> mReplies;
  std::vector<std::string> mRequests;
  std::thread mThread;
};

// The length is counted from the body, and "Connection: close" agrees with Serve, which closes
// after each reply. A followed redirect thus arrives as a new connection and gets the next reply.
std::string Ok(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::string Redirect() {
  return "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:PORT/moved\r\n"
         "Content-Length: 0\r\nConnection: close\r\n\r\n";
}

// The service's answer as JSON. By the table below, Reply(1, 1, 0, 2, 3) reads as "V1.1.0 b3":
// status 1 gives "a", 2 gives "b", 3 gives "rc", and 4 or 7 leaves the suffix and the version
// number out.
std::string Reply(int major, int minor, int revision, int status, int version) {
  return "{\"result\": {\"major\": " + std::to_string(major) +
         ", \"minor\": " + std::to_string(minor) + ", \"revision\": " + std::to_string(revision) +
         ", \"status\": " + std::to_string(status) + ", \"version\": " + std::to_string(version) +
         "}}";
}


TEST(UpdateCheckQueryTest, SendsTheCallAndReadsTheVersion) {
  struct TCase {
    std::vector<std::string> mReplies;
    bool mOk;
    const char* mVersion;
    const char* mError;
  };
  // The oversized case puts 1 << 20 = 1048576 blanks before this valid answer. Leading blanks are
  // legal JSON, so the size, not the syntax, is what makes it fail.
  const std::string body = Reply(1, 1, 0, 2, 3);
  const TCase cases[] = {
      {{Ok(Reply(1, 1, 0, 2, 3))}, true, "V1.1.0 b3", ""},
      {{Ok(Reply(2, 0, 1, 1, 4))}, true, "V2.0.1 a4", ""},
      {{Ok(Reply(2, 0, 1, 3, 1))}, true, "V2.0.1 rc1", ""},
      {{Ok(Reply(2, 0, 1, 4, 9))}, true, "V2.0.1", ""},
      {{Ok(Reply(2, 0, 1, 7, 9))}, true, "V2.0.1", ""},
      // One redirect is followed.
      {{Redirect(), Ok(Reply(1, 2, 3, 4, 0))}, true, "V1.2.3", ""},
      {{Redirect(), Redirect(), Ok(Reply(1, 2, 3, 4, 0))}, false, "", "Failed to fetch url ("},
      {{Ok("{\"result\": {\"major\": 1, \"minor\": 1, \"status\": 2, \"version\": 3}}")},
       false,
       "",
       "Parser error or unexpected result: '"},
      {{Ok("not json %s %d")}, false, "", "Parser error or unexpected result: '"},
      // A reply far beyond any version answer is cut off, not held.
      {{Ok(std::string(size_t(1) << 20, ' ') + body)}, false, "", "Failed to fetch url ("},
  };
  for (const TCase& c : cases) {
    TFixedReplyServer server(c.mReplies);
    TServiceScope scope(server.Address());
    // Both results start with stale values. A failed query must replace 9.9.9 by a version that
    // prints as empty, and put its own text in place of the old one.
    TProductVersion newest(9, 9, 9);
    TString error(u"left over");
    EXPECT_EQ(QueryLatestVersion(newest, error), c.mOk) << Utf8(error);
    EXPECT_EQ(Utf8(newest.ToString()), c.mVersion);
    // rfind with position 0 matches only at the start, so this compares a prefix; the rest of the
    // text varies with the server's port.
    EXPECT_EQ(Utf8(error).rfind(c.mError, 0), 0u) << Utf8(error);
    const std::vector<std::string> requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    // Only the first request is compared, as a redirected one asks for /moved instead.
    const std::string& request = requests[0];
    EXPECT_EQ(request.rfind("POST /services/json-rpc HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("\r\nAccept: application/json\r\n"), std::string::npos);
    EXPECT_NE(request.find("\r\nContent-Type: application/json\r\n"), std::string::npos);
    EXPECT_NE(request.find("\r\nUser-Agent: libcurl-agent/1.0\r\n"), std::string::npos);
    EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4),
              "{\"jsonrpc\":\"1.0\", \"id\":\"json\", \"method\":\"product-version-checker.get\", "
              "\"params\":[\"Plexa\", 1] }");
  }
}

TEST(UpdateCheckQueryTest, OnlyTheAllowedSchemeIsAsked) {
  TFixedReplyServer server({Ok(Reply(1, 1, 0, 2, 3))});
  TServiceScope scope(server.Address());
  // Set after the scope, whose constructor allows "http"; the scope's destructor restores the
  // saved protocols.
  UpdateCheckService().mProtocols = "https";
  TProductVersion newest;
  TString error;
  EXPECT_FALSE(QueryLatestVersion(newest, error));
  EXPECT_EQ(Utf8(error).rfind("Failed to fetch url (", 0), 0u) << Utf8(error);
  // An empty list shows that the scheme was refused before any connection was accepted.
  EXPECT_TRUE(server.Requests().empty());
}

TEST(UpdateCheckQueryTest, NoServerIsATransferFailure) {
  // Kept in a variable because each call may yield another port, and the error must name the very
  // address that was asked.
  const std::string address = ClosedAddress();
  TServiceScope scope(address);
  TProductVersion newest;
  TString error;
  EXPECT_FALSE(QueryLatestVersion(newest, error));
  EXPECT_EQ(Utf8(error).rfind("Failed to fetch url (" + address + ") - '", 0), 0u) << Utf8(error);
}

class UpdateCheckTest : public PlexaInstanceTest {
 protected:
  TPlexaPrefs& Prefs() { return *TPlexaPrefs::Instance(); }
  static TProductVersion Running() { return TProductVersion::Current(); }
  // One major version above the running one, so the tests hold whatever version the program has.
  static std::string Newer() { return Ok(Reply(Running().Major() + 1, 0, 0, 4, 0)); }
};

TEST_F(UpdateCheckTest, DecidesWhatToShowFromTheVersionsAndTheAnswer) {
  const TProductVersion newer(Running().Major() + 1, 0, 0);
  const TProductVersion older(0, 1, 0);
  // A default-made version stands for nothing ignored.
  const TProductVersion none;
  struct TCase {
    const char* mName;
    int mForced;
    bool mAutomatic;
    TProductVersion mIgnored;
    std::string mReply;
    const char* mAnswer;
    // Expected: the request went out, a question or a latest-version box,
    // the browser opened, the ignored version afterwards.
    bool mSent;
    const char* mBox;
    bool mOpened;
    TProductVersion mIgnoredAfter;
  };
  const std::string sameAsRunning =
      Ok(Reply(Running().Major(), Running().Minor(), Running().Revision(), 4, 0));
  // The rules the rows cover: switched off and not forced, nothing is sent. "No" stores the
  // offered version as ignored, while "Yes" opens the browser and leaves the stored one alone. An
  // ignored version silences the automatic check but not a forced one, and ignoring 0.1.0 does not
  // silence a newer offer. When the service has nothing newer, only a forced check says so.
  const TCase cases[] = {
      {"automatic off", 0, false, none, Newer(), "Yes", false, "", false, none},
      {"forced while off", 1, false, none, Newer(), "No", true, "Update Check: A new", false,
       newer},
      {"newer, no", 0, true, none, Newer(), "No", true, "Update Check: A new", false, newer},
      {"newer, yes", 0, true, none, Newer(), "Yes", true, "Update Check: A new", true, none},
      {"ignored, automatic", 0, true, newer, Newer(), "Yes", true, "", false, newer},
      {"ignored, forced", 1, true, newer, Newer(), "Yes", true, "Update Check: A new", true, newer},
      {"older ignored", 0, true, older, Newer(), "No", true, "Update Check: A new", false, newer},
      {"current, automatic", 0, true, none, sameAsRunning, "Yes", true, "", false, none},
      {"current, forced", 1, true, none, sameAsRunning, "Yes", true,
       "Update Check: You are running the latest version of Velmora Plexa (", false, none},
      {"older service, forced", 1, true, none, Ok(Reply(0, 1, 0, 4, 0)), "Yes", true,
       "Update Check: You are running the latest version of Velmora Plexa (", false, none},
  };
  for (const TCase& c : cases) {
    TFixedReplyServer server({c.mReply});
    TServiceScope scope(server.Address());
    TBoxes boxes(c.mAnswer);
    // Set again for each row, since a "No" in the row before has changed the ignored version.
    Prefs().mAutomaticallyCheckForUpdates = c.mAutomatic;
    Prefs().mLastIgnoredVersionUpdate = c.mIgnored;
    RunUpdateCheck(c.mForced);
    EXPECT_EQ(server.Requests().size(), c.mSent ? 1u : 0u) << c.mName;
    if (*c.mBox) {
      ASSERT_EQ(boxes.mShown.size(), 1u) << c.mName;
      EXPECT_EQ(boxes.mShown[0].rfind(c.mBox, 0), 0u) << c.mName << ": " << boxes.mShown[0];
    } else {
      EXPECT_TRUE(boxes.mShown.empty()) << c.mName;
    }
    // The whole list is compared, so a second opening or another address fails too. Each
    // TServiceScope starts it empty.
    EXPECT_EQ(TServiceScope::sOpened, c.mOpened
                                          ? std::vector<std::string>{Utf8(ProductDownloadURL())}
                                          : std::vector<std::string>{})
        << c.mName;
    EXPECT_TRUE(Prefs().mLastIgnoredVersionUpdate.Value() == c.mIgnoredAfter) << c.mName;
  }
}

TEST_F(UpdateCheckTest, FailuresWarnOnlyWhenAskedAndKeepTheIgnoredVersion) {
  const TProductVersion ignored(0, 5, 0);
  // Both rounds must log the failure; only the forced one may also show the warning.
  for (const int forced : {0, 1}) {
    TServiceScope scope(ClosedAddress());
    PlexaTest::TMessages messages;
    TBoxes boxes("Yes");
    Prefs().mAutomaticallyCheckForUpdates = true;
    Prefs().mLastIgnoredVersionUpdate = ignored;
    // Marks the end of the log, so that lines of earlier rounds and tests are not taken for this
    // one's.
    const size_t logStart = PlexaTest::LogSize();
    RunUpdateCheck(forced);
    const std::vector<std::string> log = PlexaTest::LogLinesSince(logStart);
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("Update Check: "), std::string::npos) << log.back();
    EXPECT_NE(log.back().find(": Failed to fetch url ("), std::string::npos) << log.back();
    const std::vector<std::string> warning = {
        "1: Update check failed.\nPlease check your Internet connection or try again later."};
    EXPECT_EQ(messages.mShown, forced ? warning : std::vector<std::string>{});
    EXPECT_TRUE(boxes.mShown.empty());
    EXPECT_TRUE(Prefs().mLastIgnoredVersionUpdate.Value() == ignored);
  }
  // A reply text with format marks is shown as it is, never filled in.
  TFixedReplyServer server({Ok("%s%n%d")});
  TServiceScope scope(server.Address());
  TProductVersion newest;
  TString error;
  EXPECT_FALSE(QueryLatestVersion(newest, error));
  EXPECT_NE(Utf8(error).find("' for '%s%n%d'"), std::string::npos) << Utf8(error);
}

// Without libcurl the check fails as a transfer does, naming the library
// and the loader's reason in the log; the next check, with the library
// there again, asks the server.
TEST_F(UpdateCheckTest, AMissingCurlFailsTheCheckWithTheLibrarysName) {
  TFixedReplyServer server({Newer()});
  TServiceScope scope(server.Address());
  Prefs().mAutomaticallyCheckForUpdates = true;
  {
    // The refusal lasts to the end of this block, so the query after it can load the library
    // again.
    const TScopedLibraryRefusal refusal(kCurlLibrary);
    PlexaTest::TMessages messages;
    TBoxes boxes("No");
    const size_t logStart = PlexaTest::LogSize();
    RunUpdateCheck(1);
    const std::vector<std::string> log = PlexaTest::LogLinesSince(logStart);
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("Update Check: "), std::string::npos) << log.back();
    EXPECT_NE(log.back().find("The update check needs libcurl.so.4, which could not be loaded: libcurl.so.4: "),
              std::string::npos)
        << log.back();
    EXPECT_EQ(messages.mShown, std::vector<std::string>{"1: Update check failed.\nPlease check your Internet "
                                                        "connection or try again later."});
  }
  TProductVersion newest;
  TString error;
  EXPECT_TRUE(QueryLatestVersion(newest, error)) << Utf8(error);
  // The refused check asked nothing: the server's one reply went to this.
  EXPECT_EQ(server.Requests().size(), 1u);
}

// The automatic check runs when a main window first shows, once for the
// whole process.
TEST_F(UpdateCheckTest, TheAutomaticCheckRunsOnceWhenAMainWindowFirstShows) {
  const TWindowImplCreator saved = WindowImplCreator();
  // Windows made from here on get the test implementation, which is what makes the cast of Impl()
  // below valid.
  SetWindowImplCreator([](TWindow&) -> TWindowImpl* { return new WindowTest::TTestWindowImpl(); });
  const TPtr<TWindow> window(new TWindow(nullptr, kMainWindowKind));
  auto& platform = *static_cast<WindowTest::TTestWindowImpl*>(window->Impl());
  // With nobody listening the check fails at once and leaves a log line, which is what the test
  // counts.
  TServiceScope scope(ClosedAddress());
  Prefs().mAutomaticallyCheckForUpdates = true;
  // The mark that the check has run belongs to the process, so an earlier test may have set it.
  TPlexaApp::ResetAutomaticUpdateCheck();
  // The log position is captured when the lambda is made. Each call reads all lines since then and
  // adds one for every line starting with the failure text.
  const auto checks = [mark = PlexaTest::LogSize()] {
    int count = 0;
    for (const std::string& line : PlexaTest::LogLinesSince(mark)) {
      count += line.rfind("Update Check: Failed to ask", 0) == 0;
    }
    return count;
  };
  mpApp->OnIdle();  // no main window
  // A main window that is set but not shown must not start the check either.
  platform.mShown = false;
  mpApp->SetMainWindow(window.Get());
  mpApp->OnIdle();
  EXPECT_EQ(checks(), 0);
  EXPECT_FALSE(TPlexaApp::AutomaticUpdateCheckRan());
  platform.mShown = true;
  // The first idle with the window shown runs the check; the second must add nothing, so the count
  // stays at 1.
  mpApp->OnIdle();
  mpApp->OnIdle();
  EXPECT_EQ(checks(), 1);
  EXPECT_TRUE(TPlexaApp::AutomaticUpdateCheckRan());
  // The application belongs to the fixture and outlives the local window, so it lets go of it
  // first.
  mpApp->SetMainWindow(nullptr);
  SetWindowImplCreator(saved);
}

}  // namespace

}  // namespace velmora
