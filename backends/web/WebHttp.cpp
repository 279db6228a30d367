/*
 * Passes web requests to the page and brings the answers back. Send parks the callback under a
 * fresh id, and Answer finds it by that id and posts it to the main-thread queue. A refused
 * address takes the same queue, so the callback does not run inside Send.
 */
#include "backends/web/WebHttp.h"

#include "backends/web/WebBindings.h"

namespace td::web {

void WebHttp::Send(HttpRequest request, Done done) {
    auto starts = [&](const char* scheme) { return request.url.rfind(scheme, 0) == 0; };
    if (!starts("http://") && !starts("https://")) {
        mainThread_.Post([done = std::move(done)] {
            HttpResponse refused;
            refused.error = "not an http:// or https:// address";
            done(refused);
        });
        return;
    }
    std::string headers;
    for (const auto& [name, value] : request.headers)
        headers += name + ": " + value + "\n";
    int id = next_++;
    // Stored before the page is called, so that an answer finds its callback however early it
    // comes.
    pending_[id] = std::move(done);
    td_http_send(id, request.method.c_str(), request.url.c_str(), headers.c_str(),
                 request.body.c_str(), int(request.timeoutSeconds * 1000));
}

void WebHttp::Answer(int id, int status, const char* body, const char* error) {
    auto it = pending_.find(id);
    // An id already answered is gone from the map, so a callback is posted at most once.
    if (it == pending_.end()) return;
    HttpResponse response;
    response.status = status;
    response.body = body ? body : "";
    response.error = error ? error : "";
    if (response.body.size() > kHttpMostResponseBytes) {
        response = HttpResponse{};
        response.error = "the answer is larger than 1 MiB";
    }
    mainThread_.Post(
        [done = std::move(it->second), response = std::move(response)] { done(response); });
    pending_.erase(it);
}

} // namespace td::web
