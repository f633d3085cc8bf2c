// quilloras-content-load: puts a content server under parallel load from its own process.
// Each connection keeps one HTTP/1.1 connection alive and sends category page requests back to
// back for the given time; the totals and the spread of the latencies go to standard output.
#include "CommandLine.h"
#include "Result.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using CommandLine::Option;

/// A whole number from min to max into field.
CommandLine::Option number(const char* name, const char* value, const char* help, int min, int max,
                           int& field) {
    // The texts and bounds are captured by value, but field by reference: the variable has to
    // outlive the option, since it is written only when the option is parsed. A value out of range
    // leaves it as it was.
    return {name, value, help, [=, &field](const char* v) -> Result<void> {
                const auto n = CommandLine::integer(v, min, max);
                if (!n)
                    return fail(std::string(name) + " \"" + v + "\" is not a number from " +
                                std::to_string(min) + " to " + std::to_string(max));
                field = static_cast<int>(*n);
                return {};
            }};
}

} // namespace

int main(int argc, char** argv) {
    std::string host = "127.0.0.1";
    int port = 8642, connections = 8, seconds = 5, category = 10;
    bool help = false;
    const std::vector<Option> options = {
        {"--help", nullptr, "this text",
         [&](const char*) -> Result<void> {
             help = true;
             return {};
         },
         true},
        {"--host", "H", "address of the content server (default 127.0.0.1)",
         [&](const char* v) -> Result<void> {
             host = v;
             return {};
         }},
        number("--port", "P", "its port (default 8642)", 1, 65535, port),
        number("--connections", "N", "connections, each with one request at a time (default 8)", 1,
               10000, connections),
        number("--seconds", "S", "how long the load lasts (default 5)", 1, 24 * 3600, seconds),
        number("--category", "ID", "the category whose first page is asked for (default 10)", 0,
               std::numeric_limits<int>::max(), category),
    };
    const std::string usage =
        "usage: quilloras-content-load [OPTION]...\n" + CommandLine::help(options);
    // A command line that does not parse ends with status 2, which sets it apart from the 1 for a
    // missing server or failed requests.
    const Result<CommandLine::Parsed> parsed = CommandLine::parse(argc, argv, options);
    if (!parsed) {
        std::fprintf(stderr, "quilloras-content-load: %s\n%s", parsed.error().c_str(),
                     usage.c_str());
        return 2;
    }
    if (help) {
        std::fputs(usage.c_str(), stdout);
        return 0;
    }
    // One request before the load proves that the server answers and yields the subscriber id that
    // the measured requests carry.
    httplib::Client first(host, port);
    auto hello =
        first.Get("/catalogue?requestid=0&appid=load&versionid=1&deviceid=load&mdn=&platform=");
    // rfind with position 0 tests for a prefix without searching the rest of the body; a good
    // reply begins with "0|".
    if (!hello || hello->status != 200 || hello->body.rfind("0|", 0) != 0) {
        std::fprintf(stderr, "quilloras-content-load: no content server at %s:%d\n", host.c_str(),
                     port);
        return 1;
    }
    const auto a = hello->body.find('|');
    // The id is the field between the first two bars: in "0|abc|x" a is 1 and the second bar is at
    // 5, so three characters from 2 are taken. Without a second bar the length becomes huge and
    // substr takes the rest.
    const std::string subscriber = hello->body.substr(a + 1, hello->body.find('|', a + 1) - a - 1);
    const std::string path = "/catalogue?requestid=4&subscriberid=" + subscriber +
                             "&categoryid=" + std::to_string(category) + "&startindex=0";

    std::atomic<bool> go{false}, stop{false};
    std::atomic<long> failures{0};
    // One vector for each connection lets the threads record without a lock. The outer vector has
    // its full size before the threads start, so their references into it stay valid.
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(connections));
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c)
        threads.emplace_back([&, c] {
            httplib::Client client(host, port);
            client.set_keep_alive(true);
            auto& mine = latencies[static_cast<std::size_t>(c)];
            while (!go)
                std::this_thread::yield();
            // The flag is looked at between requests, so a request under way when time runs out is
            // still finished and counted.
            while (!stop) {
                const auto t0 = std::chrono::steady_clock::now();
                auto res = client.Get(path);
                const auto t1 = std::chrono::steady_clock::now();
                // A failed request is counted but adds no latency, so the percentiles describe
                // good replies only.
                if (!res || res->status != 200 || res->body.rfind("0|", 0) != 0)
                    ++failures;
                else
                    mine.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            }
        });
    // The clock starts once the threads exist and are held back by go, which keeps the cost of
    // creating them out of the result.
    const auto start = std::chrono::steady_clock::now();
    go = true;
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (auto& t : threads)
        t.join();
    // Measured after the joins, so that the time covers the last replies too, which are among
    // those counted.
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<double> all;
    for (auto& l : latencies)
        all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    // Takes the sample at index p * n of the sorted list: for 150 samples p99 is index 148. The
    // bound keeps p = 1 inside the list, and no samples give 0.
    auto pct = [&](double p) {
        return all.empty()
                   ? 0.0
                   : all[std::min(all.size() - 1, static_cast<std::size_t>(p * all.size()))];
    };
    std::printf("connections %d, category %d, %.1f s: %zu replies, %ld failures, %.0f requests/s, "
                "latency p50 %.0f us, p99 %.0f us\n",
                connections, category, elapsed, all.size(), failures.load(), all.size() / elapsed,
                pct(0.5), pct(0.99));
    return failures == 0 ? 0 : 1;
}
