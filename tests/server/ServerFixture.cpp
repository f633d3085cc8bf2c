/*
 * Gives each test a real HTTP server inside the test process, with its own directory and database,
 * and a client that talks to it over loopback. SetUp builds database, service and server in that
 * order, runs the server on a thread and then asks it for a subscriber; TearDown takes them apart
 * in reverse. The request helpers record a test failure and return an empty string when no reply
 * comes.
 */
#include "ServerFixture.h"

#include "Catalogue.h"

#include <cstdlib>

void ServerFixture::SetUp() {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / "quilloras-server-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;

    // The catalogue is read once for all tests; it never changes.
    static std::shared_ptr<const Catalogue> catalogue;
    // After a failed load the pointer stays null, so the next test tries again.
    if (!catalogue) {
        auto loaded = Catalogue::load(QUILLORAS_DEMO_CATALOGUE_DIR, true);
        ASSERT_TRUE(loaded) << loaded.error();
        catalogue = *loaded;
    }
    auto opened = Database::open(dir_ / "content.db");
    ASSERT_TRUE(opened) << opened.error();
    db_ = std::move(opened).value();
    ContentService::Options options;
    options.outbox = dir_ / "outbox";
    options.maxUploadBytes = kUploadLimit;
    options.maxStoredRecordings = kRecordingQuota;
    // The service is handed the database by reference, and the server the service, so each must
    // outlive what is built on it.
    service_ = std::make_unique<ContentService>(catalogue, *db_, options);
    server_ = std::make_unique<ContentServer>(*service_);
    server_->setAccessLog(false);
    // Port 0 lets the system choose a free one. Binding before the thread starts means the port is
    // known when the client is created.
    const auto bound = server_->bind("127.0.0.1", 0);
    ASSERT_TRUE(bound) << bound.error();
    thread_ = std::thread([this] { server_->run(); });
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
    client_->set_keep_alive(true);
    // Must come last, as it already sends a request through the client.
    subscriber_ = newSubscriber();
}

// Also runs when an assertion stopped SetUp halfway, hence the checks. The server is stopped
// before the join, which would otherwise wait for run to return, and the thread is joined before
// the objects it uses are destroyed.
void ServerFixture::TearDown() {
    client_.reset();
    if (server_)
        server_->stop();
    if (thread_.joinable())
        thread_.join();
    server_.reset();
    service_.reset();
    db_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::string ServerFixture::get(const std::map<std::string, std::string>& params) {
    std::string url = "/catalogue?";
    bool first = true;
    for (const auto& [key, value] : params) {
        url += (first ? "" : "&") + key + "=" + percentEncode(value);
        first = false;
    }
    auto res = client_->Get(url);
    if (!res) {
        ADD_FAILURE() << "no HTTP reply for " << url;
        return {};
    }
    EXPECT_EQ(res->status, 200) << url;
    return res->body;
}

std::string ServerFixture::call(std::map<std::string, std::string> params) {
    // emplace leaves an existing key alone, so a test can pass its own subscriberid.
    params.emplace("subscriberid", subscriber_);
    return get(params);
}

std::string ServerFixture::upload(const std::string& body,
                                  std::map<std::string, std::string> headers) {
    httplib::Headers h;
    for (const auto& [k, v] : headers)
        if (k != "content-type")
            h.emplace(k, v);
    // The type is a separate argument of Post, so it was left out of the headers above. Its key is
    // matched in lower case only.
    const std::string type = headers.count("content-type") ? headers["content-type"] : "audio/wav";
    auto res = client_->Post("/upload", h, body, type.c_str());
    if (!res) {
        ADD_FAILURE() << "no HTTP reply for the upload";
        return {};
    }
    EXPECT_EQ(res->status, 200);
    return res->body;
}

std::map<std::string, std::string> startupParams(int requestId) {
    return {{"requestid", std::to_string(requestId)},
            {"appid", "quilloras"},
            {"versionid", "0.1.0"},
            {"devicetag", "desktop"},
            {"deviceid", "test-device"},
            {"mdn", ""},
            {"platform", ""},
            {"displaywidth", "320"},
            {"displayheight", "460"},
            {"appresversion", "2"},
            {"billingtype", "1"},
            {"credits", "-1"}};
}

std::string ServerFixture::newSubscriber() {
    const std::string body = get(startupParams(0));
    // The subscriber id is the first field after the error code.
    const auto a = body.find('|');
    // For a reply "0|abc|x", a is 1 and b is 5, and the id is the three characters from position
    // 2.
    const auto b = body.find('|', a + 1);
    EXPECT_EQ(body.substr(0, a), "0");
    return body.substr(a + 1, b - a - 1);
}
