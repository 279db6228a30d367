#pragma once
// The page's requests to the game's web services: the browser's fetch, answers handed to the
// main thread through the main-thread queue (the page has one thread; the queue keeps them out
// of the call that started them, as on the desktop).

#include "engine/core/Http.h"
#include "engine/core/MainThreadQueue.h"

#include <map>

namespace td::web {

/// Owned by the page's game; the queue must outlive it. Answers that come after it is gone are
/// dropped by the page.
class WebHttp final : public IHttpClient {
public:
    explicit WebHttp(MainThreadQueue& mainThread) : mainThread_(mainThread) {}
    void Send(HttpRequest request, Done done) override;
    /// The page's answer to request id (td_web_http_done).
    void Answer(int id, int status, const char* body, const char* error);

private:
    MainThreadQueue& mainThread_;
    std::map<int, Done> pending_;
    int next_ = 1;
};

} // namespace td::web
