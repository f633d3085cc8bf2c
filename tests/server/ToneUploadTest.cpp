// Tones cut from a subscriber's own file, against the server executable on SQLite and on
// PostgreSQL: announced at start-up (and not without extensions), uploaded as a WAVE body with
// the recording's checks and limits, kept under the name given, listed in My Stuff, played and
// sent by gift; and the protocol inspector's road to it.
#include "HostileClients.h"
#include "PostgresCluster.h"
#include "ReadFile.h"
#include "ServerProcess.h"
#include "ToneSynth.h"

#include "UrlCoding.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace {

using namespace hostile;
using testing_process::ServerProcess;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

/// A cut tone as the client makes it: mono 16-bit PCM at the rate.
std::string cutTone(double seconds, int sampleRate = 22050) {
    Pcm pcm;
    pcm.sampleRate = sampleRate;
    for (int i = 0; i < static_cast<int>(std::lround(sampleRate * seconds)); ++i)
        pcm.samples.push_back(0.4f * static_cast<float>(std::sin(i * 0.05 + std::sin(i * 0.001))));
    return ToneSynth::encodeWav(pcm);
}

std::string base64Decode(const std::string& text) {
    std::string out;
    std::uint32_t bits = 0;
    int held = 0;
    for (char c : text) {
        int v = -1;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        if (v < 0)
            continue;
        bits = bits << 6 | static_cast<std::uint32_t>(v);
        if ((held += 6) >= 8) {
            held -= 8;
            out += static_cast<char>(bits >> held & 0xff);
        }
    }
    return out;
}

/// The attachment named `name` of a composed message, decoded.
std::string attachmentOf(const std::string& mail, const std::string& name) {
    const auto at = mail.find("filename=\"" + name + "\"");
    if (at == std::string::npos)
        return {};
    const auto body = mail.find("\r\n\r\n", at);
    const auto end = mail.find("\r\n--", body);
    return base64Decode(mail.substr(body, end - body));
}

struct Header {
    std::string name, value;
};

struct Backend {
    const char* name;
    bool postgres;
};

class ToneUpload : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "quilloras-tones-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        state_ = tmpl;
        if (GetParam().postgres) {
            static int databases = 0;
            uri_ = PostgresCluster::shared().createDatabase("tones_" + std::to_string(::getpid()) +
                                                            "_" + std::to_string(++databases));
        }
    }
    void TearDown() override {
        server_.reset();
        std::error_code ec;
        fs::remove_all(state_, ec);
    }

    void start(std::vector<std::string> args = {}) {
        server_.reset(); // one server at a time on the store
        args.insert(args.end(), {"--port", "0", "--db",
                                 GetParam().postgres ? uri_ : (state_ / "content.db").string(),
                                 "--outbox", outbox().string()});
        server_ = std::make_unique<ServerProcess>(args);
        port_ = server_->waitForPort();
        ASSERT_GT(port_, 0) << server_->log();
    }
    fs::path outbox() const { return state_ / "outbox"; }

    std::vector<std::string> ask(const std::string& query) {
        const auto r = askOnce(port_, get("/catalogue?" + query), 20s);
        EXPECT_TRUE(r && r->status == 200) << query;
        return r ? splitFields(r->body) : std::vector<std::string>{"no answer", ""};
    }
    std::string askBody(const std::string& subscriber, const std::string& query) {
        const auto r = askOnce(
            port_, get("/catalogue?" + query + "&subscriberid=" + percentEncode(subscriber)), 20s);
        EXPECT_TRUE(r && r->status == 200) << query;
        return r ? r->body : std::string();
    }
    std::string firstContact() {
        const auto f = ask("requestid=0&appid=quilloras&versionid=1&deviceid=tone-device");
        EXPECT_EQ(f[0], "0") << f[1];
        return f[1];
    }
    /// The settings of the start-up reply, as key=value texts.
    std::vector<std::string> settings(const std::string& subscriber) {
        const auto f = splitFields(askBody(subscriber, "requestid=1"));
        std::vector<std::string> out;
        if (f.size() < 4 || f[0] != "0")
            return out;
        const int n = std::stoi(f[3]);
        for (int i = 0; i < n && 5 + 2 * i < static_cast<int>(f.size()); ++i)
            out.push_back(f[4 + 2 * i] + "=" + f[5 + 2 * i]);
        return out;
    }
    /// The upload of a cut tone with the client's headers, some replaced or left out (an empty
    /// value leaves a header out).
    std::vector<std::string> upload(const std::string& subscriber, const std::string& body,
                                    const std::string& name,
                                    const std::vector<Header>& changes = {}) {
        std::vector<Header> headers = {{"subscriberid", subscriber},
                                       {"requestid", "140"},
                                       {"Seq", "1"},
                                       {"total-chunks", "1"},
                                       {"tonename", percentEncode(name)},
                                       {"content-type", "audio/wav"}};
        for (const Header& c : changes) {
            bool replaced = false;
            for (Header& h : headers)
                if (h.name == c.name)
                    h.value = c.value, replaced = true;
            if (!replaced)
                headers.push_back(c);
        }
        std::string request = "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (const Header& h : headers)
            if (!h.value.empty())
                request += h.name + ": " + h.value + "\r\n";
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        const auto r = askOnce(port_, request, 30s);
        EXPECT_TRUE(r && r->status == 200);
        return r ? splitFields(r->body) : std::vector<std::string>{"no answer", ""};
    }
    /// The own items of My Stuff as "type|id|name" texts.
    std::vector<std::string> myStuff(const std::string& subscriber) {
        const auto f = splitFields(askBody(subscriber, "requestid=5&wishlist=0&refid=0"));
        std::vector<std::string> rows;
        if (f.size() < 9 || f[0] != "0")
            return rows;
        const int n = std::stoi(f[8]);
        for (int i = 0; i < n && 11 + 3 * i < static_cast<int>(f.size()); ++i)
            rows.push_back(f[9 + 3 * i] + "|" + f[10 + 3 * i] + "|" + f[11 + 3 * i]);
        return rows;
    }
    fs::path state_;
    std::string uri_;
    std::unique_ptr<ServerProcess> server_;
    int port_ = 0;
};

