// The server executable with its database and outbox on a disk that fills up: a small tmpfs
// in a private mount namespace when the system allows one, else a file size limit put on the
// running server (RLIMIT_FSIZE), which fails its writes the same way.
#include "HostileClients.h"
#include "ServerProcess.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

namespace {

using namespace hostile;
using testing_process::ServerProcess;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Set in main, before any thread exists: a namespace can only be entered then.
fs::path gTmpfs;

/// A private mount namespace with a 4 MiB tmpfs on a new directory; empty when that cannot be.
fs::path mountSmallTmpfs() {
    if (const char* v = std::getenv("QUILLORAS_FULL_DISK_BY_FSIZE"); v && *v) // the other way
        return {};
    std::string tmpl = (fs::temp_directory_path() / "quilloras-full-disk-XXXXXX").string();
    if (!::mkdtemp(tmpl.data()))
        return {};
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", tmpl.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4m,mode=0700") != 0) {
        ::rmdir(tmpl.c_str());
        return {};
    }
    return tmpl;
}

class FullDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        usingTmpfs_ = !gTmpfs.empty();
        if (usingTmpfs_) {
            disk_ = gTmpfs / ("run-" + std::to_string(::getpid()));
        } else {
            std::string tmpl = (fs::temp_directory_path() / "quilloras-fsize-XXXXXX").string();
            ASSERT_TRUE(::mkdtemp(tmpl.data()));
            disk_ = tmpl;
        }
        fs::create_directories(disk_);
    }
    void TearDown() override {
        server_.reset();
        std::error_code ec;
        fs::remove_all(disk_, ec);
    }

    void start() {
        server_ = std::make_unique<ServerProcess>(std::vector<std::string>{
            "--port", "0", "--quiet", "--db", (disk_ / "content.db").string(), "--outbox",
            (disk_ / "outbox").string()});
        if (full_ && !usingTmpfs_)
            limitFileSizes();
        port_ = server_->waitForPort();
        ASSERT_GT(port_, 0) << server_->log();
    }
    void stop() {
        server_->signal(SIGTERM);
        EXPECT_EQ(server_->waitForExit(), 0) << server_->log();
    }

    /// Fills the disk: the tmpfs to its last byte, or the server's files to their size.
    void fill() {
        full_ = true;
        if (usingTmpfs_) {
            std::ofstream filler(disk_ / "filler", std::ios::binary);
            const std::string block(4096, 'x');
            while (filler.write(block.data(), static_cast<std::streamsize>(block.size())))
                filler.flush();
        } else if (server_ && ::kill(server_->pid(), 0) == 0) {
            limitFileSizes();
        } // else it is set on the next server as it starts
    }
    // No file may grow past 16 KiB: the database's log holds a few pages, a message with
    // an attachment does not fit.
    void limitFileSizes() {
        const rlimit r{16 * 1024, 16 * 1024};
        ASSERT_EQ(::prlimit(server_->pid(), RLIMIT_FSIZE, &r, nullptr), 0);
    }

    std::string request(const std::string& query) {
        const int fd = connectTo(port_);
        std::string body;
        if (fd >= 0 && sendAll(fd, get("/catalogue?" + query)))
            if (auto r = readReply(fd, 10s); r && r->status == 200)
                body = r->body;
        ::close(fd);
        return body;
    }
    std::string upload(const std::string& subscriber, const std::string& recording) {
        const int fd = connectTo(port_);
        sendAll(fd, "POST /upload HTTP/1.1\r\nHost: x\r\nsubscriberid: " + subscriber +
                        "\r\nSeq: 1\r\ntotal-chunks: 1\r\nthemeid: 1005\r\ncontent-type: "
                        "audio/wav\r\nContent-Length: " +
                        std::to_string(recording.size()) + "\r\n\r\n" + recording);
        const auto r = readReply(fd, 10s);
        ::close(fd);
        return r ? r->body : std::string();
    }
    std::vector<std::string> outbox() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(disk_ / "outbox", ec), end; !ec && it != end;
             it.increment(ec))
            names.push_back(it->path().filename().string());
        return names;
    }
    /// The read-only requests a known subscriber makes: start-up, a page, a download.
    void readsStillWork(const std::string& subscriber) {
        EXPECT_EQ(request("requestid=1&appid=q&versionid=1&deviceid=d&subscriberid=" + subscriber)
                      .rfind("0|" + subscriber + "|", 0),
                  0u);
        EXPECT_EQ(request("requestid=4&categoryid=10&startindex=0&subscriberid=" + subscriber)
                      .rfind("0|", 0),
                  0u);
        EXPECT_EQ(request("requestid=2&imageid=1002&parentid=-1&extension=.wav&subscriberid=" +
                          subscriber)
                      .rfind("0|", 0),
                  0u);
    }

    fs::path disk_;
    bool usingTmpfs_ = false, full_ = false;
    std::unique_ptr<ServerProcess> server_;
    int port_ = 0;
};

