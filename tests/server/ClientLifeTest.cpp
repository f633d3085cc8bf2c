#include "NginxProcess.h"
#include "PostgresCluster.h"
#include "ReadFile.h"
#include "ServerProcess.h"
#include "ToneSynth.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using nlohmann::json;
using testing_process::NginxProcess;
using testing_process::ServerProcess;

namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string recording(int sampleRate, double seconds) {
    Pcm pcm;
    pcm.sampleRate = sampleRate;
    for (int i = 0; i < static_cast<int>(sampleRate * seconds); ++i)
        pcm.samples.push_back(0.3f * static_cast<float>(std::sin(i * 0.07)));
    return ToneSynth::encodeWav(pcm);
}

/// How the server runs: one process on its SQLite file, or three on one PostgreSQL database
/// with the client's exchanges spread round-robin across them, by the test or by nginx with
/// the shipped load-balancer configuration.
struct Deployment {
    const char* name;
    int processes;
    bool postgres;
    bool uploadFiles; ///< recordings in a directory the processes share, not in the database
    bool behindNginx = false;
};

/// One user of the catalogue: the server executable and the protocol inspector run against
/// it with the shipped settings pointed at the server's port, each exchange a process of its own.
class ClientLife : public ::testing::TestWithParam<Deployment> {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "quilloras-life-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        shared_ = tmpl;
        outbox_ = shared_ / "outbox";
        std::vector<std::string> args{"--port", "0"};
        if (GetParam().postgres) {
            // The processes share one database, one outbox and the key of the log's tags.
            static int databases = 0;
            writeFile(shared_ / "log.key", "00112233445566778899aabbccddeeff\n");
            args.insert(
                args.end(),
                {"--db",
                 PostgresCluster::shared().createDatabase("life_" + std::to_string(::getpid()) +
                                                          "_" + std::to_string(++databases)),
                 "--outbox", outbox_.string(), "--log-key-file", (shared_ / "log.key").string()});
            if (GetParam().uploadFiles)
                args.insert(args.end(), {"--uploads-dir", (shared_ / "uploads").string()});
        } else {
            args.insert(args.end(), {"--outbox", outbox_.string()});
        }
        for (int i = 0; i < GetParam().processes; ++i)
            servers_.push_back(std::make_unique<ServerProcess>(args));
        for (auto& server : servers_) {
            ports_.push_back(server->waitForPort());
            ASSERT_GT(ports_.back(), 0) << server->log();
        }
        if (GetParam().behindNginx) {
            nginx_ = std::make_unique<NginxProcess>(ports_);
            ASSERT_TRUE(nginx_->waitUntilListening()) << nginx_->errorLog();
        }
        server_ = servers_.front().get();
        state_ = server_->directory() / "client";
        fs::create_directories(state_ / "documents");
        fs::create_directories(state_ / "temp");
        settings_ =
            readFile(fs::path(QUILLORAS_RESOURCES_DIR) / "WallpaperRingtoneBaseProperties.plist");
        ASSERT_FALSE(settings_.empty());
        ASSERT_NE(settings_.find("127.0.0.1:8642"), std::string::npos);
    }

    json cli(std::vector<std::string> args) {
        // Each exchange goes to the next server, or to nginx, which picks one.
        std::string settings = settings_;
        const int port = nginx_ ? nginx_->port() : ports_[next_++ % ports_.size()];
        for (std::size_t at; (at = settings.find("127.0.0.1:8642")) != std::string::npos;)
            settings.replace(at, 14, "127.0.0.1:" + std::to_string(port));
        writeFile(state_ / "settings.plist", settings);
        args.insert(args.begin(),
                    {"--settings", (state_ / "settings.plist").string(), "--documents",
                     (state_ / "documents").string(), "--temp", (state_ / "temp").string()});
        ServerProcess run(QUILLORAS_CLI, args, false);
        EXPECT_EQ(run.waitForExit(), 0) << run.log();
        try {
            return json::parse(run.output());
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not JSON: " << run.output().substr(0, 300) << "\n" << run.log();
            return json::object();
        }
    }
    static std::size_t countOf(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
            ++n;
        return n;
    }
    static std::string hexPrefix(const json& block, std::size_t bytes) {
        return block.is_object() ? block.value("hex", std::string()).substr(0, bytes * 2)
                                 : std::string();
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(shared_, ec);
    }
    std::vector<fs::path> outbox() const {
        std::vector<fs::path> files;
        if (fs::exists(outbox_))
            for (const auto& e : fs::directory_iterator(outbox_))
                files.push_back(e.path());
        return files;
    }

    std::vector<std::unique_ptr<ServerProcess>> servers_;
    std::vector<int> ports_;
    std::unique_ptr<NginxProcess> nginx_;
    ServerProcess* server_ = nullptr;
    std::size_t next_ = 0;
    std::string settings_;
    fs::path shared_, outbox_, state_;
};

} // namespace