TEST_P(ToneUpload, IsAnnouncedAndServedOnlyWithExtensions) {
    start();
    const std::string s = firstContact();
    const auto offered = settings(s);
    EXPECT_NE(std::find(offered.begin(), offered.end(), "toneUploadRequestId=140"), offered.end());
    EXPECT_NE(std::find(offered.begin(), offered.end(), "toneMaxSeconds=30"), offered.end());
    server_.reset();

    start({"--without-extensions", "--max-tone-seconds", "12"});
    const std::string plain = firstContact();
    for (const std::string& setting : settings(plain)) {
        EXPECT_NE(setting.rfind("toneUploadRequestId=", 0), 0u) << setting;
        EXPECT_NE(setting.rfind("toneMaxSeconds=", 0), 0u) << setting;
    }
    const auto refused = upload(plain, cutTone(2), "Chorus");
    EXPECT_EQ(refused[0], "2");
    EXPECT_EQ(refused[1], "The server does not know request id 140.");
    EXPECT_TRUE(myStuff(plain).empty()) << "nothing kept";
    // An upload naming any other request is not a recording either.
    start();
    EXPECT_EQ(upload(firstContact(), cutTone(2), "x", {{"requestid", "141"}})[1],
              "The server does not know request id 141.");
}

TEST_P(ToneUpload, IsKeptUnderItsNameListedPlayedAndSentByGift) {
    start();
    const std::string s = firstContact(), other = firstContact();
    const std::string tone = cutTone(4.5);
    const std::string name = "Été, mon refrain ♪";
    const auto u = upload(s, tone, "  " + name + " ");
    ASSERT_EQ(u[0], "0") << u[1];
    const std::string id = u[1];
    ASSERT_FALSE(id.empty());

    EXPECT_EQ(myStuff(s), std::vector<std::string>{"2|" + id + "|" + name});
    EXPECT_TRUE(myStuff(other).empty()) << "another subscriber's own item";

    // It plays: the media request gives the tone kept, the same samples at the same rate.
    const std::string media =
        askBody(s, "requestid=2&imageid=" + id + "&parentid=0&extension=wav&saving=0");
    EXPECT_EQ(splitFields(media)[0], "0") << media.substr(0, 200);
    EXPECT_NE(media.find(tone), std::string::npos) << "the tone as it was cut";
    EXPECT_EQ(splitFields(askBody(other, "requestid=2&imageid=" + id +
                                             "&parentid=0&extension=wav&saving=0"))[0],
              "4");

    // Sent to a friend like any own item: the message carries the tone as its attachment.
    const auto gift = splitFields(askBody(s, "requestid=136&imageid=" + id +
                                                 "&from=Ann&to=bob%40example.com%7C0%7C&msg=Hi"
                                                 "&fordownload=1"));
    ASSERT_EQ(gift[0], "0") << gift[1];
    std::vector<fs::path> messages;
    for (const auto& e : fs::directory_iterator(outbox()))
        if (e.is_regular_file())
            messages.push_back(e.path());
    ASSERT_EQ(messages.size(), 1u);
    const std::string mail = readFile(messages.front());
    EXPECT_NE(mail.find("Content-Type: audio/wav"), std::string::npos);
    const std::string attached = attachmentOf(mail, id + ".wav");
    const auto sent = ToneSynth::decodeWav(attached);
    ASSERT_TRUE(sent) << sent.error();
    EXPECT_EQ(sent->sampleRate, 22050);
    EXPECT_EQ(sent->samples.size(), std::size_t(4.5 * 22050));
    EXPECT_EQ(attached, tone);
}

