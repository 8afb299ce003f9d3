#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/message_center.h"
#include "base/util_codec.h"
#include "runtime/web/http_client.h"

namespace hestrel {

namespace {

using Callable = std::shared_ptr<ScriptCallable>;

web::HttpClient& Client() {
  // The queue first, so that it outlives the client at exit: a transfer that
  // ends while the process does still posts into a live queue.
  static web::HttpClient& client = (MessageCenter::PendingCount(), web::HttpClient::Shared());
  return client;
}

// CheckHttpUrl allows white space around the address; curl does not.
std::string_view TrimmedUrl(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Both script functions until the one call; taken out there, so they are let
// go on the main thread and a second run finds nothing.
struct Callbacks {
  Callable onResponse;
  Callable onError;
};

void Deliver(std::shared_ptr<Callbacks> callbacks, web::HttpResponse response) {
  MessageCenter::Call(MessageFunc::Native([callbacks, response = std::move(response)](const MessageArgs&) {
    Callable onResponse = std::move(callbacks->onResponse);
    Callable onError = std::move(callbacks->onError);
    Callable chosen = response.ok ? onResponse : onError;
    if (!chosen || !chosen->IsAlive()) return;
    chosen->Call(MessageArgs{response.ok ? response.body : response.error});
  }));
}

}  // namespace

void UtilCodec::HttpWebRequest(std::string_view url, Callable onResponse, Callable onError) {
  auto callbacks = std::make_shared<Callbacks>(Callbacks{std::move(onResponse), std::move(onError)});
  if (!CheckHttpUrl(url)) {
    Deliver(std::move(callbacks), web::HttpResponse::Failed("not an http or https address: " + std::string(url)));
    return;
  }
  Client().Get(std::string(TrimmedUrl(url)), [callbacks](web::HttpResponse r) { Deliver(callbacks, std::move(r)); });
}

}  // namespace hestrel
