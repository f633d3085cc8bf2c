// The contact picker opening over an address book of 10 and of 10,000 contacts, one vCard file
// each (the vdir layout): reading the directory, sorting, building the view and painting its
// first screen of rows, as a tap on the address-book button does. The goal is under a second
// with 10,000. And the same over a hostile book of 200 files of 1 MiB of tiny cards, which
// the caps cut to 16 MiB read and 20,000 contacts (peak resident memory as a counter).
// Runs under the offscreen platform.

#include "ABAddressBook.h"
#include "ABPeoplePickerNavigationController.h"
#include "Log.h"
#include "UIApplication.h"
#include "UITableView.h"
#include "UIView.h"

#include <QApplication>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

struct Environment {
    Environment() {
        static int argc = 1;
        static char name[] = "picker_bench";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Kept to the end of the process: Qt's own objects go with it at exit.
        app = new QApplication(argc, argv);
        UIApplication::setUp(*app);
        Log::setEnabled(false);
        UIView::setAnimationsEnabled(false);
        char pattern[] = "/tmp/quilloras-picker-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        root = pattern;
    }
    ~Environment() {
        ABAddressBook::redirectContactsDirectory(std::nullopt);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    /// A directory of `count` contacts, made once per count.
    std::filesystem::path contacts(int count) {
        const auto dir = root / std::to_string(count);
        if (std::filesystem::exists(dir))
            return dir;
        std::filesystem::create_directories(dir);
        for (int i = 0; i < count; ++i) {
            // Names in no order, so that the sort has work to do.
            const std::string n = std::to_string((i * 7919) % count);
            std::ofstream(dir / ("c" + std::to_string(i) + ".vcf"))
                << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Person " << n << "\r\nN:" << n
                << ";Person;;;\r\nEMAIL;TYPE=home:p" << n << "@example.org\r\nTEL;TYPE=cell:+1555"
                << n << "\r\nEND:VCARD\r\n";
        }
        return dir;
    }

    /// 200 files just under 1 MiB each, every one full of contacts.
    std::filesystem::path hostile() {
        const auto dir = root / "hostile";
        if (std::filesystem::exists(dir))
            return dir;
        std::filesystem::create_directories(dir);
        std::string text;
        for (int n = 0; text.size() < ABAddressBook::kMaxFileBytes - 64; ++n)
            text += "BEGIN:VCARD\nVERSION:3.0\nFN:" + std::to_string(n) + "\nEND:VCARD\n";
        for (int i = 0; i < 200; ++i)
            std::ofstream(dir / ("f" + std::to_string(1000 + i) + ".vcf")) << text;
        return dir;
    }

    QApplication* app = nullptr;
    std::filesystem::path root;
};

Environment& environment() {
    static Environment env;
    return env;
}

void BM_PickerOpens(benchmark::State& state) {
    Environment& env = environment();
    const int count = static_cast<int>(state.range(0));
    ABAddressBook::redirectContactsDirectory(env.contacts(count));
    std::size_t people = 0;
    for (auto _ : state) {
        auto picker = std::make_shared<ABPeoplePickerNavigationController>();
        QWidget* view = picker->view();
        view->resize(320, 460);
        view->show();
        const QPixmap painted = view->grab(); // the first screen of rows, drawn
        benchmark::DoNotOptimize(painted.cacheKey());
        people = picker->tableView()
                     ? static_cast<std::size_t>(picker->tableView()->numberOfRowsInSection(0))
                     : 0;
        view->hide();
    }
    state.counters["rows"] = static_cast<double>(people);
}
BENCHMARK(BM_PickerOpens)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PickerOpensOverAHostileBook(benchmark::State& state) {
    Environment& env = environment();
    ABAddressBook::redirectContactsDirectory(env.hostile());
    std::size_t people = 0;
    for (auto _ : state) {
        auto picker = std::make_shared<ABPeoplePickerNavigationController>();
        QWidget* view = picker->view();
        view->resize(320, 460);
        view->show();
        benchmark::DoNotOptimize(view->grab().cacheKey());
        people = static_cast<std::size_t>(picker->tableView()->numberOfRowsInSection(0));
        view->hide();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["rows"] = static_cast<double>(people);
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_PickerOpensOverAHostileBook)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