TEST_P(ToneUpload, ATonePastTheLimitIsRefusedWithItsLength) {
    start({"--max-tone-seconds", "10"});
    const std::string s = firstContact();
    struct Case {
        double seconds;
        int rate;
        const char* answer;
    } cases[] = {
        {10, 22050, "0"},
        {10.02, 22050,
         "The tone is 10.1 seconds long; a tone may be at most 10 seconds. Please "
         "choose a shorter part."},
        {11, 8000,
         "The tone is 11.0 seconds long; a tone may be at most 10 seconds. Please "
         "choose a shorter part."},
        {9.5, 44100, "0"},
    };
    int kept = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s at " + std::to_string(c.rate) + " Hz");
        const auto u = upload(s, cutTone(c.seconds, c.rate), "Long one");
        if (std::string(c.answer) == "0") {
            EXPECT_EQ(u[0], "0") << u[1];
            ++kept;
        } else {
            EXPECT_EQ(u[0], "6");
            EXPECT_EQ(u[1], c.answer);
        }
    }
    EXPECT_EQ(myStuff(s).size(), static_cast<std::size_t>(kept)) << "nothing of the refused ones";
}

TEST_P(ToneUpload, BadBodiesHeadersAndNamesAreRefusedAndNothingIsKept) {
    start();
    const std::string s = firstContact();
    const std::string good = cutTone(1);
    std::string claimsMore = good; // the data chunk claims more than came
    claimsMore[40] = '\xff', claimsMore[41] = '\xff';
    std::string badAlign = good; // block align 3 for mono 16-bit
    badAlign[32] = 3;
    struct Case {
        const char* what;
        std::string body;
        std::string name;
        std::vector<Header> headers;
        std::string code, message;
    };
    const Case cases[] = {
        {"an MP3",
         "ID3\x04\x00\x00\x00\x00\x00\x00\xff\xfb",
         "x",
         {},
         "6",
         "The tone is not a WAVE file."},
        {"data past the end",
         claimsMore,
         "x",
         {},
         "6",
         "The tone's sound data claims 65535 bytes and 44100 came."},
        {"block align",
         badAlign,
         "x",
         {},
         "6",
         "The tone's block align does not fit its channels and sample size."},
        {"empty", "", "x", {}, "6", "The tone is empty."},
        {"no sound", cutTone(0), "x", {}, "6", "The tone holds no sound."},
        {"other type",
         good,
         "x",
         {{"content-type", "audio/mpeg"}},
         "6",
         "Tones are uploaded as audio/wav, not \"audio/mpeg\"."},
        {"in chunks",
         good,
         "x",
         {{"Seq", "1"}, {"total-chunks", "2"}},
         "6",
         "Uploads must come in one piece (Seq 1 of total-chunks 1)."},
        {"no name", good, "", {}, "2", "The upload has no tonename header."},
        {"blank name", good, "   ", {}, "2", "Please give your tone a name."},
        {"long name",
         good,
         std::string(41, 'a'),
         {},
         "2",
         "The name is longer than 40 characters."},
        {"line break",
         good,
         "a\r\nBcc: x",
         {},
         "2",
         "The name holds a control character or a line break. Please write letters, digits and "
         "signs only."},
        {"separator", good, "a|b", {}, "2", "A name cannot hold a vertical bar."},
        {"bidi override",
         good,
         "tone\u202Eevil",
         {},
         "2",
         "A name cannot hold characters that change the direction of the text around them."},
        {"not UTF-8", good, "\xff\xfe", {}, "2", "The name is not readable text (not UTF-8)."},
        {"unknown subscriber",
         good,
         "x",
         {{"subscriberid", "nobody"}},
         "3",
         "This handset is not known to the server."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto u = upload(s, c.body, c.name, c.headers);
        EXPECT_EQ(u[0], c.code) << u[1];
        EXPECT_EQ(u[1], c.message);
    }
    EXPECT_TRUE(myStuff(s).empty());
    // Names in any script, up to 40 characters as a reader counts them, are kept as given.
    const std::string arabic = "نغمة الصباح", forty = std::string(39, 'a') + "é";
    for (const std::string& name : {arabic, forty})
        EXPECT_EQ(upload(s, good, name)[0], "0") << name;
    const auto rows = myStuff(s);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[0].find(arabic), std::string::npos);
    EXPECT_NE(rows[1].find(forty), std::string::npos);
}

