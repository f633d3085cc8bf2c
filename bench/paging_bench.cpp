// Paging a long category: the time of one load-more (request, parse, append, reload, scroll and
// paint) with 10 entries held against one with 10,000 held; the goal is within 2x. And a table
// of 10,000 rows that reloads and scrolls from top to bottom, counting the cells it builds. And a
// list screen showing a tone page of 10,000 tones as it comes (parse, reload, paint) against one
// of 10, counting the entries the screen made.
// Runs under the offscreen platform against a loopback server in this process that answers
// every page with 10 pictures.

#include "ImageMenuItem.h"
#include "ListViewController.h"
#include "Properties.h"
#include "ResponseWriter.h"
#include "ServerSubMenuItem.h"
#include "SubMenuItemResponse.h"
#include "SubMenuListViewDelegate.h"

#include "AudioDevice.h"
#include "Directories.h"
#include "Log.h"
#include "UIApplication.h"
#include "UINavigationController.h"
#include "UITableView.h"
#include "UIView.h"
#include "UIWindow.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

// The benchmarks share one lazily built Environment, which holds the Qt application, the HTTP
// server on its own thread and the settings that point the app at that server. Each benchmark
// calls environment() before it makes a widget, puts its screen or table up, then times model
// changes followed by spin(), which lets the queued layout and painting run on the calling thread.
// The server thread reads just the thumbnail bytes, which are set before it starts and not changed
// afterwards, so they need no lock.
constexpr int kPage = 10;

std::string thumbnail() {
    QImage image(56, 56, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toStdString();
}

/// A page of kPage pictures starting at `first`, of a category of `max` entries.
std::string page(int first, int max, const std::string& png) {
    ResponseWriter w;
    w.integer(0).integer(2).integer(0).string("pictures").integer(first).integer(max);
    for (int i = 0; i < 7; ++i)
        w.integer(0);
    w.integer(60).integer(kPage);
    for (int i = 0; i < kPage; ++i) {
        const int n = first + i;
        w.string("p" + std::to_string(n)).string("Picture " + std::to_string(n)).integer(0);
        w.integer(static_cast<std::int64_t>(png.size())).bytes(png);
    }
    return std::move(w).take();
}

struct Environment {
    Environment() {
        // QApplication keeps references to argc and argv for as long as it lives, so they are
        // static rather than locals of the constructor.
        static int argc = 1;
        static char name[] = "paging_bench";
        static char* argv[] = {name, nullptr};
        // Qt picks its platform plugin while QApplication is constructed, so this has to come
        // first.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Kept to the end of the process: Qt's own objects go with it at exit.
        app = new QApplication(argc, argv);
        UIApplication::setUp(*app);
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/quilloras-paging-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        root = pattern;
        Directories::redirect(root / "documents", root / "temporary", root / "pictures");
        AudioDeviceBackend::useVirtual();
        Log::setEnabled(false);
        UIView::setAnimationsEnabled(false);

        png = thumbnail();
        // A connection closed after a few requests would add the cost of reconnecting to some of
        // the timed rounds.
        server.set_keep_alive_max_count(1000000);
        server.set_tcp_nodelay(true);
        server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            // A request without startindex gives an empty string, which atoi turns into 0, the
            // first page.
            const int start = std::atoi(req.get_param_value("startindex").c_str());
            res.set_content(page(start, 1 << 30, png), "application/octet-stream");
        });
        const int port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        // Waits until the server is accepting, so that no benchmark sends a request too early.
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Properties::sharedInstance().updatePropertiesFrom(
            {{"104", "http://127.0.0.1:" + std::to_string(port) + "/catalogue"}});
    }
    ~Environment() {
        // stop() makes listen_after_bind() return, which lets the join finish; destroying a thread
        // that is still joinable would terminate the process.
        server.stop();
        thread.join();
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    QApplication* app = nullptr;
    std::filesystem::path root;
    std::string png;
    httplib::Server server;
    std::thread thread;
};

Environment& environment() {
    // Built by whichever benchmark runs first, so any one of them can be run alone with a filter.
    static Environment env;
    return env;
}

