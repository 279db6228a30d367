/*
 * Queues web requests and performs them one at a time on a worker thread. Send adds a job under
 * the mutex, Run takes the oldest one and Perform carries it out with libcurl, whose callbacks
 * fill a Transfer on the worker's stack. The finished response is posted to the main-thread queue,
 * where the caller's function runs. Failures travel the same way, as text in the response's error.
 * The stopping flag ends both the wait for jobs and a running transfer.
 */
#include "backends/sdl/CurlHttp.h"

#include "engine/core/CrashReporter.h"
#include "engine/core/MainThreadQueue.h"

#include <SDL2/SDL_loadso.h>
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <type_traits>

namespace td::sdl {
namespace {

/// libcurl's functions, from the library opened the first time a client is made.
struct CurlLibrary {
    void* handle = nullptr;
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;

    /// Null, with the reason in error, when the library or one of its functions is missing.
    static const CurlLibrary* Get(std::string& error) {
        // Both statics are set up once, even if several threads call at the same time. A failed
        // load is therefore remembered and not tried again: later calls get null and the same
        // reason.
        static std::string failure;
        static const CurlLibrary* library = []() -> const CurlLibrary* {
            static CurlLibrary c;
            for (const char* name : {"libcurl.so.4", "libcurl-gnutls.so.4", "libcurl.so"})
                if ((c.handle = SDL_LoadObject(name))) break;
            if (!c.handle) {
                failure = SDL_GetError();
                return nullptr;
            }
            bool complete = true;
            // Takes the pointer type from the field it fills, so each call needs only the field
            // and the symbol's name. One missing symbol leaves complete false, whatever the later
            // ones give.
            auto bind = [&](auto& function, const char* name) {
                function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                    SDL_LoadFunction(c.handle, name));
                complete = complete && function;
            };
            bind(c.global_init, "curl_global_init");
            bind(c.easy_init, "curl_easy_init");
            bind(c.easy_setopt, "curl_easy_setopt");
            bind(c.easy_perform, "curl_easy_perform");
            bind(c.easy_getinfo, "curl_easy_getinfo");
            bind(c.easy_cleanup, "curl_easy_cleanup");
            bind(c.easy_strerror, "curl_easy_strerror");
            bind(c.slist_append, "curl_slist_append");
            bind(c.slist_free_all, "curl_slist_free_all");
            if (!complete) {
                failure = "a function is missing from libcurl";
                return nullptr;
            }
            // Once, on the thread that makes the first client, before any request.
            if (c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
                failure = "libcurl could not start";
                return nullptr;
            }
            return &c;
        }();
        if (!library) error = failure;
        return library;
    }
};

// What the callbacks share during one request; libcurl hands it back to them as the user pointer.
struct Transfer {
    HttpResponse response;
    bool tooLarge = false;
    const std::atomic<bool>* stopping = nullptr;
};

// May be called many times for one body. The size is tested before appending, so the stored body
// never exceeds the limit, while one of exactly that size is accepted. Returning less than n makes
// libcurl fail the transfer, and tooLarge tells Perform why.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    std::size_t n = size * count;
    if (t.response.body.size() + n > kHttpMostResponseBytes) {
        t.tooLarge = true;
        return 0; // ends the transfer
    }
    t.response.body.append(data, n);
    return n;
}

// Called once per header line. For "Content-Type: text/html\r\n" the colon is at 12, start is 14
// and end is 22, which gives "content-type" and "text/html". Repeated headers stay separate
// entries, in order of arrival.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    std::string line(data, size * count);
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) return size * count; // the status line, or the end
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // With nothing after the colon, as in "X-Empty:\r\n", start lands on the \r at 8 and end on
    // the colon at 7, so the value is empty.
    std::size_t start = line.find_first_not_of(" \t", colon + 1);
    std::size_t end = line.find_last_not_of(" \t\r\n");
    std::string value =
        start == std::string::npos || end < start ? "" : line.substr(start, end - start + 1);
    t.response.headers.emplace_back(std::move(name), std::move(value));
    return size * count;
}

