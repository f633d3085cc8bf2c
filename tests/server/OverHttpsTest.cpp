// The whole road over HTTPS: the server executable behind the shipped nginx site terminating
// TLS with a certificate of a private CA made at test time, and the protocol inspector with the
// shipped settings pointed at https:// and naming that CA. The machine's trust store is never
// touched: the CA is trusted through the settings, for that server only.
#include "NginxProcess.h"
#include "ReadFile.h"
#include "ServerProcess.h"
#include "ToneSynth.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;
using testing_process::NginxProcess;
using testing_process::ServerProcess;
namespace fs = std::filesystem;

void writeFile(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string recording(int sampleRate, double seconds) {
    Pcm pcm;
    pcm.sampleRate = sampleRate;
    for (int i = 0; i < static_cast<int>(sampleRate * seconds); ++i)
        pcm.samples.push_back(0.3f * static_cast<float>(std::sin(i * 0.07)));
    return ToneSynth::encodeWav(pcm);
}

std::size_t lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class OverHttps : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "quilloras-https-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        ASSERT_EQ(std::system(("'" QUILLORAS_PRIVATE_CA "' '" + dir_.string() + "'").c_str()), 0);
        server_ = std::make_unique<ServerProcess>(
            std::vector<std::string>{"--port", "0", "--trusted-proxy", "127.0.0.1"});
        port_ = server_->waitForPort();
        ASSERT_GT(port_, 0) << server_->log();
        fs::create_directories(dir_ / "client" / "documents");
        fs::create_directories(dir_ / "client" / "temp");
        settings_ =
            readFile(fs::path(QUILLORAS_RESOURCES_DIR) / "WallpaperRingtoneBaseProperties.plist");
        ASSERT_NE(settings_.find("http://127.0.0.1:8642"), std::string::npos);
    }
    void TearDown() override {
        nginx_.reset();
        server_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    /// nginx with the shipped site, serving this certificate (of the private CA's key).
    void serve(const char* certificate) {
        nginx_.reset();
        nginx_ = std::make_unique<NginxProcess>(
            std::vector<int>{port_}, 1, NginxProcess::Tls{dir_ / certificate, dir_ / "key.pem"});
        ASSERT_TRUE(nginx_->waitUntilListening()) << nginx_->errorLog();
    }

    /// One exchange of the inspector, with the settings pointed at nginx's TLS port, naming
    /// the private CA when trusted.
    json cli(std::vector<std::string> args, bool trusted = true) {
        std::string settings = settings_;
        const std::string https = "https://127.0.0.1:" + std::to_string(nginx_->tlsPort());
        for (std::size_t at; (at = settings.find("http://127.0.0.1:8642")) != std::string::npos;)
            settings.replace(at, 21, https);
        if (trusted)
            settings.replace(settings.rfind("</dict>"), 7,
                             "\t<key>serverCAFile</key>\n\t<string>ca.pem</string>\n</dict>");
        // Beside the CA, which the settings name by a relative path.
        writeFile(dir_ / "settings.plist", settings);
        const fs::path state = dir_ / "client";
        args.insert(args.begin(),
                    {"--settings", (dir_ / "settings.plist").string(), "--documents",
                     (state / "documents").string(), "--temp", (state / "temp").string()});
        ServerProcess run(QUILLORAS_CLI, args, false);
        EXPECT_EQ(run.waitForExit(), 0) << run.log();
        try {
            return json::parse(run.output());
        } catch (const std::exception&) {
            ADD_FAILURE() << "not JSON: " << run.output().substr(0, 300) << "\n" << run.log();
            return json::object();
        }
    }

    fs::path dir_;
    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<NginxProcess> nginx_;
    int port_ = 0;
    std::string settings_;
};

TEST_F(OverHttps, EveryRequestOfAUserGoesOverTls) {
    serve("cert.pem");
    json first = cli({"connect"});
    ASSERT_EQ(first["errorCode"], 0) << first.dump().substr(0, 400);
    EXPECT_EQ(cli({"subMenuRequest", "10", "0"})["menuItems"].size(), 9u);
    json picture = cli({"imageRequestWithImageId", "2001", ".png", "Happy day", "0"});
    EXPECT_EQ(picture["errorCode"], 0) << picture.dump().substr(0, 300);
    json tone = cli({"toneRequestWithImageId", "1003", "-1", ".mid", "0"});
    EXPECT_EQ(tone["errorCode"], 0) << tone.dump().substr(0, 300);
    ASSERT_EQ(cli({"toneInfoRequestWithImageId", "1005"})["imageId"], 1005);
    writeFile(dir_ / "client" / "temp" / "recordedFile.wav", recording(8000, 2.0));
    json up = cli({"sendUploadRequestWithThemeId", "1005", "recordedFile.wav"});
    EXPECT_EQ(up["errorCode"], 0) << up.dump().substr(0, 300);
    json gift =
        cli({"giftRequestWithImageId", "2003", "Me", "ann@example.com|0|", "Hi", "true", "Hi Ann"});
    EXPECT_EQ(gift["errorCode"], 0) << gift.dump();

    // Every one of them came through nginx's TLS side, the upload as a POST.
    const std::string log = nginx_->accessLog();
    EXPECT_GE(lines(log), 7u) << log;
    EXPECT_NE(log.find("POST /upload 200"), std::string::npos) << log;
    EXPECT_NE(log.find("requestid=136"), std::string::npos) << log;
}

TEST_F(OverHttps, ACertificateThatCannotBeVerifiedStopsTheClientBeforeItSendsAnything) {
    struct Case {
        const char* name;
        const char* certificate;
        bool trusted;
        const char* why; ///< what libcurl found, part of the message
    };
    for (const Case& c : {Case{"an issuer the client does not know", "cert.pem", false, "issuer"},
                          Case{"another host's name", "wrong-name.pem", true, "name"},
                          Case{"expired", "expired.pem", true, "expired"}}) {
        SCOPED_TRACE(c.name);
        serve(c.certificate);
        json reply = cli({"connect"}, c.trusted);
        EXPECT_NE(reply["errorCode"], 0);
        const std::string message = reply.value("errorMessage", std::string());
        EXPECT_NE(message.find("The server's certificate could not be verified, so nothing was "
                               "sent to 127.0.0.1:" +
                               std::to_string(nginx_->tlsPort())),
                  std::string::npos)
            << reply.dump();
        EXPECT_NE(message.find(c.why), std::string::npos) << message;
        EXPECT_EQ(nginx_->accessLog(), "") << "a request went out";
    }
}

} // namespace
