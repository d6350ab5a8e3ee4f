#pragma once

#include <cstddef>
#include <string>

#include "foundation/system/ProductVersion.h"
#include "foundation/text/String.h"

namespace velmora {

// Where the version check asks and how long it may take; tests point it at
// a server of their own and catch the browser.
struct TUpdateCheckService {
  std::string mAddress = "https://www.velmora.example/services/json-rpc";
  long mTimeoutSeconds = 5;
  // The schemes the address and its redirects may use.
  std::string mProtocols = "https";
  // Shows the download page; the desktop's browser by default.
  bool (*mpOpenUrl)(const TString& url) = nullptr;
};
TUpdateCheckService& UpdateCheckService();

// The request the service answers: one JSON-RPC call.
extern const char* const kUpdateCheckRequestBody;
// The transfers' library, opened at the first check.
extern const char* const kCurlLibrary;

// Asks the service for the newest released version. False with a text of
// what failed: no transfer, or a reply without the version.
bool QueryLatestVersion(TProductVersion& newest, TString& error);

// The longest reply kept; a version answer is a few hundred bytes.
inline constexpr size_t kUpdateCheckMaxReplySize = 64 * 1024;

// The transfer's write callback: appends the bytes to the std::string at
// `reply`; a reply that can't grow or would pass the limit ends the
// transfer.
size_t AppendReplyBytes(char* data, size_t size, size_t count, void* reply);

// Asks the service and offers a newer version, once per version unless the
// user asks (forced 1). An automatic check (forced 0) does nothing while
// checks are off. GUI role; blocks for at most the time-out.
void RunUpdateCheck(int forced);

}  // namespace velmora
