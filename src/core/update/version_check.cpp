/*
 * Takes the version address from a build-time host or from MIROVANE_UPDATE_URL, fetches a short
 * body from it with libcurl, and compares the number in the body with the program's own.
 * CheckForUpdates passes FetchText's result to DecideUpdate. An empty address skips the network
 * and hands DecideUpdate empty text, which gives FetchedVersionUnknown unless the own version is
 * unknown too. FetchText initialises libcurl once per process and checks the thread's stop flag
 * during each transfer.
 */
#include "core/update/version_check.h"

#include <curl/curl.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "core/common/cancel.h"
#include "core/common/text.h"

#ifndef MIROVANE_UPDATE_HOST
// With an empty host, ConfiguredUpdateAddresses offers no version address unless the environment
// names one.
#define MIROVANE_UPDATE_HOST ""
#endif

namespace mirovane {

const char* const kUpdateUserAgent = "Velquist/1.0 (Windows NT 6.1; WOW64; rv:54.0) VelquistVersionCheck/1.0";
const char* const kUnableToDetermineVersion = "We are unable to determine the current version. Please try again later";
const char* const kUpToDate = "You are Up To Date";

namespace {

constexpr size_t kMaxBody = 4096;  // a version text is a few bytes

// TakePiece and FetchText share this through CURLOPT_WRITEDATA for the length of one transfer.
struct Body {
    std::string text;
    bool tooLarge = false;
};

// libcurl hands the body over in pieces as they arrive.
size_t TakePiece(char* data, size_t size, size_t count, void* state) {
    Body& body = *static_cast<Body*>(state);
    const size_t bytes = size * count;
    if (body.text.size() + bytes > kMaxBody) {
        body.tooLarge = true;
        return 0;  // ends the transfer with an error
    }
    body.text.append(data, bytes);
    return bytes;
}

struct CurlCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// "scheme://authority" of an address, or empty.
std::string SiteOf(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return {};
    return url.substr(0, url.find('/', scheme + 3));
}

}  // namespace

// The environment variable, when it is set and non-empty, overrides the build host. The installer
// addresses follow whichever version address won; with neither, all three stay empty.
UpdateAddresses ConfiguredUpdateAddresses() {
    UpdateAddresses a;
    const std::string host = MIROVANE_UPDATE_HOST;
    if (!host.empty()) a.version = "https://" + host + "/download/ver/mirovane.txt";
    if (const char* url = std::getenv("MIROVANE_UPDATE_URL"); url && *url) a.version = url;
    const std::string site = SiteOf(a.version);
    if (!site.empty()) {
        a.exe = site + "/download/mirovane.exe";
        a.msi = site + "/download/mirovane.msi";
    }
    return a;
}

std::string FetchText(const std::string& url, std::chrono::milliseconds timeout) {
    static std::once_flag once;
    // curl_global_init is not itself thread-safe, so call_once runs it only once even when checks
    // start on several threads.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, CurlCleanup> curl(curl_easy_init());
    if (!curl) return {};
    // libcurl keeps only a pointer to the header list, so the list must live until perform
    // returns. The handle and the list are freed on every return.
    std::unique_ptr<curl_slist, ListCleanup> headers(curl_slist_append(nullptr, "Cache-Control: no-cache"));
    headers.reset(curl_slist_append(headers.release(), "Pragma: no-cache"));

    Body body;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Allows only http and https, both for the first request and for each of at most five
    // redirects.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, kUpdateUserAgent);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
    // An HTTP status of 400 or above makes the transfer fail, so an error page is never read as a
    // version.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    // Stops libcurl from using signals for its timeouts, which is needed when several threads are
    // running.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // The same limit covers both connecting and the whole transfer.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, TakePiece);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    // A stop of the thread's work ends the transfer at curl's next check.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    // libcurl calls this only because NOPROGRESS is 0. The unary + turns the captureless lambda
    // into the plain function pointer that the variadic setopt needs, and a non-zero return aborts
    // the transfer.
    curl_easy_setopt(
        c, CURLOPT_XFERINFOFUNCTION,
        +[](void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return StopRequested() ? 1 : 0; });
    if (curl_easy_perform(c) != CURLE_OK || body.tooLarge) return {};
    return Trim(body.text);
}

double ParseVersionNumber(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    // from_chars ignores the locale. The fixed format rejects exponents and ptr != end rejects
    // trailing text, so "7.21" gives 7.21 while " 7.21" or "7.21b" give 0.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return 0;
    return value;
}

UpdateCheck DecideUpdate(std::string_view ownVersion, std::string_view fetched) {
    using Outcome = UpdateCheck::Outcome;
    UpdateCheck check;
    check.fetched = Trim(fetched);
    // Both fields are filled whatever the outcome, so an empty fetch leaves vernum as "v".
    check.vernum = "v" + check.fetched;
    const double own = ParseVersionNumber(ownVersion);
    const double latest = ParseVersionNumber(check.fetched);
    // !(x > 0) also catches zero, negative numbers and NaN. The own version is judged first, so
    // when both versions are unknown the outcome is OwnVersionUnknown.
    if (!(own > 0)) {
        check.outcome = Outcome::OwnVersionUnknown;
        check.message = kUnableToDetermineVersion;
    } else if (!(latest > 0)) {
        check.outcome = Outcome::FetchedVersionUnknown;
        check.message = kUnableToDetermineVersion;
    } else if (own >= latest) {
        check.outcome = Outcome::UpToDate;
        check.message = kUpToDate;
    } else {
        check.outcome = Outcome::NewerVersion;
        check.message = "There is a newer version v" + check.fetched + " available for download";
    }
    return check;
}

UpdateCheck CheckForUpdates(std::string_view ownVersion, const std::string& versionUrl,
                            std::chrono::milliseconds timeout) {
    return DecideUpdate(ownVersion, versionUrl.empty() ? std::string() : FetchText(versionUrl, timeout));
}

}  // namespace mirovane