TEST_P(ClientLife, AWholeUserLifeAgainstTheServer) {
    // First contact stores the id; the next start comes back with it.
    json first = cli({"connect"});
    ASSERT_EQ(first["errorCode"], 0) << first.dump();
    const std::string subscriber = first["subscriberid"];
    // 130 random bits in 26 characters, kept and sent back by the client as they came.
    EXPECT_EQ(subscriber.size(), 26u);
    EXPECT_EQ(subscriber.find_first_not_of("abcdefghijklmnopqrstuvwxyz234567"), std::string::npos);
    EXPECT_EQ(readFile(state_ / "documents" / "subscriberid"), subscriber);
    EXPECT_FALSE(first["rootMenuItems"].empty());
    json back = cli({"connect"});
    ASSERT_EQ(back["errorCode"], 0);
    EXPECT_EQ(back["subscriberid"], subscriber);

    // Browse every layout, and the picture category to its end.
    EXPECT_EQ(cli({"subMenuRequest", "10", "0"})["menuItems"].size(), 9u);
    EXPECT_EQ(cli({"subMenuRequest", "30", "0"})["menuType"], 1);
    std::size_t held = 0;
    for (int max = 1; static_cast<int>(held) < max;) {
        json page = cli({"subMenuRequest", "20", std::to_string(held)});
        ASSERT_EQ(page["menuType"], 2) << page.dump().substr(0, 300);
        max = page["maxIndex"];
        ASSERT_FALSE(page["menuItems"].empty());
        held += page["menuItems"].size();
    }
    EXPECT_EQ(held, 66u);

    json tone = cli({"toneRequestWithImageId", "1003", "-1", ".mid", "0"});
    EXPECT_EQ(hexPrefix(tone["file"], 4), "4d546864") << "a standard MIDI file";
    json preview = cli({"imageRequestWithImageId", "2001", ".png", "Happy day", "0"});
    EXPECT_EQ(preview["targetExtension"], ".jpg");
    EXPECT_EQ(hexPrefix(preview["file"], 4), "89504e47");
    json saved = cli({"imageRequestWithImageId", "2001", ".jpg", "Happy day", "1"});
    EXPECT_EQ(hexPrefix(saved["file"], 3), "ffd8ff");
    EXPECT_TRUE(cli({"favoriteRequestWithRefId", "1", "1"})["menuItems"].empty())
        << "no favourites nobody picked";
    json favourite = cli({"favoriteEditRequestWithImageId", "1003", "1"});
    EXPECT_EQ(favourite["isFavorite"], true) << favourite.dump();
    EXPECT_EQ(cli({"favoriteRequestWithRefId", "1", "1"})["menuItems"].size(), 1u);
    EXPECT_EQ(cli({"favoriteEditRequestWithImageId", "1003", "0"})["isFavorite"], false);
    EXPECT_TRUE(cli({"favoriteRequestWithRefId", "1", "1"})["menuItems"].empty());
    EXPECT_EQ(cli({"favoriteEditRequestWithImageId", "2002", "1"})["isFavorite"], true);
    json pictures = cli({"favoritePicturesRequestWithRefId", "1"});
    ASSERT_EQ(pictures["menuItems"].size(), 1u) << pictures.dump();
    EXPECT_EQ(pictures["menuType"], 2);

    // Look for a tone by a word of its title, without its accent, a page at a time.
    json found = cli({"searchRequestWithText", "zoe", "0"});
    ASSERT_EQ(found["menuItems"].size(), 1u) << found.dump();
    EXPECT_EQ(found["menuItems"][0]["referenceString"], "1010");
    json page = cli({"searchRequestWithText", "scale", "12"});
    EXPECT_EQ(page["currIndex"], 12) << page.dump();
    EXPECT_EQ(page["maxIndex"], 12000);
    EXPECT_EQ(page["menuItems"].size(), 12u);

    // Record over a theme, name the result, keep it and send it.
    json info = cli({"toneInfoRequestWithImageId", "1005"});
    ASSERT_EQ(info["imageId"], 1005);
    writeFile(state_ / "temp" / "recordedFile.wav", recording(8000, 2.0));
    json up = cli({"sendUploadRequestWithThemeId", "1005", "recordedFile.wav"});
    ASSERT_EQ(up["errorCode"], 0) << up.dump().substr(0, 300);
    EXPECT_EQ(hexPrefix(up["file"], 4), "52494646");
    json liked = cli(
        {"doLikeItRequestWithImageId", "1005", up["tempFileKey"], up["voiceFileKey"], "My voice"});
    ASSERT_EQ(liked["errorCode"], 0) << liked.dump();
    const std::string voiceTone = liked["imageId"];
    EXPECT_EQ(fs::exists(shared_ / "uploads" / (up["voiceFileKey"].get<std::string>() + ".wav")),
              GetParam().uploadFiles);
    json debit = cli({"submitDebitRequestWithType", "10", voiceTone, "", "", "-1"});
    EXPECT_EQ(debit["errorCode"], 0) << debit.dump();
    json own = cli({"favoriteRequestWithRefId", "2", "0"});
    ASSERT_EQ(own["menuItems"].size(), 1u);
    EXPECT_EQ(own["menuItems"][0]["menuText"], "My voice");
    EXPECT_EQ(own["menuItems"][0]["referenceString"], voiceTone);
    json gift = cli(
        {"giftRequestWithImageId", voiceTone, "You", "ann@example.com|0|", "Quilloras.", "true"});
    ASSERT_EQ(gift["errorCode"], 0) << gift.dump();
    EXPECT_NE(gift["text"].get<std::string>().find("ann@example.com"), std::string::npos);
    ASSERT_EQ(outbox().size(), 1u);
    EXPECT_NE(readFile(outbox().front()).find("To: <ann@example.com>"), std::string::npos);
    // A picture goes with the personal text written on it: the sixth argument.
    json wallpaper =
        cli({"giftRequestWithImageId", "2003", "Me", "ann@example.com|0|", "Hi", "true", "Hi Ann"});
    ASSERT_EQ(wallpaper["errorCode"], 0) << wallpaper.dump();
    ASSERT_EQ(outbox().size(), 2u);

    json survey = cli({"surveyRequestWithSurveyId", "1"});
    ASSERT_EQ(survey["numChoices"], 4);
    EXPECT_EQ(cli({"submitSurveyRequestWithSurveyId", "1", "bells"})["errorCode"], 0);
    EXPECT_EQ(
        cli({"submitFeedbackRequestWithFeedbackId", "1", "Love it & want more = yes"})["errorCode"],
        0);

    // What a user gets wrong, and what a broken client would send.
    EXPECT_EQ(cli({"subMenuRequest", "12345", "0"})["errorCode"], 4);
    EXPECT_NE(cli({"giftRequestWithImageId", "1001", "You", "nobody|0|", "x", "true"})["errorCode"],
              0);
    EXPECT_EQ(outbox().size(), 2u);
    writeFile(state_ / "temp" / "recordedFile.wav", recording(44100, 30.0));
    json big = cli({"sendUploadRequestWithThemeId", "1005", "recordedFile.wav"});
    EXPECT_NE(big["errorCode"], 0);
    // Refused from its length before the body is read, with 413; the client reports any
    // status but 200 as a failed exchange.
    EXPECT_NE(big["errorMessage"].get<std::string>().find("413"), std::string::npos) << big.dump();
    writeFile(state_ / "temp" / "recordedFile.wav", "not a recording at all");
    EXPECT_NE(cli({"sendUploadRequestWithThemeId", "1005", "recordedFile.wav"})["errorCode"], 0);
    writeFile(state_ / "documents" / "subscriberid", "42");
    json stranger = cli({"connect"});
    EXPECT_EQ(stranger["errorCode"], 3);

    // Each log is whole once its server has stopped.
    for (auto& server : servers_) {
        server->signal(SIGTERM);
        EXPECT_EQ(server->waitForExit(), 0);
    }
    // Servers sharing the key tag the subscriber alike: some tag is in every log, on answers
    // that were no error, so every process knew the subscriber another one made.
    std::map<std::string, std::size_t> logsWithTag;
    std::vector<std::size_t> uploadsServed, likeItsServed;
    for (auto& server : servers_) {
        const std::string log = server->log();
        EXPECT_EQ(log.find(subscriber), std::string::npos) << "the access log names no subscriber";
        std::set<std::string> tags;
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);) {
            const auto tag = line.find(" sub=");
            if (line.find(" error=0 ") != std::string::npos && tag != std::string::npos)
                tags.insert(line.substr(tag + 5));
        }
        tags.erase("-");
        EXPECT_FALSE(tags.empty()) << "every server served some exchanges";
        for (const auto& tag : tags)
            ++logsWithTag[tag];
        uploadsServed.push_back(countOf(log, "POST /upload request=- status=200 error=0 "));
        likeItsServed.push_back(countOf(log, " request=135 status=200 error=0 "));
    }
    EXPECT_TRUE(std::any_of(logsWithTag.begin(), logsWithTag.end(),
                            [&](const auto& t) { return t.second == servers_.size(); }));
    if (nginx_) {
        // nginx's turn moved on between the upload and its like-it: the like-it found the
        // recording another process stored.
        EXPECT_NE(uploadsServed, likeItsServed) << "upload and like-it on one process";
        EXPECT_EQ(nginx_->errorLog().find("upstream"), std::string::npos)
            << "no process failed nginx: " << nginx_->errorLog();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Deployments, ClientLife,
    ::testing::Values(Deployment{"OneProcessOnSqlite", 1, false, false},
                      Deployment{"ThreeProcessesOnPostgres", 3, true, false},
                      Deployment{"ThreeProcessesOnPostgresWithUploadFiles", 3, true, true},
                      Deployment{"ThreeProcessesBehindNginx", 3, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });
