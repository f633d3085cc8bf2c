// libcurl comes in a plugin that the first request loads. Its own program: no request may
// have been made in the process before the first case.

#include "Files.h"
#include "HttpClient.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

bool mapped(const char* library) {
    return Files::readAll("/proc/self/maps").value_or("").find(library) != std::string::npos;
}

class Server {
  public:
    Server() {
        server_.Get(".*/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello", "text/plain");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(1ms);
    }
    ~Server() {
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/hello"; }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

} // namespace

TEST(HttpPlugin, LibcurlIsMappedWithTheFirstRequestThatNeedsItOnItsThread) {
    ASSERT_FALSE(HttpClient::transportLoaded()) << "a request was made before this case";
    HttpClient client;
    HttpClient::shared();
    EXPECT_FALSE(HttpClient::transportLoaded()) << "making clients loads nothing";
    EXPECT_FALSE(mapped("libcurl"));

    // http:// to this machine needs no library.
    Server server;
    EXPECT_EQ(client.get(server.url()).body, "hello");
    EXPECT_FALSE(HttpClient::transportLoaded());
    EXPECT_FALSE(mapped("libcurl"));

    // https does, loaded by the thread that asks (nothing listens there: only the loading
    // matters).
    HttpResult result;
    std::thread([&] { result = client.get("https://127.0.0.1:1/hello"); }).join();
    EXPECT_EQ(result.failure, HttpFailure::Unreachable) << result.errorDescription;
    EXPECT_TRUE(HttpClient::transportLoaded());
    EXPECT_TRUE(mapped("libcurl"));
    // Other clients use the plugin already loaded.
    EXPECT_EQ(HttpClient::shared().get(server.url()).body, "hello");
}

// A proxy named in the environment is libcurl's to honour: http:// goes through libcurl then,
// which sends the request to the proxy.
TEST(HttpPlugin, AProxyInTheEnvironmentSendsHttpThroughLibcurl) {
    Server proxy;
    const std::string proxyUrl = proxy.url().substr(0, proxy.url().rfind('/'));
    ::setenv("http_proxy", proxyUrl.c_str(), 1);
    // The proxy answers for a server that does not exist.
    const HttpResult result = HttpClient().get("http://127.0.0.1:1/hello");
    ::unsetenv("http_proxy");
    EXPECT_TRUE(result.transportOk) << result.errorDescription;
    EXPECT_EQ(result.body, "hello");
}

// A copy of this program in a directory laid out as installed, with a plugin there that
// cannot be used: every request that needs it (https) fails with a transport failure naming the
// plugin, nothing crashes, and the program goes on.
TEST(HttpPlugin, APluginThatCannotBeLoadedIsATransportFailure) {
    const fs::path root = fs::temp_directory_path() / ("http-plugin-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "bin");
    const fs::path program = root / "bin" / "program";
    fs::copy_file("/proc/self/exe", program);
    const fs::path plugin =
        (root / "bin" / QUILLORAS_PLUGIN_RELATIVE_DIR / "libquilloras-http.so").lexically_normal();
    fs::create_directories(plugin.parent_path());

    struct Case {
        const char* what;
        std::string bytes; ///< written as the plugin, unless copyFrom is set
        fs::path copyFrom; ///< a real library that is not the plugin
        const char* expected;
    };
    const Case cases[] = {
        {"not a library", "this is no ELF file\n", {}, "cannot load "},
        {"empty", "", {}, "cannot load "},
        {"another library", "", QUILLORAS_OTHER_LIBRARY, " has no quilloras_http_plugin_v1"},
    };
    Server server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(plugin);
        if (c.copyFrom.empty())
            std::ofstream(plugin, std::ios::binary) << c.bytes;
        else
            fs::copy_file(c.copyFrom, plugin);
        const fs::path report = root / "report";
        fs::remove(report);
        const std::string command =
            std::string("QUILLORAS_HTTP_PLUGIN_CHILD_URL='https://127.0.0.1:1/hello") +
            "' QUILLORAS_HTTP_PLUGIN_CHILD_REPORT='" + report.string() + "' '" + program.string() +
            "' --gtest_filter=HttpPlugin.ChildRequestTwice >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        const std::string out = Files::readAll(report.string()).value_or("");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
        const std::string expected = "failed: the HTTP transport cannot be loaded: ";
        EXPECT_EQ(out.find(expected), 0u) << out;
        EXPECT_NE(out.find(plugin.string()), std::string::npos) << out;
        EXPECT_NE(out.find(c.expected), std::string::npos) << out;
        EXPECT_NE(out.find("code 2\n"), std::string::npos) << out;
        // The second request says the same.
        const std::string first = out.substr(0, out.find('\n') + 1);
        EXPECT_EQ(out.substr(first.size(), first.size()), first) << out;
    }
    fs::remove_all(root);
}

/// The child of the case above: two requests, their failures printed, one a line.
TEST(HttpPlugin, ChildRequestTwice) {
    const char* url = std::getenv("QUILLORAS_HTTP_PLUGIN_CHILD_URL");
    const char* report = std::getenv("QUILLORAS_HTTP_PLUGIN_CHILD_REPORT");
    if (!url || !report)
        GTEST_SKIP() << "run by APluginThatCannotBeLoadedIsATransportFailure";
    std::ofstream out(report);
    for (int i = 0; i < 2; ++i) {
        const HttpResult result = HttpClient::shared().get(url);
        if (result.transportOk)
            out << "ok " << result.status << "\n";
        else
            out << "failed: " << result.errorDescription << "; code " << result.errorCode << "\n";
    }
}