void spin() {
    // Handling one event can post others, such as a paint after a layout, so several rounds are
    // run. processEvents does not wait for events that have yet to arrive.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void BM_LoadMore(benchmark::State& state) {
    Environment& env = environment();
    const auto held = static_cast<std::size_t>(state.range(0));

    auto entries = std::make_shared<MenuItemList>();
    for (std::size_t i = 0; i < held; ++i)
        entries->push_back(std::make_shared<ImageMenuItem>(
            "p" + std::to_string(i), "Picture " + std::to_string(i), 0,
            static_cast<std::int32_t>(env.png.size()), Bytes::copyOf(env.png)));
    auto list = ListViewController::create("ListView", std::make_shared<ServerSubMenuItem>("Big", 90));
    list->setDataArray(entries);
    UIWindow window;
    window.setRootViewController(UINavigationController::create(list));
    window.makeKeyAndVisible();
    // The delegate is not there until the screen has appeared, which takes the event loop. The
    // bound turns a screen that never appears into a reported error instead of a hang.
    for (int i = 0; i < 100 && !list->listDelegate(); ++i)
        spin();
    auto* delegate = static_cast<SubMenuListViewDelegate*>(list->listDelegate());
    if (!delegate) {
        state.SkipWithError("the list screen did not appear");
        return;
    }
    // The same huge total as the server reports, so the list does not count as complete, even with
    // 10,000 entries held.
    delegate->setMaxIndex(1 << 30);
    delegate->setRowHeight(60);
    UITableView& table = *list->uiTableView();

    for (auto _ : state) {
        state.PauseTiming();
        // Drops what the round before appended, outside the timed part, so that each round starts
        // from the same length. This relies on the screen appending to this very list object.
        entries->resize(held);
        table.reloadData();
        spin();
        state.ResumeTiming();
        delegate->addToListInTable(table, IndexPath::indexPathForRow(0, 1));
        spin();
        benchmark::DoNotOptimize(table.numberOfRowsInSection(0));
    }
    state.counters["cells"] = static_cast<double>(table.cellCount());
}
// Real time is used because the server works on another thread, which the main thread's CPU time
// would leave out.
BENCHMARK(BM_LoadMore)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string tonePage(int count) {
    ResponseWriter w;
    w.integer(0).integer(3).integer(90).string("Tones");
    for (int i = 0; i < 4; ++i)
        w.integer(0);
    w.integer(count);
    // Counting from 100000 keeps the references equally long: tone-100000 for the first and
    // tone-109999 for the last of 10,000.
    for (int i = 0; i < count; ++i)
        w.integer(1).string("tone-" + std::to_string(100000 + i)).string("Tone " + std::to_string(i));
    return std::move(w).take();
}

void BM_TonePageShown(benchmark::State& state) {
    environment();
    // Written once outside the loop, so the rounds time the reading of the page and not its
    // making.
    const auto bytes = std::make_shared<const std::string>(tonePage(static_cast<int>(state.range(0))));
    auto list = ListViewController::create("ListView", std::make_shared<ServerSubMenuItem>("Tones", 90));
    list->setDataArray(std::make_shared<MenuItemList>());
    UIWindow window;
    window.setRootViewController(UINavigationController::create(list));
    window.makeKeyAndVisible();
    for (int i = 0; i < 100 && !list->listDelegate(); ++i)
        spin();
    BaseListViewDelegate* delegate = list->listDelegate();
    if (!delegate) {
        state.SkipWithError("the list screen did not appear");
        return;
    }
    UITableView& table = *list->uiTableView();
    std::size_t made = 0;
    for (auto _ : state) {
        SubMenuItemResponse reply{bytes};
        reply.parse();
        list->setDataArray(reply.menuItems());
        // The screen and its table delegate each hold a data array, so both are given the new one
        // before the reload.
        delegate->setDataArray(reply.menuItems());
        table.reloadData();
        spin();
        // Read after spin(), so that entries made while painting are counted too; the counter
        // reports the last round.
        made = reply.menuItems()->madeFromBlocks();
        benchmark::DoNotOptimize(table.numberOfRowsInSection(0));
    }
    state.counters["cells"] = static_cast<double>(table.cellCount());
    state.counters["entries_made"] = static_cast<double>(made);
}
BENCHMARK(BM_TonePageShown)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

class Rows : public UITableViewDataSource, public UITableViewDelegate {
public:
    explicit Rows(int count) : count_(count) {}
    int tableViewNumberOfRowsInSection(UITableView&, int) override { return count_; }
    std::unique_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table,
                                                                    const IndexPath& indexPath) override {
        auto cell = table.dequeueReusableCellWithIdentifier("Row");
        if (!cell)
            cell = std::make_unique<UITableViewCell>(UITableViewCellStyle::Default, "Row");
        // Set on reused cells as well, since they still carry the text of the row they showed
        // before.
        cell->setText("Row " + std::to_string(indexPath.row));
        return cell;
    }

private:
    int count_;
};

void BM_TableReloadAndScroll(benchmark::State& state) {
    environment();
    const int count = static_cast<int>(state.range(0));
    // Declared before the table, which is given pointers to it, so that it is destroyed after the
    // table.
    Rows rows(count);
    UITableView table;
    table.resize(320, 416);
    table.setDataSource(&rows);
    table.setDelegate(&rows);
    table.show();
    std::size_t mostCells = 0;
    for (auto _ : state) {
        table.reloadData();
        // The round before left the table at the bottom.
        table.setContentOffset(0);
        spin();
        // Each step moves a full viewport, so every row comes into view: at a height of 416 the
        // offsets are 0, 416, 832 and so on.
        for (int y = 0; y < table.contentHeight(); y += table.viewport()->height()) {
            table.setContentOffset(y);
            spin();
            mostCells = std::max(mostCells, table.cellCount());
        }
    }
    // Cells built, shown or queued for reuse, against the rows one screen shows.
    state.counters["cells"] = static_cast<double>(mostCells);
    state.counters["rows_in_view"] = table.viewport()->height() / table.rowHeight();
}
BENCHMARK(BM_TableReloadAndScroll)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
