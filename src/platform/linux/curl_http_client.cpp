/*
 * Runs web requests on the Qt event loop through libcurl's socket interface, without a thread of
 * its own. A request is filed under a fresh id and started on the next turn of the loop; libcurl
 * then says which sockets and timeout to wait for, and each wake-up goes through act, which drives
 * libcurl and collects finished transfers. Redirects are followed here, one libcurl handle per
 * hop, so that headers and credentials can be chosen anew for each address. Whatever takes a
 * request out of the map first settles it, so its completion runs at most once.
 */
#include "platform/linux/curl_http_client.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>

#include "base/unicode.h"
#include "platform/linux/qt_text.h"

namespace tarn {
namespace {

constexpr int kMaxRedirects = 10;
// The status line and header lines of an answer, interim answers and
// trailers included.
constexpr size_t kHeadLimit = 64 * 1024;

bool sameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// Header names compare without regard to case; a later one replaces an earlier one.
void setHeaders(HttpHeaders& into, const HttpHeaders& from) {
    for (const auto& header : from) {
        std::erase_if(into, [&](const auto& old) { return sameName(old.first, header.first); });
        into.push_back(header);
    }
}

// Ports are compared with the scheme's default filled in, so https with no port equals https with
// port 443, while http and https on one host differ.
bool sameOrigin(const QUrl& a, const QUrl& b) {
    auto port = [](const QUrl& url) { return url.port(url.scheme() == "https" ? 443 : 80); };
    return a.scheme() == b.scheme() && a.host() == b.host() && port(a) == port(b);
}

// Uses a larger unit only when it divides evenly, so no figure is rounded: 65536 is "64 KiB", 1536
// stays "1536 bytes".
std::string sizeText(size_t bytes) {
    constexpr size_t kibibyte = 1024, mebibyte = 1024 * 1024;
    if (bytes >= mebibyte && bytes % mebibyte == 0)
        return std::to_string(bytes / mebibyte) + " MiB";
    if (bytes >= kibibyte && bytes % kibibyte == 0)
        return std::to_string(bytes / kibibyte) + " KiB";
    return std::to_string(bytes) + " bytes";
}

// A token names a header; a value holds visible characters, spaces and tabs
// only (RFC 9110), so no byte of it can end the line or confuse a terminal.
bool sendable(std::string_view name, std::string_view value) {
    constexpr std::string_view kTokenMarks = "!#$%&'*+-.^_`|~";
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && kTokenMarks.find(static_cast<char>(c)) == std::string_view::npos)
            return false;
    // Bytes from 0x80 up pass, so UTF-8 text in a value is accepted; carriage return and line feed
    // do not.
    return std::none_of(value.begin(), value.end(),
                        [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; });
}

// The languages a browser on this desktop asks for, worked out once.
const std::string& acceptLanguage() {
    // A system locale de_DE gives "de-DE,en,*" and en_GB gives "en-GB,*". Being static, it keeps
    // the first answer if the locale changes later.
    static const std::string languages = [] {
        const QString name = QLocale::system().name().replace('_', '-');
        if (name.isEmpty() || name == "C") return std::string("en,*");
        if (name.startsWith("en-")) return name.toStdString() + ",*";
        return name.toStdString() + ",en,*";
    }();
    return languages;
}

// libcurl, with the TLS, name and compression libraries it brings, is loaded
// for the first request: linked to the program, they cost the idle app more
// than 4 MiB of memory.
struct CurlLibrary {
    // Each pointer has the type of the real function, taken from the curl header without linking
    // to it; decltype does not evaluate the name.
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_setopt) multi_setopt = nullptr;
    decltype(&::curl_multi_socket_action) multi_socket_action = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

// Null when libcurl cannot be loaded.
const CurlLibrary* curlLibrary() {
    // Loaded once per process, and a failure is remembered too: later requests do not try again.
    // The handle is never closed, so the pointers stay good until exit.
    static const std::optional<CurlLibrary> library = []() -> std::optional<CurlLibrary> {
        void* handle = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!handle) return std::nullopt;
        bool found = true;
        auto load = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                ::dlsym(handle, name));
            found = found && function;
        };
        CurlLibrary curl;
        load(curl.global_init, "curl_global_init");
        load(curl.multi_init, "curl_multi_init");
        load(curl.multi_setopt, "curl_multi_setopt");
        load(curl.multi_socket_action, "curl_multi_socket_action");
        load(curl.multi_info_read, "curl_multi_info_read");
        load(curl.multi_add_handle, "curl_multi_add_handle");
        load(curl.multi_remove_handle, "curl_multi_remove_handle");
        load(curl.multi_cleanup, "curl_multi_cleanup");
        load(curl.easy_init, "curl_easy_init");
        load(curl.easy_setopt, "curl_easy_setopt");
        load(curl.easy_getinfo, "curl_easy_getinfo");
        load(curl.easy_cleanup, "curl_easy_cleanup");
        load(curl.easy_strerror, "curl_easy_strerror");
        load(curl.slist_append, "curl_slist_append");
        load(curl.slist_free_all, "curl_slist_free_all");
        // global_init must come before the other libcurl calls, and it runs only if every function
        // was found.
        if (!found || curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return std::nullopt;
        return curl;
    }();
    return library ? &*library : nullptr;
}