std::string recording() {
    // 16 KiB of a quiet tone: big enough to need new pages, small enough to go quickly.
    std::string w = "RIFF";
    auto put = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            w.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    const std::uint32_t samples = 8000;
    put(36 + samples * 2, 4);
    w += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(8000, 4);
    put(16000, 4);
    put(2, 2);
    put(16, 2);
    w += "data";
    put(samples * 2, 4);
    for (std::uint32_t i = 0; i < samples; ++i)
        put(static_cast<std::uint32_t>(static_cast<std::int16_t>((i % 40) * 100 - 2000)), 2);
    return w;
}

TEST_F(FullDisk, WritesFailCleanlyAndReadsGoOnAcrossARestart) {
    std::printf("full disk by %s\n", usingTmpfs_ ? "a 4 MiB tmpfs" : "RLIMIT_FSIZE");
    start();
    const std::string subscriber =
        secondField(request("requestid=0&appid=q&versionid=1&deviceid=full&mdn=&platform="));
    ASSERT_EQ(subscriber.size(), 26u);
    const std::string gift = "requestid=136&imageid=1001&from=Ann&to=bob%40example.com%7C0%7C&"
                             "msg=&fordownload=1&subscriberid=" + subscriber;
    ASSERT_EQ(request(gift).rfind("0|", 0), 0u);
    ASSERT_EQ(upload(subscriber, recording()).rfind("0|", 0), 0u);
    ASSERT_EQ(outbox().size(), 1u);
    // A clean stop leaves the database alone, without its log and index files: starting
    // again on the full disk must make do without new ones.
    stop();

    fill();
    start();
    // What must be written fails with the server's own error, and leaves nothing half done.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(request(gift).rfind("1|", 0), 0u);
        EXPECT_EQ(outbox().size(), 1u) << "no partial message, no temporary file";
    }
    std::string uploadReply;
    for (int i = 0; i < 40 && uploadReply.rfind("1|", 0) != 0; ++i)
        uploadReply = upload(subscriber, recording());
    EXPECT_EQ(uploadReply.rfind("1|", 0), 0u) << uploadReply.substr(0, 100);
    readsStillWork(subscriber);

    // Restarted once more, after it failed to write, it serves a known subscriber.
    stop();
    start();
    readsStillWork(subscriber);
    EXPECT_EQ(request(gift).rfind("1|", 0), 0u);
    stop();

    // Every gift stored has its message, and the database is whole.
    std::error_code ec;
    fs::remove(disk_ / "filler", ec);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((disk_ / "content.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT file FROM gifts", -1, &s, nullptr), SQLITE_OK);
    int gifts = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        ++gifts;
        const std::string file = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        EXPECT_TRUE(fs::exists(disk_ / "outbox" / file)) << file;
    }
    sqlite3_finalize(s);
    EXPECT_EQ(gifts, 1);
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok");
    sqlite3_finalize(s);
    sqlite3_close(db);
}

TEST_F(FullDisk, AStartRemovesWhatAnInterruptedGiftLeft) {
    // Servers may share the outbox: a half-written message whose writer may still be running
    // stays.
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    std::string host = name; // as the server writes it: its own dashes made underscores
    std::replace(host.begin(), host.end(), '-', '_');
    const std::string self = host + "-" + std::to_string(::getpid());
    const fs::path box = disk_ / "outbox";
    fs::create_directories(box);
    std::ofstream(box / ".20261218T000000Z-gift-7.eml.tmp") << "From: half";
    std::ofstream(box / (".20261218T000000Z-gift-8.eml." + host + "-4194303.tmp"))
        << "From: half, of a process that is gone";
    std::ofstream(box / (".20261218T000000Z-gift-9.eml." + self + ".tmp")) << "From: writing";
    std::ofstream(box / ".20261218T000000Z-gift-10.eml.elsewhere-12.tmp") << "From: writing";
    std::ofstream(box / ".20261218T000000Z-gift-11.eml.elsewhere-13.tmp") << "From: long ago";
    fs::last_write_time(box / ".20261218T000000Z-gift-11.eml.elsewhere-13.tmp",
                        fs::file_time_type::clock::now() - std::chrono::hours(2));
    std::ofstream(box / "20261218T000000Z-gift-6.eml") << "From: whole";
    start();
    auto left = outbox();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".20261218T000000Z-gift-10.eml.elsewhere-12.tmp",
                                              ".20261218T000000Z-gift-9.eml." + self + ".tmp",
                                              "20261218T000000Z-gift-6.eml"}));
}

} // namespace

int main(int argc, char** argv) {
    gTmpfs = mountSmallTmpfs();
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    if (!gTmpfs.empty()) {
        ::umount(gTmpfs.c_str());
        ::rmdir(gTmpfs.c_str());
    }
    return status;
}
