#include "ReadFile.h"
#include "ServerProcess.h"
#include "ToneSynth.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>

using nlohmann::json;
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

/// One user of the catalogue: the server executable and the protocol inspector run against
/// it with the shipped settings pointed at the server's port, each exchange a process of its own.
class ClientLife : public ::testing::Test {
  protected:
    void SetUp() override {
        server_ = std::make_unique<ServerProcess>(std::vector<std::string>{"--port", "0"});
        port_ = server_->waitForPort();
        ASSERT_GT(port_, 0) << server_->log();
        state_ = server_->directory() / "client";
        fs::create_directories(state_ / "documents");
        fs::create_directories(state_ / "temp");
        std::string settings =
            readFile(fs::path(QUILLORAS_RESOURCES_DIR) / "WallpaperRingtoneBaseProperties.plist");
        ASSERT_FALSE(settings.empty());
        for (std::size_t at; (at = settings.find("127.0.0.1:8642")) != std::string::npos;)
            settings.replace(at, 14, "127.0.0.1:" + std::to_string(port_));
        writeFile(state_ / "settings.plist", settings);
    }

    json cli(std::vector<std::string> args) {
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
    static std::string hexPrefix(const json& block, std::size_t bytes) {
        return block.is_object() ? block.value("hex", std::string()).substr(0, bytes * 2)
                                 : std::string();
    }
    std::vector<fs::path> outbox() const {
        std::vector<fs::path> files;
        if (fs::exists(server_->directory() / "outbox"))
            for (const auto& e : fs::directory_iterator(server_->directory() / "outbox"))
                files.push_back(e.path());
        return files;
    }

    std::unique_ptr<ServerProcess> server_;
    int port_ = 0;
    fs::path state_;
};

} // namespace

TEST_F(ClientLife, AWholeUserLifeAgainstTheServer) {
    // First contact stores the id; the next start comes back with it.
    json first = cli({"connect"});
    ASSERT_EQ(first["errorCode"], 0) << first.dump();
    const std::string subscriber = first["subscriberid"];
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
    EXPECT_NE(big["errorMessage"].get<std::string>().find("413"), std::string::npos)
        << big.dump();
    writeFile(state_ / "temp" / "recordedFile.wav", "not a recording at all");
    EXPECT_NE(cli({"sendUploadRequestWithThemeId", "1005", "recordedFile.wav"})["errorCode"], 0);
    writeFile(state_ / "documents" / "subscriberid", "42");
    json stranger = cli({"connect"});
    EXPECT_EQ(stranger["errorCode"], 3);

    EXPECT_EQ(server_->log().find(subscriber), std::string::npos)
        << "the access log names no subscriber";
    server_->signal(SIGTERM);
    EXPECT_EQ(server_->waitForExit(), 0);
}
