/*
 * Asks a web service by JSON-RPC for the newest version of the product and offers the download
 * when the running one is older. RunUpdateCheck decides whether to ask and talks to the user.
 * QueryLatestVersion makes one blocking transfer through the function table from Curl() and parses
 * the reply that AppendReplyBytes gathered. Address, time-out, schemes and the browser call come
 * from the one UpdateCheckService object, read at each check, so a change to it counts from the
 * next check on.
 */
#include "plugin_shell/plugin/UpdateCheck.h"

// The calls below go through the table of the library opened at the first
// check, where curl's type-checking macros would not fit.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <new>
#include <sstream>

#include "foundation/product/Product.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SharedLibraries.h"
#include "foundation/system/SystemServices.h"
#include "plugin_shell/plugin/PlexaPrefs.h"

namespace velmora {

const char* const kCurlLibrary = "libcurl.so.4";

const char* const kUpdateCheckRequestBody =
    "{\"jsonrpc\":\"1.0\", \"id\":\"json\", \"method\":\"product-version-checker.get\", "
    "\"params\":[\"Plexa\", 1] }";

namespace {

TString Utf8Text(const std::string& text) {
  TString result;
  result.FromMultiByte(text.c_str(), kStringEncodingUtf8);
  return result;
}

// Status 2 with version 3 gives "b3"; a status outside 1 to 3 gives an empty tag, whatever the
// version.
TString StageOfStatus(int status, int version) {
  const TString number = IntToString(version);
  switch (status) {
    case 1: return TString(u"a") + number;
    case 2: return TString(u"b") + number;
    case 3: return TString(u"rc") + number;
    default: return TString();
  }
}

// libcurl is opened at the first check, not linked: a host that only
// plays never maps it (nor the TLS and protocol libraries it pulls in).
struct TCurlApi {
// A name listed here gets both its pointer below and its lookup in Curl(), so a new curl call only
// needs an entry in this list.
#define VELMORA_CURL_FUNCTIONS(X) \
  X(curl_easy_cleanup)            \
  X(curl_easy_init)               \
  X(curl_easy_perform)            \
  X(curl_easy_setopt)             \
  X(curl_easy_strerror)           \
  X(curl_global_cleanup)          \
  X(curl_global_init)             \
  X(curl_slist_append)            \
  X(curl_slist_free_all)
// The type is taken from curl.h's own declaration, so a pointer can't differ in signature from the
// function it stands for.
#define VELMORA_CURL_POINTER(name) decltype(&::name) name = nullptr;
  VELMORA_CURL_FUNCTIONS(VELMORA_CURL_POINTER)
#undef VELMORA_CURL_POINTER
};

// One table serves every check in the process. Its pointers start as null, so callers test mLoaded
// before using them.
const TOptionalLibrary<TCurlApi>& Curl() {
  static TLazyLibrary<TCurlApi> sLibrary([] {
    return LoadOptionalLibrary<TCurlApi>({kCurlLibrary}, [](TSharedLibraries& libraries, TCurlApi& api) {
      bool complete = true;
      VELMORA_CURL_FUNCTIONS(VELMORA_FIND_FUNCTION)
      return complete;
    });
  });
  return sLibrary.Get();
}

// Frees the handle and the header list on every way out.
struct TTransfer {
  const TCurlApi& mApi;
  CURL* mpHandle = nullptr;
  curl_slist* mpHeaders = nullptr;
  // A TTransfer is made only after curl_global_init succeeded; the global cleanup here pairs with
  // that call and comes last, once the handle is gone. The header list may still be null, which
  // curl accepts.
  ~TTransfer() {
    mApi.curl_slist_free_all(mpHeaders);
    if (mpHandle) {
      mApi.curl_easy_cleanup(mpHandle);
    }
    mApi.curl_global_cleanup();
  }
};

}  // namespace

TUpdateCheckService& UpdateCheckService() {
  // Only the browser call is set here; the other members keep the defaults of the struct.
  static TUpdateCheckService sService{.mpOpenUrl = &OpenUrl};
  return sService;
}

// curl takes a result that differs from the byte count it passed as an error and ends the
// transfer, hence the 0 for a refusal.
size_t AppendReplyBytes(char* data, size_t size, size_t count, void* reply) {
  auto* pReply = static_cast<std::string*>(reply);
  const size_t bytes = size * count;
  // Subtracting keeps the test free of overflow, and the difference can't wrap while the string
  // stays within the limit. With 65,000 bytes kept, 536 more fit and 537 are refused.
  if (bytes > kUpdateCheckMaxReplySize - pReply->size()) {
    return 0;
  }
  // An exception must not unwind through curl's C code, so it becomes a refusal too.
  try {
    pReply->append(data, bytes);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return bytes;
}

bool QueryLatestVersion(TProductVersion& newest, TString& error) {
  // Later, newest is set only after all five numbers were read, so a failed query leaves it a
  // default version.
  newest = TProductVersion();
  error = TString();
  const TUpdateCheckService& service = UpdateCheckService();
  const TOptionalLibrary<TCurlApi>& curlLibrary = Curl();
  if (!curlLibrary.mLoaded) {
    error = curlLibrary.mLibraries.Explain(u"The update check");
    return false;
  }
  const TCurlApi& api = curlLibrary.mApi;
  if (api.curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
    error = TString(u"Failed to initialize curl.");
    return false;
  }
  // From here on every return cleans up through the destructor; the returns above have nothing to
  // undo.
  TTransfer transfer{api};
  transfer.mpHandle = api.curl_easy_init();
  if (!transfer.mpHandle) {
    error = TString(u"Failed to create curl handle.");
    return false;
  }
  CURL* curl = transfer.mpHandle;
  transfer.mpHeaders = api.curl_slist_append(transfer.mpHeaders, "Accept: application/json");
  transfer.mpHeaders = api.curl_slist_append(transfer.mpHeaders, "Content-Type: application/json");
  std::string reply;
  api.curl_easy_setopt(curl, CURLOPT_URL, service.mAddress.c_str());
  // The first option covers the address, the second the redirect targets: with "https", a redirect
  // to plain http fails the transfer.
  api.curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, service.mProtocols.c_str());
  api.curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, service.mProtocols.c_str());
  api.curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "POST");
  api.curl_easy_setopt(curl, CURLOPT_HTTPHEADER, transfer.mpHeaders);
  // curl keeps the pointer and doesn't copy the body, which is fine for a constant.
  api.curl_easy_setopt(curl, CURLOPT_POSTFIELDS, kUpdateCheckRequestBody);
  api.curl_easy_setopt(curl, CURLOPT_USERAGENT, "libcurl-agent/1.0");
  api.curl_easy_setopt(curl, CURLOPT_TIMEOUT, service.mTimeoutSeconds);
  api.curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  api.curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 1L);
  // Keeps curl from using signals for time-outs, which would reach into the host's other threads.
  api.curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  api.curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendReplyBytes);
  api.curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
  const CURLcode result = api.curl_easy_perform(curl);
  // An HTTP error status still arrives as CURLE_OK; its body then goes to the parser like any
  // other reply.
  if (result != CURLE_OK) {
    error = TString::Format(TString(u"Failed to fetch url (%s) - '%s'."),
                            Utf8Text(service.mAddress), Utf8Text(api.curl_easy_strerror(result)));
    return false;
  }
  try {
    namespace pt = boost::property_tree;
    pt::ptree tree;
    std::istringstream stream(reply);
    pt::read_json(stream, tree);
    // The dots step into nested objects, as in {"result":{"major":1}}. A missing or non-integer
    // field throws a ptree_error, as malformed JSON does, so one handler covers both.
    const int major = tree.get<int>("result.major");
    const int minor = tree.get<int>("result.minor");
    const int revision = tree.get<int>("result.revision");
    const int status = tree.get<int>("result.status");
    const int version = tree.get<int>("result.version");
    newest = TProductVersion(major, minor, revision, StageOfStatus(status, version));
  } catch (const boost::property_tree::ptree_error& exception) {
    error = TString::Format(TString(u"Parser error or unexpected result: '%s' for '%s'"),
                            Utf8Text(exception.what()), Utf8Text(reply));
    return false;
  }
  return true;
}