TEST_P(ToneUpload, SharesTheRecordingsQuotasAndDailyLimits) {
    start({"--max-recordings", "2"});
    const std::string s = firstContact();
    const std::string tone = cutTone(1);
    EXPECT_EQ(upload(s, tone, "one")[0], "0");
    EXPECT_EQ(upload(s, tone, "two")[0], "0");
    const auto full = upload(s, tone, "three");
    EXPECT_EQ(full[0], "5");
    EXPECT_NE(full[1].find("You have 2 recordings stored, the most there may be."),
              std::string::npos)
        << full[1];
    EXPECT_EQ(myStuff(s).size(), 2u);

    // The uploads of a day count recordings and tones alike.
    start({"--uploads-per-day", "3"});
    const std::string other = firstContact();
    EXPECT_EQ(upload(other, tone, "a")[0], "0");
    const auto recording =
        splitFields(askOnce(port_,
                            "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nsubscriberid: " + other +
                                "\r\nSeq: 1\r\ntotal-chunks: 1\r\nthemeid: 1005\r\ncontent-type: "
                                "audio/wav\r\nContent-Length: " +
                                std::to_string(tone.size()) + "\r\n\r\n" + tone,
                            30s)
                        .value_or(Reply{})
                        .body);
    EXPECT_EQ(recording[0], "0") << recording[1];
    EXPECT_EQ(upload(other, tone, "b")[0], "0");
    const auto limited = upload(other, tone, "c");
    EXPECT_EQ(limited[0], "7");
    EXPECT_NE(limited[1].find("You may upload 3 recordings a day."), std::string::npos)
        << limited[1];
}

TEST_P(ToneUpload, TheInspectorUploadsACutFileAndShowsTheServersRefusal) {
    start({"--max-tone-seconds", "5"});
    const fs::path client = state_ / "client";
    fs::create_directories(client / "documents");
    fs::create_directories(client / "temp");
    std::string settings =
        readFile(fs::path(QUILLORAS_RESOURCES_DIR) / "WallpaperRingtoneBaseProperties.plist");
    ASSERT_NE(settings.find("127.0.0.1:8642"), std::string::npos);
    for (std::size_t at; (at = settings.find("127.0.0.1:8642")) != std::string::npos;)
        settings.replace(at, 14, "127.0.0.1:" + std::to_string(port_));
    std::ofstream(client / "settings.plist", std::ios::binary) << settings;
    auto cli = [&](std::vector<std::string> args) {
        args.insert(args.begin(),
                    {"--settings", (client / "settings.plist").string(), "--documents",
                     (client / "documents").string(), "--temp", (client / "temp").string()});
        ServerProcess run(QUILLORAS_CLI, args, false);
        EXPECT_EQ(run.waitForExit(), 0) << run.log();
        try {
            return nlohmann::json::parse(run.output());
        } catch (const std::exception&) {
            ADD_FAILURE() << "not JSON: " << run.output().substr(0, 300) << "\n" << run.log();
            return nlohmann::json::object();
        }
    };
    ASSERT_EQ(cli({"connect"})["errorCode"], 0);
    std::ofstream(state_ / "cut.wav", std::ios::binary) << cutTone(3);
    std::ofstream(state_ / "song.wav", std::ios::binary) << cutTone(6);

    const auto kept = cli({"toneUploadRequestWithFile", (state_ / "cut.wav").string(), "Refrain"});
    EXPECT_EQ(kept["class"], "LikeItResponse");
    ASSERT_EQ(kept["errorCode"], 0) << kept.dump();
    const std::string id = kept["imageId"];
    const auto list = cli({"favoriteRequestWithRefId", "0", "0"});
    EXPECT_NE(list.dump().find("Refrain"), std::string::npos) << list.dump();
    EXPECT_NE(list.dump().find(id), std::string::npos) << list.dump();

    const auto refused = cli({"toneUploadRequestWithFile", (state_ / "song.wav").string(), "Song"});
    EXPECT_EQ(refused["errorCode"], 6);
    EXPECT_EQ(refused["errorMessage"], "The tone is 6.0 seconds long; a tone may be at most 5 "
                                       "seconds. Please choose a shorter part.");
}

INSTANTIATE_TEST_SUITE_P(Stores, ToneUpload,
                         ::testing::Values(Backend{"Sqlite", false}, Backend{"Postgres", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
