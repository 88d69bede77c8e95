/*
 * Tests the update check: CheckForUpdates fetches a version text from a local HttpServer, compares
 * it as a number with the program's own version, and reports an Outcome, a message and the fetched
 * text. Other tests cover failing fetches, stopping a fetch through StopScope, DecideUpdate on an
 * own version that is no number, and how the update addresses come from MIROVANE_UPDATE_URL.
 */
#include "core/update/version_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stop_token>
#include <string>
#include <vector>

#include "core/common/cancel.h"
#include "support/http_server.h"

namespace mirovane {
namespace {

using testing::HttpServer;
using Outcome = UpdateCheck::Outcome;
using namespace std::chrono_literals;

class VersionCheck : public ::testing::Test {
protected:
    // A proxy named by the environment must not take the local requests.
    void SetUp() override { ::setenv("no_proxy", "127.0.0.1", 1); }
};

TEST_F(VersionCheck, FetchedTextsAgainstALocalServer) {
    const std::string newer = "There is a newer version v7.21 available for download";
    struct Case {
        int status;
        std::string body;
        Outcome outcome;
        std::string message;
    };
    // Own version is 7.20, compared as a decimal number: "7.2" equals it, "7.3" is larger and
    // "7.100" is smaller. A 404 with a valid body, a body padded past 10,000 bytes, a comma and an
    // empty body all give the unable message, while whitespace around the number is trimmed.
    const std::vector<Case> cases = {
        {200, "7.20", Outcome::UpToDate, kUpToDate},
        {200, "7.2", Outcome::UpToDate, kUpToDate},
        {200, " 7.21\r\n", Outcome::NewerVersion, newer},
        // Numbers, not dotted parts.
        {200, "7.3", Outcome::NewerVersion, "There is a newer version v7.3 available for download"},
        {200, "7.100", Outcome::UpToDate, kUpToDate},
        {200, "<html><body>Not here</body></html>", Outcome::FetchedVersionUnknown, kUnableToDetermineVersion},
        {404, "7.30", Outcome::FetchedVersionUnknown, kUnableToDetermineVersion},
        {200, "7.30" + std::string(10000, ' '), Outcome::FetchedVersionUnknown, kUnableToDetermineVersion},
        {200, "7,30", Outcome::FetchedVersionUnknown, kUnableToDetermineVersion},
        {200, "", Outcome::FetchedVersionUnknown, kUnableToDetermineVersion},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 40));
        HttpServer server({c.status, c.body});
        const UpdateCheck check = CheckForUpdates("7.20", server.Url());
        EXPECT_EQ(check.outcome, c.outcome);
        EXPECT_EQ(check.message, c.message);
        const std::string request = server.LastRequest();
        // rfind from 0 can only match at the start, so the request must begin with this exact
        // line.
        EXPECT_EQ(request.rfind("GET /download/ver/mirovane.txt HTTP/1.1\r\n", 0), 0u) << request;
        EXPECT_NE(request.find(std::string("\r\nUser-Agent: ") + kUpdateUserAgent + "\r\n"), std::string::npos);
        EXPECT_NE(request.find("\r\nCache-Control: no-cache\r\n"), std::string::npos);
    }
    // Whitespace is trimmed from fetched, and vernum is the fetched text with "v" in front.
    HttpServer server({200, "\t7.21 \n"});
    const UpdateCheck check = CheckForUpdates("7.20", server.Url());
    EXPECT_EQ(check.fetched, "7.21");
    EXPECT_EQ(check.vernum, "v7.21");
}

TEST_F(VersionCheck, NoAnswerGivesTheUnableMessage) {
    HttpServer silent({200, "", true});
    // A closed port, a server that never answers and an empty address all fail; the 300 ms limit
    // keeps the silent case short. With nothing fetched, vernum is just "v".
    for (const std::string& url : {HttpServer::ClosedPortUrl(), silent.Url(), std::string()}) {
        const UpdateCheck check = CheckForUpdates("7.20", url, 300ms);
        EXPECT_EQ(check.outcome, Outcome::FetchedVersionUnknown) << url;
        EXPECT_EQ(check.message, kUnableToDetermineVersion);
        EXPECT_EQ(check.vernum, "v");
    }
    // A file address gives nothing, just as a failed request does.
    EXPECT_EQ(FetchText("file:///etc/hostname"), "");
}

// Ending the program ends a check under way: a stopped request gives
// nothing, although the server answers.
TEST_F(VersionCheck, StopEndsTheRequest) {
    HttpServer server({200, "7.21"});
    // This first fetch shows the server does answer, so the empty result below comes from the
    // stop.
    EXPECT_EQ(FetchText(server.Url()), "7.21");
    std::stop_source stop;
    stop.request_stop();
    // The scope makes the already stopped token apply to fetches made inside it.
    const StopScope scope(stop.get_token());
    EXPECT_EQ(FetchText(server.Url()), "");
}

TEST_F(VersionCheck, OwnVersionThatIsNoNumber) {
    // "0" and "-1" show the own version must be a positive number, and "inf" is refused too.
    for (const char* own : {"", "seven", "7,20", "0", "-1", "inf"})
        EXPECT_EQ(DecideUpdate(own, "7.21").outcome, Outcome::OwnVersionUnknown) << own;
}

TEST_F(VersionCheck, AddressesFollowTheEnvironment) {
    ::setenv("MIROVANE_UPDATE_URL", "http://127.0.0.1:8123/ver/latest.txt", 1);
    UpdateAddresses a = ConfiguredUpdateAddresses();
    EXPECT_EQ(a.version, "http://127.0.0.1:8123/ver/latest.txt");
    // The download addresses keep the scheme, host and port of the version address and take their
    // own paths under /download.
    EXPECT_EQ(a.exe, "http://127.0.0.1:8123/download/mirovane.exe");
    EXPECT_EQ(a.msi, "http://127.0.0.1:8123/download/mirovane.msi");
    ::unsetenv("MIROVANE_UPDATE_URL");
    // This build names no host: no address, so the check stays off the network.
    a = ConfiguredUpdateAddresses();
    EXPECT_EQ(a.version, "");
    EXPECT_EQ(a.exe, "");
}

}  // namespace
}  // namespace mirovane
