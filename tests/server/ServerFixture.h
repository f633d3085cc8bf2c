#pragma once

#include "ContentServer.h"
#include "ContentService.h"
#include "Database.h"

#include "UrlCoding.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

/// A content server on a free loopback port with its own database and outbox in a private
/// temporary directory, serving the demo catalogue of the build.
class ServerFixture : public ::testing::Test {
  protected:
    static constexpr std::size_t kUploadLimit = 256 * 1024;
    static constexpr std::size_t kRecordingQuota = 4;

    void SetUp() override;
    void TearDown() override;

    /// GET of the catalogue URL with these parameters, percent-encoded the way the client does.
    std::string get(const std::map<std::string, std::string>& params);
    /// The same with the subscriber id of this test's subscriber added.
    std::string call(std::map<std::string, std::string> params);
    /// POST /upload with the recording headers and the body.
    std::string upload(const std::string& body, std::map<std::string, std::string> headers);
    /// A new subscriber from a first contact.
    std::string newSubscriber();

    template <class R> std::unique_ptr<R> parsed(std::string body) {
        auto r = std::make_unique<R>(std::move(body));
        r->parse();
        return r;
    }

    std::filesystem::path dir_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<ContentService> service_;
    std::unique_ptr<ContentServer> server_;
    std::thread thread_;
    std::unique_ptr<httplib::Client> client_;
    std::string subscriber_;
};

/// The parameters of a first contact (request id 0) or a startup (1) from the test device.
std::map<std::string, std::string> startupParams(int requestId);