// What a person can read for what libcurl reports.
std::string describe(CURLcode code, long osError, std::string_view detail) {
    // osError is the errno libcurl kept, 0 if none; detail is the text from the transfer's error
    // buffer, which may be empty. Where libcurl's code is too coarse these two choose the
    // sentence.
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return "the request timed out";
        case CURLE_COULDNT_RESOLVE_HOST:
            return "Host not found";
        case CURLE_COULDNT_RESOLVE_PROXY:
            return "Proxy not found";
        case CURLE_COULDNT_CONNECT:
            return osError != 0 ? std::strerror(static_cast<int>(osError)) : "Connection refused";
        case CURLE_GOT_NOTHING:
            return "the server closed the connection without answering";
        case CURLE_PARTIAL_FILE:
            return "the server closed the connection before the answer ended";
        case CURLE_UNSUPPORTED_PROTOCOL:  // the address was checked: an answer in HTTP/0.9
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_HTTP3:
            return "the server's answer is not valid HTTP";
        case CURLE_BAD_CONTENT_ENCODING:
            return "the server's compressed answer is damaged";
        case CURLE_PEER_FAILED_VERIFICATION:
            // The code is the same for a wrong name and an untrusted issuer; only the text tells
            // them apart.
            if (detail.find("subject name") != std::string_view::npos ||
                detail.find("host name") != std::string_view::npos)
                return "the server's certificate is for another name";
            return "the server's certificate is not trusted";
        case CURLE_SSL_CONNECT_ERROR:
            return "the secure connection could not be made";
        case CURLE_URL_MALFORMAT:
            return "the address is not valid";
        case CURLE_SSL_CACERT_BADFILE: {
            // libcurl: "error setting certificate file: <path>", missing or not PEM alike.
            constexpr std::string_view kPrefix = "error setting certificate file: ";
            if (detail.starts_with(kPrefix))
                return "the certificate file " + std::string(detail.substr(kPrefix.size())) +
                       " cannot be read";
            return "the certificate file cannot be read";
        }
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            if (detail.starts_with("CONNECT tunnel failed")) return "Proxy denied connection";
            if (osError != 0) return std::strerror(static_cast<int>(osError));
            return "the connection failed";
        default:
            return detail.empty() ? curlLibrary()->easy_strerror(code) : std::string(detail);
    }
}

}  // namespace

// The event loop side of libcurl. As a QObject it is the context for its timers and notifiers, so
// none of their callbacks runs after it is destroyed.
class CurlHttpClient::Engine : public QObject {
public:
    Engine() {
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    }

    ~Engine() override {
        // Requests that go with the client are dropped unanswered.
        for (auto& [id, transfer] : transfers_) release(*transfer);
        transfers_.clear();
        // Transfers are removed before the multi handle goes, as libcurl requires. Its callbacks
        // may still run during the cleanup; timer_ and watches_ are alive until this body ends.
        if (multi_) curl_->multi_cleanup(multi_);
    }

