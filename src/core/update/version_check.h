#pragma once
// The online version check: one HTTP GET of a short text holding the number
// of the newest version, compared with the program's own.
//
// The vendor's host is a build setting (MIROVANE_UPDATE_HOST, empty by
// default: then no address exists and the check never goes to the network);
// the environment variable MIROVANE_UPDATE_URL replaces the version address
// at run time.

#include <chrono>
#include <string>
#include <string_view>

namespace mirovane {

extern const char* const kUpdateUserAgent;  // "Velquist/1.0 (Windows NT 6.1; ...) VelquistVersionCheck/1.0"
extern const char* const kUnableToDetermineVersion;
extern const char* const kUpToDate;  // "You are Up To Date"

struct UpdateAddresses {
    std::string version;  // empty: not configured
    std::string exe;      // "/download/mirovane.exe" on the same site
    std::string msi;      // "/download/mirovane.msi" on the same site
};

// The addresses of this build, the version address taken from
// MIROVANE_UPDATE_URL when that is set; the installers lie on the site of
// the version address.
UpdateAddresses ConfiguredUpdateAddresses();

// The body at `url`, trimmed. Sent with the user-agent text, bypassing
// caches, through the proxy the environment names (http_proxy, https_proxy,
// no_proxy). Only http and https are spoken. Any failure (no network,
// unknown host, an HTTP error status, no answer within `timeout`, a body
// larger than a few kilobytes) gives the empty text, as does a stop
// requested through the thread's stop token (core/common/cancel.h).
std::string FetchText(const std::string& url, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// A version text as a number: a decimal number with "." as its separator
// whatever the locale (the version file is written that way); 0 when the
// text is anything else.
double ParseVersionNumber(std::string_view text);

struct UpdateCheck {
    enum class Outcome { OwnVersionUnknown, FetchedVersionUnknown, UpToDate, NewerVersion };
    Outcome outcome = Outcome::FetchedVersionUnknown;
    std::string fetched;  // F, the trimmed body
    std::string vernum;   // "v" + F
    std::string message;  // the text shown: a message box's, or the update window's label
};

// The decision on an own version text and a fetched text. Numbers are
// compared, not dotted parts: 7.3 is newer than 7.20, 7.100 older.
UpdateCheck DecideUpdate(std::string_view ownVersion, std::string_view fetched);

// Fetches `versionUrl` (nothing when it is empty) and decides.
UpdateCheck CheckForUpdates(std::string_view ownVersion, const std::string& versionUrl,
                            std::chrono::milliseconds timeout = std::chrono::seconds(5));

}  // namespace mirovane
