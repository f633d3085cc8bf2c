/*
 * Sends recordings and cut tones through CommunicationManager to a server on loopback and checks
 * both ends: the headers and bytes that arrived, and the reply the caller gets. The fixture points
 * the upload address in Properties at that server and puts a complete wave file into the temporary
 * directory, where the voice upload looks up its file by name. Tests of input that must be refused
 * also check that the server received nothing. The tone tests extend the same fixture with the
 * request id that tone uploads need.
 */
#include "CommunicationManager.h"

#include "ResponseWriter.h"

#include "IsolatedState.h"
#include "LoopbackServer.h"
#include "WaveFixture.h"

#include <gtest/gtest.h>

#include <strings.h>
#include <sys/stat.h>

#include <string>

namespace CM = CommunicationManager;

namespace {

// Header names are compared without regard to case, as HTTP requires. Each match adds 1.
std::size_t countHeader(const ReceivedRequest& got, const char* name) {
    std::size_t n = 0;
    for (const auto& header : got.headers)
        n += ::strcasecmp(header.first.c_str(), name) == 0;
    return n;
}

std::string headerValue(const ReceivedRequest& got, const char* name) {
    for (const auto& [key, value] : got.headers)
        if (::strcasecmp(key.c_str(), name) == 0)
            return value;
    return "<missing>";
}

class UploadTest : public ::testing::Test {
  protected:
    UploadTest() : state_({{"104", server_.url("/q")}, {"uploadserver", server_.url("/upload")}}) {
        Properties::sharedInstance().setSubscriberId("77");
        // A recording with every byte value, separators and line ends included.
        std::string pcm;
        // 40 rounds of 256 values give 10,240 bytes, and the four below make 10,244.
        for (int round = 0; round < 40; ++round)
            for (int b = 0; b < 256; ++b)
                pcm += static_cast<char>(b);
        // Ends on separators and a line break, so a sender that trims or cuts at them would lose
        // bytes.
        pcm += "|\r\n|";
        recording_ = waveRecording(pcm);
        EXPECT_TRUE(Files::writeAtomically(state_.temporary() / "recordedFile.wav", recording_));
    }

    // Must stay declared before state_: members are built in this order, and the settings given to
    // state_ contain this server's URLs.
    LoopbackServer server_;
    IsolatedState state_;
    std::string recording_;
};

TEST_F(UploadTest, SendsTheWholeRecordingAsOneChunkWithItsHeaders) {
    server_.reply("/upload", 200,
                  ResponseWriter()
                      .integer(0)
                      .string("Uploaded")
                      .string("voice-1")
                      .string("temp-1")
                      .data("ID3tone")
                      .str());

    auto reply = CM::sendUploadRequestWithThemeId("1234", "recordedFile.wav");
    ASSERT_FALSE(reply->hasError()) << reply->errorMessage().value_or("");
    EXPECT_EQ(reply->statusMessage(), "Uploaded");
    EXPECT_EQ(reply->voiceFileKey(), "voice-1");
    EXPECT_EQ(reply->tempFileKey(), "temp-1");
    ASSERT_TRUE(reply->file().has_value());
    EXPECT_EQ(reply->file()->string_view(), "ID3tone");

    // A single request carries everything, in line with the total-chunks header of 1.
    ASSERT_EQ(server_.received().size(), 1u);
    ReceivedRequest got = server_.last();
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.path, "/upload");
    EXPECT_EQ(got.rawQuery, "");
    EXPECT_EQ(got.body.size(), recording_.size());
    // Compared as a bool, so a failure prints the short message and not thousands of binary bytes.
    EXPECT_TRUE(got.body == recording_) << "the body differs from the recording";

    // id and file-name are the fixed "test.qcp" whatever file is sent, while content-type names
    // the wave format.
    const std::pair<const char*, const char*> expected[] = {
        {"subscriberid", "77"}, {"id", "test.qcp"},  {"file-name", "test.qcp"},     {"Seq", "1"},
        {"total-chunks", "1"},  {"themeid", "1234"}, {"content-type", "audio/wav"},
    };
    for (const auto& [name, value] : expected) {
        SCOPED_TRACE(name);
        EXPECT_EQ(countHeader(got, name), 1u);
        EXPECT_EQ(headerValue(got, name), value);
    }
}