void RunUpdateCheck(int forced) {
  TPlexaPrefs* prefs = TPlexaPrefs::Instance();
  // Without preferences an automatic check counts as switched off, while a forced one still runs.
  if (!forced && (!prefs || !prefs->mAutomaticallyCheckForUpdates)) {
    return;
  }
  TProductVersion newest;
  TString error;
  if (!QueryLatestVersion(newest, error)) {
    TLog::Log("Update Check", "Failed to ask the Velmora web site for updates: %s",
              error.CString(kStringEncodingUtf8));
    if (forced) {
      ShowMessage(ExpandProductMacros(
                      TString(u"Update check failed.\nPlease check your Internet connection or try "
                              u"again later.")),
                  kWarningMessage);
    }
    return;
  }
  const TProductVersion running = TProductVersion::Current();
  const TProductVersion ignored =
      prefs ? prefs->mLastIgnoredVersionUpdate.Value() : TProductVersion();
  const TString caption = ExpandProductMacros(TString(u"Update Check"));
  // With 1.0.0 running and 1.1.0 both newest and ignored, an automatic check stays quiet and a
  // forced one asks; once 1.2.0 is out, the automatic check asks again.
  if (running.IsOlderThan(newest) && (forced || ignored.IsOlderThan(newest))) {
    const TString question = TString::Format(
        TString(u"A new version of $MProductString (%s) is available on the Velmora web "
                u"site.\n\nDo you want to download it now?"),
        newest.ToString());
    if (AskYesNo(question, caption) == 1) {
      UpdateCheckService().mpOpenUrl(ExpandProductMacros(TString(u"$MProductDownloadURL")));
    } else if (prefs) {
      // Declining in a forced check is remembered as well, which silences later automatic checks
      // for this version.
      prefs->mLastIgnoredVersionUpdate = newest;
    }
  } else if (forced && running.IsNewerOrEqual(newest)) {
    ShowInfoMessage(
        TString::Format(TString(u"You are running the latest version of $MProductString (%s)."),
                        running.ToString()),
        caption);
  }
}

}  // namespace velmora
