/*
 * Tests the web service client over real connections to servers on the loopback interface,
 * checking both what it sends and what it reports. A typical test sets a reply, starts a request
 * with the callbacks of an Outcome and calls Finish, which runs the queued callbacks on the test's
 * thread and verifies that exactly one came. Replies a proper HTTP server would not produce come
 * from RawReplyServer, and the certificate test opens a listener of its own. The thread pool and
 * the debug sink belong to the whole process, so tests that occupy or replace them must give them
 * back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <numeric>
#include <thread>
#include <utility>
#include <vector>

#include <cpprest/http_listener.h>
#include <cpprest/json.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <pplx/threadpool.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FakeMirvoService.h"
#include "RawReplyServer.h"
#include "TestEventLoop.h"
#include "platform/clock.h"
#include "platform/debugout.h"
#include "zpFactory/httpthreads.h"
#include "zpFactory/mirvoclient.h"
#include "zpFactory/mirvoreplies.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;
using zpFactory::MirvoClient;
using zpFactory::Testing::CannedReply;
using zpFactory::Testing::FakeMirvoService;
using zpFactory::Testing::RawReplyServer;
using zpFactory::Testing::RecordedRequest;

namespace
{

using Account = zpFactory::Mirvo::UserAccountInfo;
using Updates = std::vector<zpFactory::Mirvo::FirmwareUpdateInfo>;
using Bytes = std::vector<uint8_t>;

// What one request delivered: how many calls of each kind, and the last message.
struct Outcome
{
    // Counters rather than flags, so that a request reporting twice, or both success and failure,
    // is noticed.
    int done = 0;
    int failed = 0;
    std::string message;
    // The thread of the latest call. Finish compares it with the test's own thread to show that
    // callbacks do not run on library threads.
    std::thread::id thread;

    int Calls() const { return done + failed; }
    void Count()
    {
        ++done;
        thread = std::this_thread::get_id();
    }
    MirvoClient::Done Done()
    {
        // The callbacks made here point back to this object, so it must outlive the request.
        // Finish ensures that by stopping the client and emptying the queue before the test lets
        // the object go.
        return [this] { Count(); };
    }
    // A `done` that keeps its result in `into`.
    template <typename T> std::function<void(const T&)> Into(T& into)
    {
        // The target is captured by reference as well and must live as long as the outcome does.
        return [this, &into](const T& given)
        {
            into = given;
            Count();
        };
    }
    // A `done` that drops its result.
    template <typename T> std::function<void(const T&)> Drop()
    {
        return [this](const T&) { Count(); };
    }
    MirvoClient::Failed Failed()
    {
        return [this](const wxString& text)
        {
            ++failed;
            // Kept as UTF-8 so that tests can compare it with plain string literals, including
            // those with characters outside ASCII.
            message = text.utf8_string();
            thread = std::this_thread::get_id();
        };
    }
};

class MirvoClientTest : public testing::Test
{
protected:
    MirvoClientTest() { Recreate({}); }
    ~MirvoClientTest() override
    {
        // The queue belongs to the application object and outlives the fixture. Calls left in it
        // would run during a later test, so they are run here, after the client can add no more.
        client->StopOngoingTasks();
        TestEventLoop::RunPending();
    }

    // Replaces the client, stopping the old one first. An endpoint without a base URL gets the
    // fake service's, while its limits stay as given, so a test can change one without the other.
    void Recreate(MirvoClient::TestEndpoint endpoint, const zpFactory::Mirvo::Settings& settings = {})
    {
        if (client)
            client->StopOngoingTasks();
        if (endpoint.baseUrl.empty())
            endpoint.baseUrl = service.BaseUrl();
        client = std::make_unique<MirvoClient>(settings, TestEventLoop::Poster(), endpoint);
    }

    // Waits for the request's outcome, then makes sure nothing else comes: the client's
    // requests have all finished once StopOngoingTasks returns.
    void Finish(Outcome& outcome)
    {
        // A failed ASSERT leaves this helper but not the test that called it, so the test's own
        // checks still run afterwards.
        ASSERT_TRUE(TestEventLoop::RunUntil([&] { return outcome.Calls() > 0; }));
        client->StopOngoingTasks();
        // A second, unwanted callback would be in the queue by now. Running the queue once more
        // brings it into the count checked next.
        TestEventLoop::RunPending();
        EXPECT_EQ(outcome.Calls(), 1);
        EXPECT_EQ(outcome.thread, std::this_thread::get_id());
    }

    void SignInAs(const std::string& token)
    {
        service.SetReply(
            "POST", "/api/users/sign_in",
            {200, "OK", "application/json",
             R"({"auth_token":")" + token + R"(","product_selection":"entry","device_reset":true})"});
        Outcome outcome;
        client->SignIn("ann@example.org", "pa ss", outcome.Drop<Account>(), outcome.Failed());
        Finish(outcome);
        ASSERT_EQ(outcome.done, 1) << outcome.message;
    }

    // Declared before the client, so that it is destroyed after it and the client never outlives
    // the server it talks to.
    FakeMirvoService service;
    std::unique_ptr<MirvoClient> client;
};

web::json::value Json(const std::string& text);

TEST_F(MirvoClientTest, EveryRequestHasItsMethodPathQueryAndBody)
{
    // The slash in the token shows that it arrives intact in a query as well as in a JSON body.
    SignInAs("tok/1");
    for (const char* path :
         {"/api/tavrel_firmware_updates", "/api/tavrel_firmware_updates/7/download_asset_bundle"})
        service.SetReply("GET", path, {200, "OK", "application/json", "[]"});
    for (const char* path : {"/api/tavrel_firmware_updates/7/result", "/api/users/sign_out"})
        service.SetReply("POST", path, {200, "OK", "application/json", "{}"});

    // Each request is finished before the next one starts, which makes the order of the recorded
    // requests predictable and lets them be compared by index.
    Outcome list, download, report, signOut;
    client->GetFirmwareUpdates("XEM 7310", list.Drop<Updates>(), list.Failed());
    Finish(list);
    client->DownloadFirmware(
        7, "1234ABC", [](int) {}, download.Drop<Bytes>(), download.Failed());
    Finish(download);
    // The version {1, 12} must be sent as "1.12" and the false as "Failure".
    client->ReportUpdateResult(7, "1234ABC", "fw text", FirmwareVersion{1, 12}, false, report.Done(),
                               report.Failed());
    Finish(report);
    client->SignOut(signOut.Done(), signOut.Failed());
    Finish(signOut);

    struct Expected
    {
        const char* method;
        const char* path;
        const char* query;
        const char* body;
    };
    // The expected queries are in decoded form, as the fake service records them: the blank in
    // "XEM 7310" is encoded on the wire. The version in the sign-in body has to change together
    // with the one the client sends.
    const Expected expected[] = {
        {"POST", "/api/users/sign_in", "",
         R"({"email":"ann@example.org","password":"pa ss","zpfactory_version":"1.5.4.0"})"},
        {"GET", "/api/tavrel_firmware_updates",
         "email=ann@example.org&auth_token=tok/1&api_product_name=XEM 7310&protocol_version=2", ""},
        {"GET", "/api/tavrel_firmware_updates/7/download_asset_bundle",
         "email=ann@example.org&auth_token=tok/1&serial_number=1234ABC&protocol_version=2", ""},
        {"POST", "/api/tavrel_firmware_updates/7/result", "",
         R"({"email":"ann@example.org","auth_token":"tok/1","protocol_version":2,"serial_number":"1234ABC",
             "firmware_string":"fw text","firmware_version_numbers":"1.12","result":"Failure"})"},
        {"POST", "/api/users/sign_out", "", R"({"email":"ann@example.org","auth_token":"tok/1"})"},
    };
    const std::vector<RecordedRequest> requests = service.Requests();
    // Stops the test when the counts differ, since the loop indexes both lists.
    ASSERT_EQ(requests.size(), std::size(expected));
    for (std::size_t i = 0; i < requests.size(); ++i)
    {
        SCOPED_TRACE(expected[i].path);
        EXPECT_EQ(requests[i].method, expected[i].method);
        EXPECT_EQ(requests[i].path, expected[i].path);
        EXPECT_EQ(requests[i].query, expected[i].query);
        if (*expected[i].body)
        {
            // Both sides are parsed before comparing, so neither the order of the members nor
            // white space matters.
            EXPECT_EQ(Json(requests[i].body), Json(expected[i].body));
            EXPECT_THAT(requests[i].contentType, StartsWith("application/json"));
        }
        else
        {
            EXPECT_EQ(requests[i].body, "");
        }
    }
}

TEST_F(MirvoClientTest, ReplyStatusAndContentDecideTheOutcome)
{
    struct Case
    {
        CannedReply reply;
        const char* failure; // null: done
        const char* tail;    // the failure's end, when its start is the library's text
    };
    // Only status 200 can succeed: 201 and 204 fail even without an error text. A 200 still fails
    // when its body holds an error, is not JSON or has the wrong content type. The status is added
    // to the message when it is not 200, as "Bad token" with 403 shows and "Account is locked"
    // with 200 does not.
    const Case cases[] = {
        {{200, "OK", "application/json", "{}"}, nullptr, nullptr},
        {{200, "OK", "application/json; charset=utf-8", R"({"result":"fine"})"}, nullptr, nullptr},
        {{200, "OK", "application/json", R"({"error":"Account is locked"})"}, "Account is locked", nullptr},
        {{403, "Forbidden", "application/json", R"({"error":"Bad token"})"},
         "Bad token, HTTP error 403 (Forbidden)",
         nullptr},
        {{500, "Internal Server Error", "text/html", "<html>oops</html>"},
         "Failed to parse server reply: ",
         ", HTTP error 500 (Internal Server Error)"},
        {{204, "No Content", "", ""}, "HTTP error 204 (No Content)", nullptr},
        {{201, "Created", "application/json", "{}"}, "HTTP error 201 (Created)", nullptr},
        {{200, "OK", "application/json", R"({"auth_token": )"}, "Failed to parse server reply: ", ""},
        {{200, "OK", "text/plain", "{}"}, "Failed to parse server reply: ", ""},
        {{200, "OK", "application/json", R"({"error": 17})"}, "Unexpected error (", ")"},
    };
    for (const Case& c : cases)
    {
        // Names the case in any failure message, since all cases share the checks below.
        SCOPED_TRACE(c.reply.body + " " + std::to_string(c.reply.status));
        service.SetReply("POST", "/api/users/sign_out", c.reply);
        Outcome outcome;
        client->SignOut(outcome.Done(), outcome.Failed());
        Finish(outcome);
        if (!c.failure)
        {
            EXPECT_EQ(outcome.done, 1) << outcome.message;
        }
        else if (!c.tail)
        {
            EXPECT_EQ(outcome.message, c.failure);
        }
        else
        {
            EXPECT_THAT(outcome.message, StartsWith(c.failure));
            EXPECT_TRUE(outcome.message.ends_with(c.tail)) << outcome.message;
            // Strictly longer than start and end together, so the library's own explanation must
            // stand between them and cannot be empty.
            EXPECT_GT(outcome.message.size(), std::strlen(c.failure) + std::strlen(c.tail));
        }
    }
}

TEST_F(MirvoClientTest, SignInReadsTheAccountFromTheReply)
{
    struct Case
    {
        const char* reply;
        const char* failure;
        zpFactory::Mirvo::ProductInputMethod method;
        // The number runs opposite to the reply's flag: true is read as 0 and false as 1.
        int deviceReset;
    };
    using zpFactory::Mirvo::ProductInputMethod;
    // The input method is matched with its case, so "Entry" is refused although "entry" is known.
    // A missing member and a token of the wrong type fail too, with a message whose beginning
    // alone is checked.
    const Case cases[] = {
        {R"({"auth_token":"t1","product_selection":"selection","device_reset":true})", nullptr,
         ProductInputMethod::Selection, 0},
        {R"({"auth_token":"t2","product_selection":"entry","device_reset":false})", nullptr,
         ProductInputMethod::Entry, 1},
        {R"({"auth_token":"t3","product_selection":"Entry","device_reset":false})",
         "Unknown product input method \"Entry\".",
         {},
         0},
        {R"({"auth_token":"t4","product_selection":"entry"})", "Unexpected error (", {}, 0},
        {R"({"auth_token":5,"product_selection":"entry","device_reset":true})", "Unexpected error (", {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reply);
        service.SetReply("POST", "/api/users/sign_in", {200, "OK", "application/json", c.reply});
        Outcome outcome;
        Account info;
        client->SignIn("bo@example.org", "pw", outcome.Into(info), outcome.Failed());
        Finish(outcome);
        // After a failure the account was never delivered, so there is nothing further to compare.
        if (c.failure)
        {
            EXPECT_THAT(outcome.message, StartsWith(c.failure));
            continue;
        }
        ASSERT_EQ(outcome.done, 1) << outcome.message;
        EXPECT_EQ(info.userEmail, "bo@example.org");
        EXPECT_EQ(info.productInputMethod, c.method);
        EXPECT_EQ(info.deviceReset, c.deviceReset);
        EXPECT_EQ(info.authToken, Json(c.reply).at("auth_token").as_string());
    }
}

// The sign-in is reported as failed because "ENTRY" is not a known method, but the server has
// opened a session by then. The client must keep the address and token so that a sign-out can
// close it.
TEST_F(MirvoClientTest, RejectedInputMethodStillKeepsTheSignedInUser)
{
    service.SetReply("POST", "/api/users/sign_in",
                     {200, "OK", "application/json",
                      R"({"auth_token":"kept","product_selection":"ENTRY","device_reset":true})"});
    service.SetReply("POST", "/api/users/sign_out", {200, "OK", "application/json", "{}"});
    Outcome signIn, signOut;
    client->SignIn("cy@example.org", "pw", signIn.Drop<Account>(), signIn.Failed());
    Finish(signIn);
    client->SignOut(signOut.Done(), signOut.Failed());
    Finish(signOut);
    // The sign-out was finished last, so it is the last request recorded.
    EXPECT_EQ(Json(service.Requests().back().body),
              Json(R"({"email":"cy@example.org","auth_token":"kept"})"));
}

TEST_F(MirvoClientTest, FirmwareUpdateListIsTakenWholeOrNotAtAll)
{
    struct Case
    {
        const char* reply;
        // Null means success, a text means exactly that message, and an empty text means some
        // failure that is not worded as an unexpected error.
        const char* failure;
        std::size_t count;
    };
    // The ids probe both ends of the 32-bit range: -2147483648 is the smallest and is accepted,
    // 2147483648 is one above the largest and is refused. The fraction 3.7 and the huge 1e400 are
    // refused as well, as is an id given as a string.
    const Case cases[] = {
        {"[]", nullptr, 0},
        {R"([{"id":3,"provides_version":"1.5","requires_version":["1.2","1.3"],"name":"Spring"},
             {"id":4,"provides_version":"2.0","requires_version":[],"name":"Summer"}])",
         nullptr, 2},
        {R"([{"id":3,"provides_version":"1.5","requires_version":["1"],"name":"Spring"}])",
         "Invalid firmware version string \"1\"", 0},
        {R"([{"id":3,"provides_version":"1.5","requires_version":[]}])", "", 0},
        {R"({"id":3})", "", 0},
        // An id the update cannot be asked for again by: never wrapped or rounded to another.
        {R"([{"id":1e400,"provides_version":"1.5","requires_version":[],"name":"Spring"}])",
         "An update id is not a 32-bit integer", 0},
        {R"([{"id":3.7,"provides_version":"1.5","requires_version":[],"name":"Spring"}])",
         "An update id is not a 32-bit integer", 0},
        {R"([{"id":2147483648,"provides_version":"1.5","requires_version":[],"name":"Spring"}])",
         "An update id is not a 32-bit integer", 0},
        {R"([{"id":"3","provides_version":"1.5","requires_version":[],"name":"Spring"}])", "", 0},
        {R"([{"id":-2147483648,"provides_version":"1.5","requires_version":[],"name":"Spring"}])", nullptr,
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reply);
        service.SetReply("GET", "/api/tavrel_firmware_updates", {200, "OK", "application/json", c.reply});
        Outcome outcome;
        Updates updates;
        client->GetFirmwareUpdates("XEM7310", outcome.Into(updates), outcome.Failed());
        Finish(outcome);
        if (c.failure)
        {
            // Finish has seen exactly one callback, so a failure here also proves that no partial
            // list was delivered.
            EXPECT_EQ(outcome.failed, 1);
            if (*c.failure)
                EXPECT_EQ(outcome.message, c.failure);
            else
                EXPECT_THAT(outcome.message, testing::Not(HasSubstr("Unexpected error")));
            continue;
        }
        ASSERT_EQ(outcome.done, 1) << outcome.message;
        ASSERT_EQ(updates.size(), c.count);
        // One case has two entries. It is the one that shows order, versions and names, including
        // an empty list of required versions.
        if (c.count == 2)
        {
            EXPECT_EQ(updates[0].updateId, 3);
            EXPECT_EQ(updates[0].providedVersion, (FirmwareVersion{1, 5}));
            EXPECT_THAT(updates[0].requiredVersions,
                        ElementsAre(FirmwareVersion{1, 2}, FirmwareVersion{1, 3}));
            EXPECT_EQ(updates[0].updateName, "Spring");
            EXPECT_EQ(updates[1].updateName, "Summer");
            EXPECT_TRUE(updates[1].requiredVersions.empty());
        }
    }
}

// A reply's texts are cut by characters, never inside one, and only when they are longer.
TEST(ReadableTextTest, LongTextsAreCutBetweenCharactersAndSaySo)
{
    // Taken from the constant the code under test uses, so the test still holds when the limit
    // changes.
    const size_t most = zpFactory::Mirvo::kMostShownCharacters;
    std::string logged;
    // The sink serves the whole process and refers to a local string, so the previous one must be
    // put back before that string goes.
    const zpPlatform::DebugSink previous =
        zpPlatform::SetDebugSink([&](std::string_view text) { logged.append(text); });
    std::string letters;
    for (size_t i = 0; i < most + 5; ++i)
        letters += "\xC3\xA9"; // two bytes each
    struct Case
    {
        std::string text;
        std::string shown;
    };
    // A text of exactly the limit is shown whole, and one character more brings the cut and the
    // ellipsis. For the two-byte letters the limit is 2 * most bytes, which shows that characters
    // are counted and not bytes.
    const Case cases[] = {
        {std::string(most, 'a'), std::string(most, 'a')},
        {std::string(most + 1, 'a'), std::string(most, 'a') + "\u2026"},
        {letters, letters.substr(0, 2 * most) + "\u2026"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zpFactory::Mirvo::ReadableText(c.text), c.shown);
    zpPlatform::SetDebugSink(previous);
    EXPECT_NE(logged.find(letters), std::string::npos) << "the whole text of a cut one is logged";
    // Counts the log entries by their marker: of the three texts two were cut, so two entries are
    // expected.
    size_t cuts = 0;
    for (size_t at = logged.find("the whole text:"); at != std::string::npos;
         at = logged.find("the whole text:", at + 1))
        ++cuts;
    EXPECT_EQ(cuts, 2u) << "a text shown whole is not logged";
}

// A text of the service that reaches the user is cut where it is used, whichever part of the reply
// it comes in, and the whole of it goes to the diagnostic log.
TEST_F(MirvoClientTest, LongTextsOfTheServiceAreCutWhereTheFailureSaysThem)
{
    const size_t most = zpFactory::Mirvo::kMostShownCharacters;
    // Has to be longer than the limit, or nothing would be cut and the expected messages would not
    // match.
    const std::string longText(10000, 'R');
    const std::string cut = std::string(most, 'R') + "\u2026";
    struct Case
    {
        const char* what;
        const char* method;
        const char* path;
        CannedReply reply;
        std::string failure;
    };
    const Case cases[] = {
        {"the reason phrase",
         "POST",
         "/api/users/sign_out",
         {503, longText, "application/json", "{}"},
         "HTTP error 503 (" + cut + ")"},
        {"the product input method",
         "POST",
         "/api/users/sign_in",
         {200, "OK", "application/json",
          R"({"auth_token":"t","product_selection":")" + longText + R"(","device_reset":true})"},
         "Unknown product input method \"" + cut + "\"."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string logged;
        const zpPlatform::DebugSink previous =
            zpPlatform::SetDebugSink([&](std::string_view text) { logged.append(text); });
        service.SetReply(c.method, c.path, c.reply);
        Outcome outcome;
        Account info;
        if (std::string(c.path) == "/api/users/sign_out")
            client->SignOut(outcome.Done(), outcome.Failed());
        else
            client->SignIn("bo@example.org", "pw", outcome.Into(info), outcome.Failed());
        Finish(outcome);
        // Finish has stopped the client by now, so none of its requests still writes to the local
        // string when the sink is replaced.
        zpPlatform::SetDebugSink(previous);
        EXPECT_EQ(outcome.message, c.failure);
        EXPECT_NE(logged.find(longText), std::string::npos) << "the whole text is in the diagnostic log";
    }
}

TEST(FirmwareVersionTest, ParsesTwoWholeNumbersAroundTheFirstDot)
{
    struct Case
    {
        const char* text;
        bool valid;
        FirmwareVersion version;
    };
    // Each part may have a sign, and a leading blank is accepted, but nothing may follow the
    // second number: "1.2 " and "1.2.3" are refused. 2147483647 is the largest number that fits;
    // one more is an error and does not wrap.
    const Case cases[] = {
        {"1.2", true, {1, 2}},
        {" 3.-4", true, {3, -4}},
        {"+0.0", true, {0, 0}},
        {"2147483647.1", true, {2147483647, 1}},
        {"1", false, {}},
        {"1.", false, {}},
        {"1.2.3", false, {}},
        {"a.1", false, {}},
        {".1", false, {}},
        {"1.2 ", false, {}},
        {"2147483648.0", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        if (c.valid)
        {
            EXPECT_EQ(FirmwareVersion::Parse(c.text), c.version);
            continue;
        }
        try
        {
            FirmwareVersion::Parse(c.text);
            // Reached only when Parse returned instead of throwing.
            ADD_FAILURE() << "accepted";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ(std::string(e.what()),
                      std::string("Invalid firmware version string \"") + c.text + "\"");
        }
    }
    EXPECT_EQ((FirmwareVersion{-1, 20}).ToString(), "-1.20");
}

class DownloadTest : public MirvoClientTest
{
protected:
    struct Download
    {
        Outcome outcome;
        std::vector<int> progress;
        std::vector<uint8_t> bytes;
    };

    // The callbacks refer to the caller's object, and Finish is called before returning, so the
    // object may be a local of the test. The id 9 must be the same in the path and in the call.
    void Run(Download& d, const CannedReply& reply)
    {
        service.SetReply("GET", "/api/tavrel_firmware_updates/9/download_asset_bundle", reply);
        client->DownloadFirmware(
            9, "SER", [&](int percent) { d.progress.push_back(percent); }, d.outcome.Into(d.bytes),
            d.outcome.Failed());
        Finish(d.outcome);
    }

    static std::string Body(std::size_t size)
    {
        std::string body(size, '\0');
        // Steps of 7 pass through all 256 byte values before repeating, beginning 3, 10, 17. The
        // body thus contains zeros and line ends, which a text-based transfer would damage.
        for (std::size_t i = 0; i < size; ++i)
            body[i] = static_cast<char>(i * 7 + 3);
        return body;
    }
};

TEST_F(DownloadTest, WithALengthEachPercentageIsReportedOnce)
{
    // Far more pieces than percentages, so that most steps are reached more than once.
    const std::string body = Body(4 * 1024 * 1024 + 5);
    Download d;
    Run(d, {200, "OK", "application/zip", body});
    ASSERT_EQ(d.outcome.done, 1) << d.outcome.message;
    EXPECT_EQ(std::string(d.bytes.begin(), d.bytes.end()), body);
    // Expects 0 to 100 in ascending order, each once. A repeated, skipped or late percentage makes
    // the lists differ.
    std::vector<int> everyStep(101);
    std::iota(everyStep.begin(), everyStep.end(), 0);
    EXPECT_EQ(d.progress, everyStep);
}

TEST_F(DownloadTest, WithoutALengthNoProgressIsShown)
{
    // 102400 bytes in chunks of 10000 make eleven chunks, the last of 2400 bytes. With no total
    // announced there is nothing to compute a percentage from.
    const std::string body = Body(100 * 1024);
    CannedReply reply{200, "OK", "application/zip", body};
    reply.withLength = false;
    reply.chunkSize = 10000;
    Download d;
    Run(d, reply);
    ASSERT_EQ(d.outcome.done, 1) << d.outcome.message;
    EXPECT_EQ(d.bytes.size(), body.size());
    EXPECT_TRUE(d.progress.empty());
}

TEST_F(DownloadTest, AFailureOfTheCallersDoneLosesOnlyItsLastLineEnd)
{
    // A single "\r\n" or "\n" is removed from the end and nothing more: "no room\n\n" keeps one
    // line end, and a lone "\r" or the reversed "\n\r" is left alone.
    const std::pair<const char*, const char*> cases[] = {
        {"no room\r\n", "no room"}, {"no room\n", "no room"},       {"no room\n\n", "no room\n"},
        {"no room\r", "no room\r"}, {"no room\n\r", "no room\n\r"}, {"\r\n", ""},
    };
    for (const auto& [thrown, reported] : cases)
    {
        service.SetReply("GET", "/api/tavrel_firmware_updates/9/download_asset_bundle",
                         {200, "OK", "application/zip", "PK"});
        Outcome outcome;
        // The exception is thrown by the caller's own callback after a complete download. It must
        // come back through the failure callback rather than escape into the event loop.
        client->DownloadFirmware(
            9, "SER", [](int) {},
            [message = std::string(thrown)](const Bytes&) { throw std::runtime_error(message); },
            outcome.Failed());
        Finish(outcome);
        EXPECT_EQ(outcome.failed, 1) << thrown;
        EXPECT_EQ(outcome.message, reported) << "from " << testing::PrintToString(std::string(thrown));
    }
}

// A refused download's body is read as a reply is, whatever its status: the download's larger
// limit is for the bundle alone.
TEST_F(DownloadTest, ARefusalIsReadWithinTheReplyLimit)
{
    MirvoClient::TestEndpoint endpoint{service.BaseUrl()};
    // The error body of 1 MiB lies between the two limits. It is too large for a reply of 64 KiB
    // but would pass as a download of 4 MiB, so the message shows which limit was applied.
    endpoint.maxReplyBytes = 64 * 1024;
    endpoint.maxDownloadBytes = 4 * 1024 * 1024;
    Recreate(endpoint);
    const std::string large = "{\"error\":\"" + std::string(1024 * 1024, 'x') + "\"}";
    // An announced length can be checked before reading, while a chunked body shows its size only
    // as it arrives. The limit has to hold for both.
    for (bool withLength : {true, false})
    {
        SCOPED_TRACE(withLength ? "with a length" : "chunked");
        CannedReply reply{404, "Not Found", "application/json", large};
        reply.withLength = withLength;
        Download d;
        Run(d, reply);
        EXPECT_EQ(d.outcome.message,
                  "Server reply is too large (more than 65536 bytes), HTTP error 404 (Not Found)");
    }
    Download bundle;
    // The same amount as the refused error text, now with status 200, has to arrive.
    Run(bundle, {200, "OK", "application/zip", Body(1024 * 1024)});
    EXPECT_EQ(bundle.outcome.done, 1) << bundle.outcome.message;
}

TEST_F(DownloadTest, RefusedDownloadSaysWhy)
{
    struct Case
    {
        CannedReply reply;
        const char* failure;
    };
    const Case cases[] = {
        {{404, "Not Found", "application/json", R"({"error":"No such update"})"},
         "No such update, HTTP error 404 (Not Found)"},
        {{403, "Forbidden", "application/json", "{}"}, "HTTP error 403 (Forbidden)"},
    };
    for (const Case& c : cases)
    {
        Download d;
        Run(d, c.reply);
        EXPECT_EQ(d.outcome.message, c.failure);
        // The body of a refusal must not be reported as progress of the download.
        EXPECT_TRUE(d.progress.empty());
    }
}

// A poster that keeps what it is given until the test runs it.
class KeepingPoster : public zpFactory::ResultPoster
{
public:
    void Post(std::function<void()> call) override
    {
        // Calls are posted from the library's threads while the test waits on its own, so the list
        // is guarded.
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(std::move(call));
        posted.notify_all();
    }
    // Waits until `count` calls have been posted.
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Counts the calls not yet taken. The count starts again after Take, which empties the
        // list.
        return posted.wait_for(lock, std::chrono::seconds(10), [&] { return calls.size() >= count; });
    }
    std::vector<std::function<void()>> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The calls are handed over and run by the test without the lock, so one that posts again
        // would not block itself.
        return std::exchange(calls, {});
    }

private:
    std::mutex mutex;
    std::condition_variable posted;
    std::vector<std::function<void()>> calls;
};

// Results and failures are never called on the library's threads: each reaches the caller only
// when its poster runs it.
TEST_F(MirvoClientTest, ResultsAndFailuresReachTheCallerOnlyThroughItsPoster)
{
    auto poster = std::make_shared<KeepingPoster>();
    MirvoClient::TestEndpoint endpoint{service.BaseUrl()};
    MirvoClient own(zpFactory::Mirvo::Settings{}, poster, endpoint);
    service.SetReply("POST", "/api/users/sign_out", {200, "OK", "application/json", "{}"});
    Outcome signedOut;
    own.SignOut(signedOut.Done(), signedOut.Failed());
    // Waiting for the first result proves that its reply was used before the reply for the same
    // path is replaced below.
    ASSERT_TRUE(poster->WaitFor(1));
    service.SetReply("POST", "/api/users/sign_out", {500, "Internal Server Error", "application/json", "{}"});
    Outcome refused;
    own.SignOut(refused.Done(), refused.Failed());
    ASSERT_TRUE(poster->WaitFor(2));
    own.StopOngoingTasks();

    // Both requests have ended and their calls are waiting in the poster, yet neither outcome has
    // been touched.
    EXPECT_EQ(signedOut.Calls() + refused.Calls(), 0);
    std::vector<std::function<void()>> calls = poster->Take();
    ASSERT_EQ(calls.size(), 2u);
    for (const auto& call : calls)
        call();
    EXPECT_EQ(signedOut.done, 1);
    EXPECT_EQ(refused.failed, 1);
    EXPECT_THAT(refused.message, HasSubstr("HTTP error 500"));
    EXPECT_EQ(refused.thread, std::this_thread::get_id());
}

TEST_F(MirvoClientTest, StoppingEndsARequestTheServerHolds)
{
    CannedReply held{200, "OK", "application/json", "{}"};
    held.hold = true;
    service.SetReply("POST", "/api/users/sign_out", held);
    Outcome outcome;
    client->SignOut(outcome.Done(), outcome.Failed());
    // Makes sure the request has reached the server. Otherwise the stop could come before it was
    // sent, and the test would not show what it is for.
    ASSERT_TRUE(service.WaitForHeld(1));
    client->StopOngoingTasks();
    // The cancelled request's failure is queued, not called from StopOngoingTasks.
    EXPECT_EQ(outcome.Calls(), 0);
    // This stops the client a second time, which must do no harm, and runs the queued failure.
    Finish(outcome);
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_THAT(outcome.message, StartsWith("Unexpected error ("));
    service.ReleaseHeld();
}

TEST_F(MirvoClientTest, BadServersFailOnceWithTheirReason)
{
    // Nothing listens on the discard port of the loopback interface.
    Recreate({"http://127.0.0.1:9/api/"});
    Outcome unreachable;
    client->SignOut(unreachable.Done(), unreachable.Failed());
    Finish(unreachable);
    EXPECT_THAT(unreachable.message, StartsWith("Unexpected error ("));

    // The second value is the time allowed for a request: 300 milliseconds against a reply that is
    // held until after the check.
    MirvoClient::TestEndpoint slow{service.BaseUrl(), std::chrono::milliseconds(300)};
    Recreate(slow);
    CannedReply held{200, "OK", "application/json", "{}"};
    held.hold = true;
    service.SetReply("POST", "/api/users/sign_out", held);
    Outcome timedOut;
    client->SignOut(timedOut.Done(), timedOut.Failed());
    Finish(timedOut);
    // The library names only the step it was at: the user is told it took too long.
    EXPECT_THAT(timedOut.message, testing::MatchesRegex("Unexpected error \\(Failed to .*: time-out\\)"));
    service.ReleaseHeld();

    MirvoClient::TestEndpoint small{service.BaseUrl()};
    small.maxReplyBytes = 64 * 1024;
    small.maxDownloadBytes = 64 * 1024;
    Recreate(small);
    // Blanks inside brackets are a valid empty list, so without the limit this reply would
    // succeed. The size alone can be the reason for the failure.
    const std::string huge = "[" + std::string(1024 * 1024, ' ') + "]";
    for (bool withLength : {true, false})
    {
        CannedReply reply{200, "OK", "application/json", huge};
        reply.withLength = withLength;
        service.SetReply("GET", "/api/tavrel_firmware_updates", reply);
        Outcome tooLarge;
        client->GetFirmwareUpdates("XEM", tooLarge.Drop<Updates>(), tooLarge.Failed());
        Finish(tooLarge);
        EXPECT_EQ(tooLarge.message, "Server reply is too large (more than 65536 bytes)");
    }
    // The download has a limit of its own, set to the same 64 KiB above, and is checked
    // separately.
    service.SetReply("GET", "/api/tavrel_firmware_updates/2/download_asset_bundle",
                     {200, "OK", "application/zip", huge});
    Outcome download;
    client->DownloadFirmware(
        2, "S", [](int) {}, download.Drop<Bytes>(), download.Failed());
    Finish(download);
    EXPECT_EQ(download.message, "Server reply is too large (more than 65536 bytes)");
}

// Replies the library cannot take whole: as the service or as a manual proxy, each fails its
// request, and the client goes on with the next one.
TEST_F(MirvoClientTest, RepliesTheLibraryCannotTakeFailTheirRequest)
{
    struct Case
    {
        const char* name;
        std::string reply;
        const char* failure;
    };
    const std::string chunked = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                "Transfer-Encoding: chunked\r\n\r\n";
    const Case cases[] = {
        // Read as 2^64 - 1 and 2^64 - 2 bytes to make room for.
        {"chunk size -1", chunked + "-1\r\n{}\r\n0\r\n\r\n",
         "Server reply is too large (more than 65536 bytes)"},
        {"chunk size -2", chunked + "-2\r\n\r\n0\r\n\r\n",
         "Server reply is too large (more than 65536 bytes)"},
    };
    MirvoClient::TestEndpoint endpoint{service.BaseUrl()};
    endpoint.maxReplyBytes = 64 * 1024;
    endpoint.maxDownloadBytes = 64 * 1024;
    for (const Case& c : cases)
    {
        RawReplyServer server(c.reply);
        zpFactory::Mirvo::ManualProxy proxy;
        proxy.host = "127.0.0.1";
        proxy.port = static_cast<uint16_t>(server.Port());
        // The same raw reply is given once as the service's and once as the proxy's, since the
        // client has to withstand both.
        for (bool throughProxy : {false, true})
        {
            SCOPED_TRACE(std::string(c.name) + (throughProxy ? " from a proxy" : " from the service"));
            // Through the proxy the service's address is never reached.
            endpoint.baseUrl = throughProxy ? "http://127.0.0.1:9/api/" : server.BaseUrl();
            Recreate(endpoint,
                     throughProxy ? zpFactory::Mirvo::Settings{proxy} : zpFactory::Mirvo::Settings{});
            Outcome signIn;
            client->SignIn("ann@example.org", "pw", signIn.Drop<Account>(), signIn.Failed());
            Finish(signIn);
            EXPECT_EQ(signIn.message, c.failure);
            Outcome download;
            client->DownloadFirmware(
                3, "S", [](int) {}, download.Drop<Bytes>(), download.Failed());
            Finish(download);
            EXPECT_EQ(download.message, c.failure);
        }
    }
    // Goes back to the fake service with default limits. A normal sign-in then shows that the bad
    // replies have not used up or broken the shared threads.
    Recreate({});
    SignInAs("after");
}

// Takes all of the threads but one until it goes.
class AllThreadsButOne
{
public:
    AllThreadsButOne()
    {
        zpFactory::HttpThreads::Start();
        // Starts at 1 to leave one thread free: with a thread count of 4, three tasks are posted.
        // Each of them occupies a thread until the release.
        for (unsigned i = 1; i < zpFactory::HttpThreads::kThreadCount; ++i)
            crossplat::threadpool::shared_instance().service().post(
                [state = m_state]
                {
                    std::unique_lock<std::mutex> lock(state->mutex);
                    ++state->taken;
                    state->changed.notify_all();
                    // Waiting gives up the mutex, so the other tasks can enter and count
                    // themselves too.
                    state->changed.wait(lock, [&] { return state->released; });
                });
    }
    ~AllThreadsButOne()
    {
        // Releases the threads without waiting for them to leave. They may still use the mutex
        // afterwards, which is why each task holds its own reference to the state.
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->released = true;
        m_state->changed.notify_all();
    }
    AllThreadsButOne(const AllThreadsButOne&) = delete;
    AllThreadsButOne& operator=(const AllThreadsButOne&) = delete;

    bool WaitUntilTaken()
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        // Waits up to ten seconds. Posting a task does not mean it runs yet, and a test that began
        // early would have more than one thread free.
        return zpPlatform::GetClock().WaitUntil(
            m_state->changed, lock, zpPlatform::NowMilliseconds() + 10000,
            [this] { return m_state->taken + 1 == zpFactory::HttpThreads::kThreadCount; });
    }

private:
    // Shared with the threads taken, which let go of it after the release.
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        unsigned taken = 0;
        bool released = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// The library closes a reply's body inside its own handler when the body refuses a write. That
// close waits for no other thread: none is free once the threads are stopped at the program's
// end, and the handler would then hold its thread, and the program, for good.
TEST_F(MirvoClientTest, AReplyTooLargeFailsWithOneThreadFree)
{
    RawReplyServer server("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                          "Transfer-Encoding: chunked\r\n\r\n-1\r\n{}\r\n0\r\n\r\n");
    MirvoClient::TestEndpoint endpoint{server.BaseUrl()};
    endpoint.maxReplyBytes = 64 * 1024;
    Recreate(endpoint);
    Outcome signIn;
    {
        // The scope ends before Finish, so the threads are free again for the clean-up. They are
        // also released when an ASSERT leaves the test early.
        AllThreadsButOne taken;
        ASSERT_TRUE(taken.WaitUntilTaken());
        client->SignIn("ann@example.org", "pw", signIn.Drop<Account>(), signIn.Failed());
        // The request has to end here, while one thread has to do all the work.
        EXPECT_TRUE(TestEventLoop::RunUntil([&] { return signIn.Calls() > 0; })) << "the request never ended";
    }
    Finish(signIn);
    EXPECT_EQ(signIn.message, "Server reply is too large (more than 65536 bytes)");
}

// A failure escaping one of the library's own handlers ends that handler; the threads go on
// with the requests that follow.
TEST_F(MirvoClientTest, AHandlerThatThrowsLeavesTheProgramAndTheThreadsRunning)
{
    // The sink is called from pool threads while the test reads the text, so both take this mutex.
    std::mutex mutex;
    std::string logged;
    const zpPlatform::DebugSink previous = zpPlatform::SetDebugSink(
        [&](std::string_view text)
        {
            std::lock_guard<std::mutex> lock(mutex);
            logged += text;
        });
    zpFactory::HttpThreads::Start();
    // More than there are threads, so that every thread meets one.
    for (int i = 0; i < 100; ++i)
        crossplat::threadpool::shared_instance().service().post([] { throw std::bad_alloc(); });
    // Queued behind the throwing handlers, so it succeeds only if the threads have survived them.
    SignInAs("after");
    ASSERT_TRUE(TestEventLoop::RunUntil(
        [&]
        {
            std::lock_guard<std::mutex> lock(mutex);
            return logged.find("An HTTP library handler failed: std::bad_alloc") != std::string::npos;
        }));
    zpPlatform::SetDebugSink(previous);
}

// A certificate for 127.0.0.1 that signs itself, made for the run: no client can verify it.
std::pair<std::string, std::string> SelfSignedCertificateAndKey()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Valid from now for 3600 seconds, so expiry is not what makes the verification fail.
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    // Using the subject as issuer and signing with the certificate's own key makes it self-signed.
    // The signature covers the fields, so signing has to come after all of them are set.
    X509_set_issuer_name(certificate, name);
    X509_sign(certificate, key, EVP_sha256());
    // The text is copied out before BIO_free, because the data pointer leads into the memory the
    // BIO owns.
    const auto pem = [](auto write)
    {
        BIO* bio = BIO_new(BIO_s_mem());
        write(bio);
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        std::string text(data, static_cast<std::size_t>(size));
        BIO_free(bio);
        return text;
    };
    const std::string certificateText = pem([&](BIO* bio) { PEM_write_bio_X509(bio, certificate); });
    const std::string keyText =
        pem([&](BIO* bio) { PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); });
    // Both objects are freed here: the certificate holds its own reference to the key. The name
    // obtained above belongs to the certificate and is not freed separately.
    X509_free(certificate);
    EVP_PKEY_free(key);
    return {certificateText, keyText};
}

// The library says only that the handshake failed: the user is told it was the certificate.
TEST_F(MirvoClientTest, AnUnverifiedCertificateSaysSo)
{
    const auto [certificate, key] = SelfSignedCertificateAndKey();
    web::http::experimental::listener::http_listener_config config;
    // The callback keeps copies of both texts, as the listener calls it whenever it sets up a
    // connection.
    config.set_ssl_context_callback(
        [certificate = certificate, key = key](boost::asio::ssl::context& context)
        {
            context.use_certificate_chain(boost::asio::buffer(certificate));
            context.use_private_key(boost::asio::buffer(key), boost::asio::ssl::context::pem);
        });
    std::unique_ptr<web::http::experimental::listener::http_listener> listener;
    std::string root;
    // A port can be taken between the probe and the open, so up to 20 are tried. The listener is
    // handed over only after it has opened, and that also ends the loop.
    for (int attempt = 0; !listener && attempt < 20; ++attempt)
    {
        root = "https://127.0.0.1:" + std::to_string(zpFactory::Testing::FreeLoopbackPort()) + "/api";
        auto tried = std::make_unique<web::http::experimental::listener::http_listener>(root, config);
        tried->support(
            [](web::http::http_request request)
            {
                request.reply(200, "{}").then(
                    [](pplx::task<void> t)
                    {
                        try
                        {
                            t.get();
                        }
                        catch (...)
                        {
                        }
                    });
            });
        try
        {
            tried->open().wait();
            listener = std::move(tried);
        }
        catch (const std::exception&)
        {
        }
    }
    ASSERT_TRUE(listener);
    Recreate({root + "/"});
    Outcome unverified;
    client->SignIn("ann@example.org", "pw", unverified.Drop<Account>(), unverified.Failed());
    Finish(unverified);
    EXPECT_THAT(unverified.message, StartsWith("Unexpected error ("));
    EXPECT_THAT(unverified.message, HasSubstr("certificate could not be verified"));
    // Downloads are checked as well as ordinary requests, so that both give the certificate as the
    // reason.
    Outcome download;
    client->DownloadFirmware(
        3, "S", [](int) {}, download.Drop<Bytes>(), download.Failed());
    Finish(download);
    EXPECT_THAT(download.message, HasSubstr("certificate could not be verified"));
    listener->close().wait();
}

// The server of the program below: it announces a download, sends its first piece and part of
// the next, and then holds the connection without another byte. The length is announced so that
// the program sees (by the progress) that the first piece has been read.
std::string StallingDownload()
{
    // 16 * 1024 bytes are 4000 in hexadecimal, the size given in the chunk header. The second
    // chunk promises as much but delivers 100 bytes, so the reader is left in the middle of it.
    const std::string piece(16 * 1024, 'z');
    return "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: 100000\r\n"
           "Transfer-Encoding: chunked\r\n\r\n4000\r\n" +
           piece + "\r\n4000\r\n" + piece.substr(0, 100);
}

// Where the program below finds that server.
constexpr char kStallingServer[] = "ZPFACTORY_TEST_STALLING_SERVER";

// The program's part of the test below, run in a program of its own: it reads a download until
// the server stalls, lets its client go as the windows do, and ends with the download under way.
void ReadPartWayAndEnd(const std::string& baseUrl)
{
    struct Seen
    {
        std::atomic<int> progress{0};
        std::atomic<int> outcomes{0};
    };
    // Shared with the callbacks, because the download is still under way when this function
    // returns and its locals are gone.
    auto seen = std::make_shared<Seen>();
    auto client = std::make_unique<MirvoClient>(zpFactory::Mirvo::Settings{}, TestEventLoop::Poster(),
                                                MirvoClient::TestEndpoint{baseUrl});
    client->DownloadFirmware(
        3, "S", [seen](int) { ++seen->progress; }, [seen](const Bytes&) { ++seen->outcomes; },
        [seen](const wxString&) { ++seen->outcomes; });
    ASSERT_TRUE(TestEventLoop::RunUntil([&] { return seen->progress > 0; }));
    // Neither success nor failure may have come yet, or the program would not be ending in the
    // middle of a read.
    EXPECT_EQ(seen->outcomes, 0);
    client->StopOngoingTasks();
    client.reset();
}

// The exit code of a program run to its end, or -1 when it had not ended by the deadline (it
// is then ended).
int ExitCodeBy(pid_t pid, uint64_t deadline)
{
    for (;;)
    {
        int status = 0;
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        // A program ended by a signal gives 128 plus its number, as shells report it: an abort,
        // signal 6, gives 134. That keeps it apart from both 0 and the -1 of a timeout.
        if (ended == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (ended < 0)
            return -1;
        if (zpPlatform::NowMilliseconds() > deadline)
        {
            // The second waitpid blocks until the ended program has been collected, so no zombie
            // process stays behind.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        zpPlatform::SleepMilliseconds(10);
    }
}

// A program that ends while a reply is still being read ends: the threads at work on the reply
// are not left waiting for a step that the stopped threads would never run.
TEST(ProgramEndTest, AProgramEndsWhileADownloadIsStillBeingRead)
{
    // The same test plays both parts. The variable is set only for the spawned program, which
    // therefore takes this branch and does not spawn another.
    if (const char* server = std::getenv(kStallingServer))
        return ReadPartWayAndEnd(server);
    RawReplyServer server(StallingDownload());
    // The process id keeps the files of test runs going on at the same time apart.
    const std::string output = testing::TempDir() + "program-end-" + std::to_string(getpid()) + ".txt";
    // Limits the spawned program to this one test, using the running test's own name so that
    // renaming it needs no change here.
    const std::string filter = std::string("--gtest_filter=") +
                               testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() +
                               "." + testing::UnitTest::GetInstance()->current_test_info()->name();
    // Spawned, not forked: the threads of this program hold locks a forked copy could not take.
    std::vector<std::string> environment = {std::string(kStallingServer) + "=" + server.BaseUrl()};
    for (char** variable = environ; *variable; ++variable)
        environment.emplace_back(*variable);
    // The pointers are collected only once the list is complete, since adding to it can move the
    // strings and leave earlier pointers invalid.
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    char path[4096] = {};
    // readlink writes no terminating zero. The array is zeroed and one byte is held back, so the
    // path always ends properly.
    ASSERT_GT(readlink("/proc/self/exe", path, sizeof path - 1), 0);
    std::string program = path;
    std::vector<char*> argv = {program.data(), const_cast<char*>(filter.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // File actions run in the order they were added: standard output goes to the file first, and
    // standard error then follows it there.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so 0 is the success value.
    ASSERT_EQ(spawned, 0);
    const int exitCode = ExitCodeBy(pid, zpPlatform::NowMilliseconds() + 30000);
    std::ifstream file(output);
    const std::string said((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::remove(output.c_str());
    // Shows that the spawned program really started the download. Without this check, an exit code
    // of 0 could come from a program that ran no test at all.
    EXPECT_EQ(server.Answered(), 1) << said;
    // A failed check inside the spawned program makes its exit code non-zero, so this covers its
    // assertions too. What it printed is added to the message.
    EXPECT_EQ(exitCode, 0) << (exitCode < 0 ? "the program did not end\n" : "") << said;
}

// Malformed text throws, which fails the test that passed it.
web::json::value Json(const std::string& text)
{
    return web::json::value::parse(text);
}

} // namespace