    // Registers the request and returns at once; the deadline starts counting now, before the
    // transfer does.
    TaskHandle get(HttpRequest request, Completion done) {
        if (!curl_) curl_ = curlLibrary();
        if (curl_ && !multi_) openMulti();
        const uint64_t id = ++lastId_;
        auto transfer = std::make_unique<Transfer>();
        transfer->id = id;
        transfer->deadline = std::chrono::steady_clock::now() + request.timeout;
        transfer->origin = QUrl(qs(request.url));
        transfer->request = std::move(request);
        transfer->done = std::move(done);
        Lifetime lifetime = transfer->pending.lifetime();
        transfers_.emplace(id, std::move(transfer));
        // Started from the event loop, so that even an address refused at
        // once is answered after get returns, as every other answer is.
        QTimer::singleShot(0, this, [this, id] {
            auto found = transfers_.find(id);
            if (found == transfers_.end()) return;
            if (!multi_)
                return finish(id, fail(HttpError{"web requests are not available on this "
                                                 "computer: libcurl cannot be loaded"}));
            startHop(*found->second, found->second->origin);
        });
        // The handle may outlive the client, so it holds a guarded pointer and an id, not the
        // transfer itself.
        QPointer<Engine> self(this);
        return TaskHandle(std::move(lifetime), [self, id] {
            if (self) self->cancel(id);
        });
    }

private:
    // All state of one request across its hops. libcurl holds raw pointers to it and to its detail
    // buffer, so it lives on the heap at a fixed address and must outlast its easy handle.
    struct Transfer {
        uint64_t id = 0;
        HttpRequest request;
        Completion done;
        LifetimeGuard pending;
        std::chrono::steady_clock::time_point deadline;
        QUrl origin;  // the address asked for, credentials and all
        QUrl url;     // this hop's
        int redirects = 0;
        CURL* easy = nullptr;
        curl_slist* headerLines = nullptr;
        // What this hop received.
        std::string body;
        HttpHeaders headers;
        size_t headBytes = 0;
        bool interim = false;    // the head being read is a 1xx answer's
        bool headEnded = false;  // later lines are trailers
        // Why a callback stopped the transfer.
        std::optional<HttpError> stopped;
        char detail[CURL_ERROR_SIZE] = {};
    };

    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    // The callbacks get the engine as their user pointer. They are set before any transfer is
    // added, since adding one makes libcurl ask for its timer.
    void openMulti() {
        multi_ = curl_->multi_init();
        curl_->multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &Engine::onSocket);
        curl_->multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
        curl_->multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &Engine::onTimer);
        curl_->multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
        curl_->multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 8L);
    }

    // Starts the request at one address, the first or a redirect's. What the previous hop received
    // is cleared, while the redirect count and deadline carry over. A failed check finishes the
    // request and so destroys transfer; callers must not touch it afterwards.
    void startHop(Transfer& transfer, const QUrl& url) {
        release(transfer);
        transfer.url = url;
        transfer.body.clear();
        transfer.headers.clear();
        transfer.headBytes = 0;
        transfer.headEnded = false;
        transfer.detail[0] = '\0';
        if ((url.scheme() != "http" && url.scheme() != "https") || url.host().isEmpty())
            return finish(transfer.id,
                          fail(HttpError{"the address is not an http or https address"}));
        // Built afresh from the request for each hop, so origin headers sent to the first address
        // do not carry over to a redirect elsewhere.
        HttpHeaders headers = transfer.request.headers;
        if (sameOrigin(url, transfer.origin)) setHeaders(headers, transfer.request.originHeaders);
        const bool namesLanguage = std::any_of(headers.begin(), headers.end(), [](const auto& h) {
            return sameName(h.first, "Accept-Language");
        });
        if (!namesLanguage) headers.emplace_back("Accept-Language", acceptLanguage());
        for (const auto& [name, value] : headers) {
            if (!sendable(name, value))
                return finish(transfer.id,
                              fail(HttpError{"the header \"" + name + "\" cannot be sent"}));
            // libcurl sends an empty value only when the name ends with ';'.
            const std::string line = value.empty() ? name + ";" : name + ": " + value;
            transfer.headerLines = curl_->slist_append(transfer.headerLines, line.c_str());
        }
        // The deadline covers all hops: with 15 s allowed and 4.2 s used, 10800 ms remain.
        // Rounding up keeps a last fraction of a millisecond as 1, and zero must not reach
        // libcurl, which takes it as no timeout at all.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            transfer.deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return finish(transfer.id, fail(HttpError{"the request timed out"}));

        CURL* easy = transfer.easy = curl_->easy_init();
        curl_->easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
        // libcurl copies string options, so the temporary may go; the header list and the error
        // buffer are not copied and stay in the transfer.
        curl_->easy_setopt(easy, CURLOPT_URL, url.toEncoded().constData());
        curl_->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_->easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headerLines);
        curl_->easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");  // all it can decode
        curl_->easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        // Lets libcurl refuse an announced length over the limit before the body comes; onBody
        // covers what was not announced.
        curl_->easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                           static_cast<curl_off_t>(transfer.request.bodyLimit));
        curl_->easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_->easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Engine::onHeader);
        curl_->easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
        curl_->easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Engine::onBody);
        curl_->easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
        curl_->easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.detail);
        // The certificates OpenSSL programs trust, where the environment names them.
        if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file)
            curl_->easy_setopt(easy, CURLOPT_CAINFO, file);
        if (const char* folder = std::getenv("SSL_CERT_DIR"); folder && *folder)
            curl_->easy_setopt(easy, CURLOPT_CAPATH, folder);
        // The transfer does not run here: libcurl sets its timer through onTimer, and the work
        // begins in act.
        curl_->multi_add_handle(multi_, easy);
    }

    static HttpError headTooLarge() {
        return HttpError{"the response headers are larger than " + sizeText(kHeadLimit)};
    }

    // Called by libcurl once per header line, line end included. Returning fewer bytes than given
    // aborts the transfer, and ended then reports stopped instead of libcurl's own error.
    static size_t onHeader(char* data, size_t size, size_t count, void* user) {
        auto& transfer = *static_cast<Transfer*>(user);
        const size_t bytes = size * count;
        transfer.headBytes += bytes;
        if (transfer.headBytes > kHeadLimit) {
            transfer.stopped = headTooLarge();
            return 0;
        }
        std::string_view line(data, bytes);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        if (line.starts_with("HTTP/")) {
            // A new answer's head: an interim answer's headers are not the final ones.
            transfer.headers.clear();
            transfer.headEnded = false;
            const size_t space = line.find(' ');
            // "HTTP/1.1 103 Early Hints" has its space at 8 and a 1 after it, so it is interim;
            // "HTTP/2 200" is not.
            transfer.interim = space != std::string_view::npos && line.size() > space + 1 &&
                               line[space + 1] == '1';
            return bytes;
        }
        if (transfer.headEnded) return bytes;  // a trailer: counted, not kept
        if (line.empty()) {
            // After an interim head the next status line is still to come, so the head stays open.
            transfer.headEnded = !transfer.interim;
            return bytes;
        }
        // A line starting with a blank continues the header before it: "X: a" then " b" gives "a
        // b".
        if ((line.front() == ' ' || line.front() == '\t') && !transfer.headers.empty()) {
            transfer.headers.back().second += " " + std::string(unicode::trimSpacesAndTabs(line));
            return bytes;
        }
        const size_t colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos) return bytes;
        transfer.headers.emplace_back(
            std::string(line.substr(0, colon)),
            std::string(unicode::trimSpacesAndTabs(line.substr(colon + 1))));
        return bytes;
    }

    // Counts decoded bytes, so a small compressed answer cannot fill memory.
    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        auto& transfer = *static_cast<Transfer*>(user);
        const size_t bytes = size * count;
        // A body of exactly bodyLimit bytes is accepted; the first block that would pass it is not
        // stored.
        if (transfer.body.size() + bytes > transfer.request.bodyLimit) {
            transfer.stopped = tooLarge(transfer);
            return 0;
        }
        transfer.body.append(data, bytes);
        return bytes;
    }

    static HttpError tooLarge(const Transfer& transfer) {
        return HttpError{"the response is larger than " + sizeText(transfer.request.bodyLimit)};
    }

    static int onSocket(CURL*, curl_socket_t socket, int what, void* engine, void*) {
        static_cast<Engine*>(engine)->watch(socket, what);
        return 0;
    }

    // libcurl keeps one timeout for all transfers and restates it here; a negative value cancels
    // it. The cap of 24 hours keeps the cast to int in range. A zero delay still waits for the
    // loop, so libcurl is not re-entered from its own callback.
    static int onTimer(CURLM*, long milliseconds, void* engine) {
        auto& timer = static_cast<Engine*>(engine)->timer_;
        if (milliseconds < 0)
            timer.stop();
        else
            timer.start(static_cast<int>(std::min<long>(milliseconds, 24L * 3600 * 1000)));
        return 0;
    }

    void watch(curl_socket_t socket, int what) {
        if (what == CURL_POLL_REMOVE) {
            if (auto found = watches_.find(socket); found != watches_.end()) {
                retire(found->second.read);
                retire(found->second.write);
                watches_.erase(found);
            }
            return;
        }
        // The first word of a socket creates both notifiers; later calls only switch them.
        // CURL_POLL_INOUT has both bits set, so it enables the pair.
        Watch& watch = watches_[socket];
        if (!watch.read) {
            watch.read = notifier(socket, QSocketNotifier::Read, CURL_CSELECT_IN);
            watch.write = notifier(socket, QSocketNotifier::Write, CURL_CSELECT_OUT);
        }
        watch.read->setEnabled(what & CURL_POLL_IN);
        watch.write->setEnabled(what & CURL_POLL_OUT);
    }

    QSocketNotifier* notifier(curl_socket_t socket, QSocketNotifier::Type type, int event) {
        auto* notifier = new QSocketNotifier(socket, type, this);
        connect(notifier, &QSocketNotifier::activated, this,
                [this, socket, event] { act(socket, event); });
        return notifier;
    }

    // libcurl may close the socket and open another with the same number
    // before the event loop returns: the old notifier goes quiet at once.
    static void retire(QSocketNotifier* notifier) {
        if (!notifier) return;
        notifier->setEnabled(false);
        notifier->disconnect();
        // Deletion is deferred because this can run inside the notifier's own activated signal,
        // through act.
        notifier->deleteLater();
    }

    // Socket events and timeouts both come through here. Completions run in the loop below, after
    // libcurl has returned, so they may start or cancel requests freely.
    void act(curl_socket_t socket, int events) {
        int running = 0;
        curl_->multi_socket_action(multi_, socket, events, &running);
        // A completion may destroy the client and this engine with it; self turns null then, and
        // no member is touched again.
        QPointer<Engine> self(this);
        while (self) {
            int queued = 0;
            CURLMsg* message = curl_->multi_info_read(multi_, &queued);
            if (!message) break;
            if (message->msg != CURLMSG_DONE) continue;
            Transfer* transfer = nullptr;
            // Brings back the pointer set by CURLOPT_PRIVATE. The result is passed on by value,
            // since the message is void once its handle is removed.
            curl_->easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            // A completion may cancel other requests, whose messages go with them.
            ended(*transfer, message->data.result);
        }
    }

    // Settles a finished hop: an error, another hop or the answer. Order matters: a stop by
    // onHeader or onBody shows up as a libcurl write error, so stopped is looked at first. A
    // status that is not a followed redirect, such as 404, makes a response and not an error.
    void ended(Transfer& transfer, CURLcode code) {
        if (transfer.stopped) return finish(transfer.id, fail(*transfer.stopped));
        if (code == CURLE_FILESIZE_EXCEEDED) return finish(transfer.id, fail(tooLarge(transfer)));
        // One header line past libcurl's own 100 KiB never reaches onHeader:
        // libcurl calls it running out of memory (CURLE_TOO_LARGE from 8.6).
        constexpr auto kTooLarge = static_cast<CURLcode>(100);
        if ((code == CURLE_OUT_OF_MEMORY || code == kTooLarge) && !transfer.headEnded)
            return finish(transfer.id, fail(headTooLarge()));
        if (code != CURLE_OK) {
            long osError = 0;
            curl_->easy_getinfo(transfer.easy, CURLINFO_OS_ERRNO, &osError);
            return finish(transfer.id, fail(HttpError{describe(code, osError, transfer.detail)}));
        }
        long status = 0;
        curl_->easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
        const auto location = header(transfer.headers, "Location");
        if ((status == 301 || status == 302 || status == 303 || status == 307 || status == 308) &&
            location && !location->empty()) {
            // Location may be relative: "z" at /x/y leads to /x/z.
            QUrl next =
                transfer.url.resolved(QUrl::fromEncoded(QByteArray::fromStdString(*location)));
            if (next.scheme() != "http" && next.scheme() != "https")
                return finish(
                    transfer.id,
                    fail(HttpError{"redirected to an address that is not http or https"}));
            // Counts before comparing, so ten redirects are followed and the eleventh fails.
            if (++transfer.redirects > kMaxRedirects)
                return finish(transfer.id, fail(HttpError{"too many redirects"}));
            // The address's own credentials stay with its origin.
            if (sameOrigin(next, transfer.origin) && next.userInfo().isEmpty())
                next.setUserInfo(transfer.origin.userInfo(QUrl::FullyEncoded), QUrl::TolerantMode);
            return startHop(transfer, next);
        }
        HttpResponse response;
        response.status = static_cast<int>(status);
        response.headers = std::move(transfer.headers);
        response.body = std::move(transfer.body);
        finish(transfer.id, std::move(response));
    }

    static std::optional<std::string> header(const HttpHeaders& headers, std::string_view name) {
        std::optional<std::string> found;
        for (const auto& [key, value] : headers)
            if (sameName(key, name)) found = value;
        return found;
    }

    // Ends a request with an answer or an error. It leaves the map and frees its libcurl handle
    // before done runs, so done may call get, cancel its own handle or destroy the client. The
    // call to done stays last because the engine may be gone after it.
    void finish(uint64_t id, Result<HttpResponse, HttpError> result) {
        auto node = transfers_.extract(id);
        if (node.empty()) return;
        std::unique_ptr<Transfer> transfer = std::move(node.mapped());
        release(*transfer);
        transfer->pending.end();
        Completion done = std::move(transfer->done);
        transfer.reset();
        if (done) done(std::move(result));
    }

    // As finish, but done is destroyed uncalled. Cancelling after the answer finds nothing and
    // does nothing.
    void cancel(uint64_t id) {
        auto node = transfers_.extract(id);
        if (node.empty()) return;
        release(*node.mapped());
        node.mapped()->pending.end();
    }

    // Frees what libcurl holds for one hop; calling it twice does no harm. The easy handle leaves
    // the multi handle before its cleanup, and the header list goes last because the handle still
    // points to it.
    void release(Transfer& transfer) {
        if (!curl_) return;
        if (transfer.easy) {
            curl_->multi_remove_handle(multi_, transfer.easy);
            curl_->easy_cleanup(transfer.easy);
            transfer.easy = nullptr;
        }
        curl_->slist_free_all(transfer.headerLines);
        transfer.headerLines = nullptr;
    }

    const CurlLibrary* curl_ = nullptr;
    CURLM* multi_ = nullptr;
    QTimer timer_;
    std::map<curl_socket_t, Watch> watches_;
    std::map<uint64_t, std::unique_ptr<Transfer>> transfers_;
    // Ids start at 1 and are not reused, so a late cancel cannot hit a newer request.
    uint64_t lastId_ = 0;
};

CurlHttpClient::CurlHttpClient() : engine_(std::make_unique<Engine>()) {}

CurlHttpClient::~CurlHttpClient() = default;

TaskHandle CurlHttpClient::get(HttpRequest request, Completion done) {
    return engine_->get(std::move(request), std::move(done));
}

}  // namespace tarn