// libcurl calls this regularly during a transfer, and a nonzero result aborts it. This keeps the
// destructor's join from waiting out the full timeout.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->stopping->load() ? 1 : 0;
}

bool AllowedMethod(const std::string& method) {
    return method == "GET" || method == "POST" || method == "PUT" || method == "DELETE";
}

bool AllowedUrl(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

} // namespace

CurlHttp::CurlHttp(MainThreadQueue& mainThread) : mainThread_(mainThread) {
    // Must come before the thread starts, because the worker reads curl_ and loadError_ without a
    // lock. The worker runs even when loading failed, so that requests still get an answer.
    curl_ = CurlLibrary::Get(loadError_);
    worker_ = std::thread([this] { Run(); });
}

CurlHttp::~CurlHttp() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so the worker cannot miss the wake-up between testing the flag and
        // going to sleep.
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    worker_.join();
    alive_.reset(); // answers already posted find it gone and are dropped
}

void CurlHttp::Send(HttpRequest request, Done done) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back({std::move(request), std::move(done)});
    }
    wake_.notify_one();
}

void CurlHttp::Run() {
    PrepareThreadForCrashReports();
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Stopping goes before any job still queued.
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The lock is released by now, so Send does not block while a transfer runs.
        HttpResponse response = Perform(job.request);
        std::weak_ptr<char> alive = alive_;
        mainThread_.Post([alive, done = std::move(job.done), response = std::move(response)] {
            if (!alive.expired() && done) done(response);
        });
    }
}

HttpResponse CurlHttp::Perform(const HttpRequest& request) {
    Transfer t;
    t.stopping = &stopping_;
    if (!AllowedMethod(request.method) || !AllowedUrl(request.url)) {
        t.response.error = "refused to send " + request.method + " to a non-web address";
        return t.response;
    }
    if (!curl_) {
        t.response.error = "no HTTP library: " + loadError_;
        return t.response;
    }
    // curl_ is a void pointer so that the header needs no libcurl types.
    const CurlLibrary& c = *static_cast<const CurlLibrary*>(curl_);
    CURL* curl = c.easy_init();
    if (!curl) {
        t.response.error = "the HTTP library could not start a request";
        return t.response;
    }
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers)
        headers = c.slist_append(headers, (name + ": " + value).c_str());
    c.easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // Only the web's schemes, also for redirects, which are not followed anyway.
    c.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    c.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which is unsuitable outside a
    // single-threaded program.
    c.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The whole request and the connecting phase have separate limits: 10 seconds gives 10000 ms
    // and 5000 ms, 2.5 seconds gives 2500 ms for both.
    c.easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(request.timeoutSeconds * 1000));
    c.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                  long(std::min(request.timeoutSeconds, 5.0) * 1000));
    c.easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.method == "POST" || request.method == "PUT") {
        // libcurl keeps this pointer without copying the body, so the request must live until
        // easy_perform returns. The explicit size lets a body contain zero bytes.
        c.easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        c.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    }
    c.easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    c.easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    c.easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    c.easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    c.easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    // Without this libcurl would not call OnProgress.
    c.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    c.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    c.easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    CURLcode code = c.easy_perform(curl);
    long status = 0;
    // Read before easy_cleanup, which frees the handle. The header list is likewise freed only
    // after the transfer that uses it.
    c.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    c.slist_free_all(headers);
    c.easy_cleanup(curl);
    // Tested first, because the refused body also makes code an error, with a less useful text.
    // Either failure discards the partial body and headers.
    if (t.tooLarge) {
        t.response = {};
        t.response.error =
            "the answer was larger than " + std::to_string(kHttpMostResponseBytes / 1024) + " KiB";
    } else if (code != CURLE_OK) {
        t.response = {};
        t.response.error = c.easy_strerror(code);
    } else {
        // An HTTP error such as 404 ends up here too: the transfer itself worked, so error is left
        // alone.
        t.response.status = int(status);
    }
    return t.response;
}

} // namespace td::sdl
