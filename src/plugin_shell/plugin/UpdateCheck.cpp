#include "plugin_shell/plugin/UpdateCheck.h"

#include <curl/curl.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <new>
#include <sstream>

#include "foundation/product/Product.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemServices.h"
#include "plugin_shell/plugin/PlexaPrefs.h"

namespace velmora {

const char* const kUpdateCheckRequestBody =
    "{\"jsonrpc\":\"1.0\", \"id\":\"json\", \"method\":\"product-version-checker.get\", "
    "\"params\":[\"Plexa\", 1] }";

namespace {

TString Utf8Text(const std::string& text) {
  TString result;
  result.FromMultiByte(text.c_str(), kStringEncodingUtf8);
  return result;
}

TString StageOfStatus(int status, int version) {
  const TString number = IntToString(version);
  switch (status) {
    case 1: return TString(u"a") + number;
    case 2: return TString(u"b") + number;
    case 3: return TString(u"rc") + number;
    default: return TString();
  }
}

// Frees the handle and the header list on every way out.
struct TTransfer {
  CURL* mpHandle = nullptr;
  curl_slist* mpHeaders = nullptr;
  ~TTransfer() {
    curl_slist_free_all(mpHeaders);
    if (mpHandle) {
      curl_easy_cleanup(mpHandle);
    }
    curl_global_cleanup();
  }
};

}  // namespace

TUpdateCheckService& UpdateCheckService() {
  static TUpdateCheckService sService{.mpOpenUrl = &OpenUrl};
  return sService;
}

size_t AppendReplyBytes(char* data, size_t size, size_t count, void* reply) {
  auto* pReply = static_cast<std::string*>(reply);
  const size_t bytes = size * count;
  if (bytes > kUpdateCheckMaxReplySize - pReply->size()) {
    return 0;
  }
  try {
    pReply->append(data, bytes);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return bytes;
}

bool QueryLatestVersion(TProductVersion& newest, TString& error) {
  newest = TProductVersion();
  error = TString();
  const TUpdateCheckService& service = UpdateCheckService();
  if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
    error = TString(u"Failed to initialize curl.");
    return false;
  }
  TTransfer transfer;
  transfer.mpHandle = curl_easy_init();
  if (!transfer.mpHandle) {
    error = TString(u"Failed to create curl handle.");
    return false;
  }
  CURL* curl = transfer.mpHandle;
  transfer.mpHeaders = curl_slist_append(transfer.mpHeaders, "Accept: application/json");
  transfer.mpHeaders = curl_slist_append(transfer.mpHeaders, "Content-Type: application/json");
  std::string reply;
  curl_easy_setopt(curl, CURLOPT_URL, service.mAddress.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, service.mProtocols.c_str());
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, service.mProtocols.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "POST");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, transfer.mpHeaders);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, kUpdateCheckRequestBody);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "libcurl-agent/1.0");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, service.mTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendReplyBytes);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
  const CURLcode result = curl_easy_perform(curl);
  if (result != CURLE_OK) {
    error = TString::Format(TString(u"Failed to fetch url (%s) - '%s'."),
                            Utf8Text(service.mAddress), Utf8Text(curl_easy_strerror(result)));
    return false;
  }
  try {
    namespace pt = boost::property_tree;
    pt::ptree tree;
    std::istringstream stream(reply);
    pt::read_json(stream, tree);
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
  if (running.IsOlderThan(newest) && (forced || ignored.IsOlderThan(newest))) {
    const TString question = TString::Format(
        TString(u"A new version of $MProductString (%s) is available on the Velmora web "
                u"site.\n\nDo you want to download it now?"),
        newest.ToString());
    if (AskYesNo(question, caption) == 1) {
      UpdateCheckService().mpOpenUrl(ExpandProductMacros(TString(u"$MProductDownloadURL")));
    } else if (prefs) {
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