TEST_F(UploadTest, ThemeIdTravelsByteForByteAndAnAbsentIdLeavesItsHeaderOut) {
    server_.reply("/upload", 200, "0|ok|v|t|0|");
    Properties::sharedInstance().setSubscriberId(std::nullopt);
    CM::sendUploadRequestWithThemeId("0042+x y", "recordedFile.wav");
    ReceivedRequest got = server_.last();
    // Leading zeros, '+' and the space arrive unchanged: this header is not percent-encoded,
    // unlike the values in a URL or the tone name.
    EXPECT_EQ(headerValue(got, "themeid"), "0042+x y");
    EXPECT_EQ(countHeader(got, "subscriberid"), 0u);
    EXPECT_EQ(countHeader(got, "Seq"), 1u);
    EXPECT_EQ(got.body.size(), recording_.size());
}

TEST_F(UploadTest, ServerRefusalsAreErrorReplies) {
    struct Row {
        int status;
        std::string body;
        std::string message;
    };
    // The first row is an error reply under status 200, so its own message is passed on. The 500
    // row has a body that reads as a success; the status must win over it.
    const Row rows[] = {
        {200, "4|Recording too long|", "Recording too long"},
        {500, "0|ok|v|t|0|",
         "Couldn't connect to server, status 500\nThe server failed on the request (HTTP 500)."},
        {413, "",
         "Couldn't connect to server, status 413\nThe server refused the request (HTTP 413)."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        server_.reply("/upload", row.status, row.body);
        auto reply = CM::sendUploadRequestWithThemeId("1", "recordedFile.wav");
        EXPECT_TRUE(reply->hasError());
        EXPECT_EQ(reply->errorMessage(), row.message);
        EXPECT_EQ(reply->voiceFileKey(), "");
    }
}

TEST_F(UploadTest, NothingIsSentWithoutAReadableRecording) {
    // Names with a directory part are refused as well as a missing file: only a plain name within
    // the temporary directory is accepted.
    const char* names[] = {"missing.wav", "../temp/recordedFile.wav", "", "..", "sub/dir.wav"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        auto reply = CM::sendUploadRequestWithThemeId("1", name);
        EXPECT_TRUE(reply->hasError());
        EXPECT_NE(reply->errorMessage().value_or("").find(name), std::string::npos)
            << reply->errorMessage().value_or("");
    }
    EXPECT_TRUE(server_.received().empty());
}

TEST_F(UploadTest, AWaveRecordingStillBeingWrittenIsNotSent) {
    const std::string whole = waveRecording(std::string(4000, '\x11'));
    struct Row {
        const char* what;
        std::string bytes;
    };
    std::string openHeader = whole; // the lengths a writer puts down before any sample
    // Bytes 4 to 7 are the RIFF length, lowest byte first. 36 is what a plain 44-byte header gives
    // without samples (44 - 8), so the header here claims none although 4000 bytes follow.
    openHeader[4] = 36, openHeader[5] = openHeader[6] = openHeader[7] = 0;
    // The rows cover a file shorter than its header claims, one longer than it claims, and one
    // that ends before any length.
    const Row rows[] = {
        {"cut short", whole.substr(0, whole.size() - 100)},
        {"header not yet fixed up", openHeader},
        {"only the magic", "RIFF"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(Files::writeAtomically(state_.temporary() / "partial.wav", row.bytes));
        auto reply = CM::sendUploadRequestWithThemeId("1", "partial.wav");
        EXPECT_TRUE(reply->hasError());
        EXPECT_EQ(reply->errorMessage(),
                  "The recording partial.wav is incomplete; record it again");
    }
    EXPECT_TRUE(server_.received().empty());

    // Other formats carry no length of their own and go as they are.
    server_.reply("/upload", 200, "0|ok|v|t|0|");
    ASSERT_TRUE(Files::writeAtomically(state_.temporary() / "voice.qcp", "QLCM\x01\x02"));
    EXPECT_FALSE(CM::sendUploadRequestWithThemeId("1", "voice.qcp")->hasError());
    EXPECT_EQ(server_.last().body, "QLCM\x01\x02");
}

TEST_F(UploadTest, AHeaderValueCannotStartAnotherHeader) {
    // A line break ends a header line, so this theme id would add a header of its own. The upload
    // is refused as a whole; the value is not cleaned up and sent.
    auto reply = CM::sendUploadRequestWithThemeId("1\r\nX-Injected: yes", "recordedFile.wav");
    EXPECT_TRUE(reply->hasError());
    EXPECT_TRUE(server_.received().empty());
}

class ToneUploadTest : public UploadTest {
  protected:
    ToneUploadTest() {
        // The base fixture is complete by now, so this only adds to its settings. Without a value
        // here a tone upload is refused, as a later test shows.
        Properties::sharedInstance().updatePropertiesFrom({{"toneUploadRequestId", "140"}});
    }
};

TEST_F(ToneUploadTest, SendsTheCutToneWithItsNameInHeaders) {
    server_.reply("/upload", 200, "0|500000123|");
    ASSERT_TRUE(Files::writeAtomically(state_.temporary() / "cut.wav", recording_));

    // A name in any script, with a separator, spaces and a percent sign, fits one header line
    // percent-encoded (which the loopback server decodes once).
    const std::string name = "Été | 歌 1 %41";
    // The percent sign must itself be encoded: "%41" travels as "%2541" and is decoded once to
    // "%41". Sent as it stands, it would arrive as "A".
    auto reply = CM::toneUploadRequestWithFile(state_.temporary() / "cut.wav", name);
    ASSERT_FALSE(reply->hasError()) << reply->errorMessage().value_or("");
    EXPECT_EQ(reply->imageId(), "500000123");

    ASSERT_EQ(server_.received().size(), 1u);
    ReceivedRequest got = server_.last();
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.path, "/upload");
    EXPECT_EQ(got.rawQuery, "");
    EXPECT_TRUE(got.body == recording_) << "the body differs from the file";
    // The tone name is held as a pointer into the string above, which outlives this table.
    const std::pair<const char*, const char*> expected[] = {
        {"subscriberid", "77"}, {"requestid", "140"},       {"Seq", "1"},
        {"total-chunks", "1"},  {"tonename", name.c_str()}, {"content-type", "audio/wav"},
    };
    for (const auto& [name, value] : expected) {
        SCOPED_TRACE(name);
        EXPECT_EQ(countHeader(got, name), 1u);
        EXPECT_EQ(headerValue(got, name), value);
    }
    // The theme id belongs to the voice upload only.
    EXPECT_EQ(countHeader(got, "themeid"), 0u);

    // The same bytes from memory.
    EXPECT_FALSE(CM::toneUploadRequestWithWave(recording_, "x")->hasError());
    // The wave in memory must give the same body as the file did.
    EXPECT_TRUE(server_.last().body == recording_);
    EXPECT_EQ(headerValue(server_.last(), "tonename"), "x");
}

TEST_F(ToneUploadTest, NothingIsSentWithoutACompleteWaveOrAnAnnouncement) {
    ASSERT_TRUE(Files::writeAtomically(state_.temporary() / "cut.wav", recording_));
    ASSERT_TRUE(Files::writeAtomically(state_.temporary() / "short.wav",
                                       recording_.substr(0, recording_.size() - 10)));
    ASSERT_TRUE(Files::writeAtomically(state_.temporary() / "song.mp3", "ID3\x04rest"));
    // Opening a fifo for reading normally waits until someone writes to it. Nobody does here, so a
    // sender that simply opened the path would hang the test.
    ASSERT_EQ(::mkfifo((state_.temporary() / "fifo").c_str(), 0600), 0);
    struct Row {
        const char* file;
        const char* message;
    };
    const Row rows[] = {
        {"missing.wav", "Couldn't read the tone"},
        {"fifo", "Couldn't read the tone"},
        {"short.wav", "The tone is not a complete WAVE file"},
        {"song.mp3", "The tone is not a complete WAVE file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        auto reply = CM::toneUploadRequestWithFile(state_.temporary() / row.file, "n");
        EXPECT_TRUE(reply->hasError());
        // Only the start of the message is compared, so more detail may follow it.
        EXPECT_EQ(reply->errorMessage().value_or("").rfind(row.message, 0), 0u)
            << reply->errorMessage().value_or("");
    }
    // An empty request id means the server has not announced tone uploads. The file used next is
    // complete, so the refusal can only come from this setting.
    Properties::sharedInstance().updatePropertiesFrom({{"toneUploadRequestId", ""}});
    auto reply = CM::toneUploadRequestWithFile(state_.temporary() / "cut.wav", "n");
    EXPECT_TRUE(reply->hasError());
    EXPECT_EQ(reply->errorMessage(), "The server does not take tones made from your files.");
    // Covers both the unusable files and the missing announcement above.
    EXPECT_TRUE(server_.received().empty());
}

TEST_F(ToneUploadTest, TheServersRefusalIsTheReply) {
    // Status 200 with error code 4: the server's message must reach the caller word for word, with
    // no connection text put before it.
    server_.reply("/upload", 200, "4|The tone is 31 seconds long; a tone may be at most 30.|");
    auto reply = CM::toneUploadRequestWithWave(recording_, "n");
    EXPECT_TRUE(reply->hasError());
    EXPECT_EQ(reply->errorMessage(), "The tone is 31 seconds long; a tone may be at most 30.");
}

} // namespace
