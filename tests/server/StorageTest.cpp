// The subscriber store on both back ends: the same cases on an SQLite file and on a database
// of a private PostgreSQL cluster, then what only the shared store has to survive (older
// schemas, servers starting together, a database server that goes away and comes back).
#include "Database.h"
#include "PostgresCluster.h"
#include "PostgresDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <limits>
#include <random>
#include <set>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string uniqueName(const char* prefix) {
    static std::atomic<int> next{0};
    return std::string(prefix) + std::to_string(::getpid()) + "_" + std::to_string(++next);
}

Database::NewSubscriber newSubscriber(int credits) {
    return {.deviceId = "d", .appId = "a", .versionId = "1", .credits = credits};
}
/// A tone bought as the client buys one: content type 10, no billing type.
Database::Purchase purchase(const std::string& subscriber, const std::string& item,
                            std::int64_t price) {
    return {.subscriber = subscriber,
            .item = item,
            .price = price,
            .contentType = 10,
            .billingType = -1};
}

struct SqliteStore {
    static constexpr bool kUploadFiles = false;
    static std::string location(const fs::path& dir) { return (dir / "content.db").string(); }
};
struct PostgresStore {
    static constexpr bool kUploadFiles = false;
    static std::string location(const fs::path&) {
        return PostgresCluster::shared().createDatabase(uniqueName("store_"));
    }
};
/// Uploads as files in a directory beside the shared database.
struct PostgresWithUploadFiles : PostgresStore {
    static constexpr bool kUploadFiles = true;
};

template <class Backend> class Storage : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "quilloras-storage-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        location_ = Backend::location(dir_);
        if (Backend::kUploadFiles)
            settings_.uploadsDirectory = dir_ / "uploads";
        auto opened = Database::open(location_, settings_);
        ASSERT_TRUE(opened) << opened.error();
        db_ = std::move(opened).value();
    }
    void TearDown() override {
        db_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string subscriber(int credits = 100) {
        return db_->createSubscriber({.deviceId = "device",
                                      .appId = "app",
                                      .versionId = "1",
                                      .credits = credits,
                                      .favourites = {1003, 1001}});
    }

    fs::path dir_;
    std::string location_;
    Database::Settings settings_;
    std::unique_ptr<Database> db_;
};

using Backends = ::testing::Types<SqliteStore, PostgresStore, PostgresWithUploadFiles>;
class BackendNames {
  public:
    template <class T> static std::string GetName(int) {
        return std::is_same_v<T, SqliteStore>     ? "Sqlite"
               : std::is_same_v<T, PostgresStore> ? "Postgres"
                                                  : "PostgresWithUploadFiles";
    }
};
TYPED_TEST_SUITE(Storage, Backends, BackendNames);

TYPED_TEST(Storage, SubscribersStartWithTheirCreditsAndFavourites) {
    const std::string a = this->subscriber(100), b = this->subscriber(0);
    EXPECT_EQ(a.size(), 26u);
    EXPECT_NE(a, b);
    EXPECT_TRUE(this->db_->subscriberExists(a));
    EXPECT_FALSE(this->db_->subscriberExists("1234567890123456"));
    EXPECT_FALSE(this->db_->subscriberExists("' OR 1=1 --"));
    EXPECT_EQ(this->db_->balance(a), 100);
    EXPECT_EQ(this->db_->ledgerCount(a), 1) << "the welcome credit";
    EXPECT_EQ(this->db_->ledgerCount(b), 0);
    EXPECT_EQ(this->db_->listItems(a, Database::List::Favourites),
              (std::vector<std::string>{"1003", "1001"}));
    this->db_->touchSubscriber(a);
    this->db_->touchSubscriber("nobody");

    // Reopened, everything is still there.
    this->db_.reset();
    auto reopened = Database::open(this->location_, this->settings_);
    ASSERT_TRUE(reopened) << reopened.error();
    this->db_ = std::move(reopened).value();
    EXPECT_TRUE(this->db_->subscriberExists(a));
    EXPECT_EQ(this->db_->balance(a), 100);
}

TYPED_TEST(Storage, ListsKeepTheirOrderAndEachItemOnce) {
    const std::string s = this->subscriber();
    const auto own = Database::List::OwnItems;
    EXPECT_TRUE(this->db_->addListItem(s, own, "7"));
    EXPECT_TRUE(this->db_->addListItem(s, own, "3"));
    EXPECT_FALSE(this->db_->addListItem(s, own, "7"));
    EXPECT_EQ(this->db_->listItems(s, own), (std::vector<std::string>{"7", "3"}));
    EXPECT_TRUE(this->db_->removeListItem(s, own, "7"));
    EXPECT_FALSE(this->db_->removeListItem(s, own, "7"));
    EXPECT_EQ(this->db_->listItems(s, own), (std::vector<std::string>{"3"}));
    EXPECT_EQ(this->db_->listItems(s, Database::List::Favourites).size(), 2u)
        << "the lists are apart";
}

TYPED_TEST(Storage, DebitsChargeOnceAndNeverBelowZero) {
    using Outcome = Database::Debit::Outcome;
    const std::string s = this->subscriber(30);
    struct Case {
        const char* item;
        std::int64_t price;
        Outcome outcome;
        std::int64_t balance;
    } cases[] = {
        {"1001", 20, Outcome::Charged, 10},
        {"1001", 20, Outcome::AlreadyOwned, 10},
        {"1002", 11, Outcome::NotEnoughCredits, 10},
        {"1003", 10, Outcome::Charged, 0},
        {"1004", 0, Outcome::Charged, 0},
        {"1005", 1, Outcome::NotEnoughCredits, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const auto d = this->db_->debit(purchase(s, c.item, c.price));
        EXPECT_EQ(d.outcome, c.outcome);
        EXPECT_EQ(d.balance, c.balance);
        EXPECT_EQ(this->db_->balance(s), c.balance);
    }
    EXPECT_EQ(this->db_->listItems(s, Database::List::OwnItems),
              (std::vector<std::string>{"1001", "1003", "1004"}));
    EXPECT_TRUE(this->db_->hasDebit(s, "1003"));
    EXPECT_FALSE(this->db_->hasDebit(s, "1002"));
    this->db_->addLedger({.subscriber = s, .amount = 5});
    this->db_->addLedger(
        {.subscriber = s, .amount = -50, .kind = Database::LedgerLine::Kind::Refund});
    EXPECT_EQ(this->db_->balance(s), 0) << "a ledger line takes the balance to 0 at most";
}

TYPED_TEST(Storage, RacingDebitsFromManyThreads) {
    // 16 threads buy the same 5 items of 7 credits with 30 credits: each item once, 4 of them.
    const std::string s = this->subscriber(30);
    std::atomic<int> charged{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i)
                if (this->db_->debit(purchase(s, std::to_string(2000 + (i + t) % 5), 7)).outcome ==
                    Database::Debit::Outcome::Charged)
                    ++charged;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(charged, 4);
    EXPECT_EQ(this->db_->balance(s), 2);
    EXPECT_EQ(this->db_->listItems(s, Database::List::OwnItems).size(), 4u);
    EXPECT_EQ(this->db_->ledgerCount(s), 5) << "the welcome credit and four debits";
}

TYPED_TEST(Storage, QuotasCountInASlidingWindowAndRefuseAllOrNothing) {
    Database& db = *this->db_;
    using Charge = Database::QuotaCharge;
    const std::int64_t t0 = 1'000'000;
    auto charge = [&](std::vector<Charge> charges, std::int64_t at) {
        return db.chargeQuotas(charges, at);
    };
    // Three in any 100 s for "a".
    EXPECT_FALSE(charge({{"msg", "a", 2, 3, 100}}, t0));
    EXPECT_FALSE(charge({{"msg", "a", 1, 3, 100}}, t0 + 10));
    auto refused = charge({{"msg", "a", 1, 3, 100}}, t0 + 20);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->charge, 0u);
    EXPECT_EQ(refused->retryAfter, 80) << "until the first two leave the window at t0 + 100";
    EXPECT_FALSE(charge({{"msg", "b", 1, 3, 100}, {"other", "a", 1, 3, 100}}, t0 + 20))
        << "keys and scopes are apart";

    // All or nothing: "c" would fit but "a" does not, so "c" is not counted either.
    refused = charge({{"msg", "c", 1, 1, 100}, {"msg", "a", 1, 3, 100}}, t0 + 20);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->charge, 1u);
    EXPECT_FALSE(charge({{"msg", "c", 1, 1, 100}}, t0 + 20));

    // Charges of one key add up within a call; more than the limit never fits.
    refused = charge({{"to", "x", 1, 1, 100}, {"to", "x", 1, 1, 100}}, t0);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->retryAfter, 100);
    EXPECT_EQ(charge({{"bytes", "a", 11, 10, 100}}, t0)->retryAfter, 100);
    EXPECT_FALSE(charge({{"msg", "a", 1000, 0, 100}}, t0 + 20)) << "a limit of 0 is none";

    // At t0 + 100 the first two have left: room for two more, not three.
    EXPECT_TRUE(charge({{"msg", "a", 3, 3, 100}}, t0 + 100));
    EXPECT_FALSE(charge({{"msg", "a", 2, 3, 100}}, t0 + 100));

    // The sweep forgets what is older than its time, and only that.
    EXPECT_GT(db.sweepQuotas(t0 + 50), 0);
    EXPECT_TRUE(charge({{"msg", "a", 2, 3, 100}}, t0 + 100)) << "the counts of t0 + 100 stay";
    EXPECT_GT(db.sweepQuotas(t0 + 1000), 0);
    EXPECT_FALSE(charge({{"msg", "a", 3, 3, 100}}, t0 + 100));
    EXPECT_EQ(db.sweepQuotas(t0 + 100), 0);
}

TYPED_TEST(Storage, RacingQuotaChargesCountExactly) {
    // 16 threads charge one key 10 times each against a limit of 50: exactly 50 get through.
    std::atomic<int> counted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i)
                if (!this->db_->chargeQuotas({{"msg", "shared", 1, 50, 86400}}, 2'000'000))
                    ++counted;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counted, 50);
}

TYPED_TEST(Storage, AGiftIsKeptOnlyWithItsFile) {
    const std::string s = this->subscriber();
    Database::Gift g{s, "1003", "Me", "ann@example.com", "Hi, \"Ann\" 'x' ☺", {}, 0};
    const auto id =
        this->db_->recordGift(g, [](std::int64_t n) { return "gift-" + std::to_string(n); });
    EXPECT_THROW(this->db_->recordGift(
                     g, [](std::int64_t) -> std::string { throw std::runtime_error("disk full"); }),
                 std::runtime_error);
    const auto gifts = this->db_->gifts(s);
    ASSERT_EQ(gifts.size(), 1u);
    EXPECT_EQ(gifts[0].file, "gift-" + std::to_string(id));
    EXPECT_EQ(gifts[0].message, g.message);
    EXPECT_EQ(gifts[0].recipient, "ann@example.com");
}

TYPED_TEST(Storage, AGiftRecordsWhatBecameOfItsMessage) {
    const std::string s = this->subscriber();
    const auto id =
        this->db_->recordGift({s, "1003", "Me", "ann@example.com", "Hi", {}, 0},
                              [](std::int64_t n) { return "gift-" + std::to_string(n); });
    EXPECT_EQ(this->db_->gifts(s).at(0).delivery, "waiting");
    EXPECT_EQ(this->db_->gifts(s).at(0).attempts, 0);
    this->db_->recordDelivery(id, "waiting", 1, "451 try again later");
    this->db_->recordDelivery(id, "sent", 2, "250 OK id=1x'); --");
    const auto gift = this->db_->gifts(s).at(0);
    EXPECT_EQ(gift.delivery, "sent");
    EXPECT_EQ(gift.attempts, 2);
    EXPECT_EQ(gift.lastReply, "250 OK id=1x'); --");
    // Another store's gift (servers on separate stores sharing the outbox) is no error.
    EXPECT_NO_THROW(this->db_->recordDelivery(id + 1, "failed", 1, "550 no"));
}

TYPED_TEST(Storage, AnswersAndFeedbackAreKeptVerbatim) {
    const std::string s = this->subscriber();
    const std::string texts[] = {"bells", "'); DROP TABLE feedback; --", "Ünïcödé 漢字 🎵", ""};
    for (const auto& t : texts) {
        this->db_->recordSurveyAnswer(s, 1, t);
        this->db_->recordFeedback(s, 2, t);
    }
    EXPECT_EQ(this->db_->surveyAnswers(s),
              std::vector<std::string>(std::begin(texts), std::end(texts)));
    EXPECT_EQ(this->db_->feedbackTexts(s),
              std::vector<std::string>(std::begin(texts), std::end(texts)));
}

TYPED_TEST(Storage, UploadsBecomeOneVoiceToneAndUnnamedOnesAreSwept) {
    const std::string s = this->subscriber(), other = this->subscriber();
    std::string tone = "RIFF";
    for (int i = 0; i < 70000; ++i)
        tone.push_back(static_cast<char>(i * 7)); // every byte value, NUL included
    const Database::UploadQuota two{2, 1 << 30};
    const auto a = this->db_->storeUpload(s, 1005, "recording", tone, two);
    const auto b = this->db_->storeUpload(s, 1005, "recording", "tone b", two);
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(this->db_->storeUpload(s, 1005, "recording", "tone c", two)) << "over the quota";
    EXPECT_EQ(this->db_->uploadCount(s), 2);
    EXPECT_NE(a->voiceKey, b->voiceKey);
    const fs::path files = this->dir_ / "uploads";
    EXPECT_EQ(fs::exists(files / (a->voiceKey + ".wav")), TypeParam::kUploadFiles);
    EXPECT_EQ(fs::exists(files / (a->voiceKey + ".recording.wav")), TypeParam::kUploadFiles);
    if (TypeParam::kUploadFiles) {
        std::size_t held = 0;
        for (const auto& f : fs::directory_iterator(files))
            held += f.path().extension() == ".wav" ? 1 : 100;
        EXPECT_EQ(held, 4u) << "two uploads of two files, nothing of the refused third";
    }

    const auto found = this->db_->findUpload(s, {.voiceKey = a->voiceKey, .tempKey = a->tempKey});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->tone, tone);
    EXPECT_FALSE(this->db_->findUpload(other, {.voiceKey = a->voiceKey, .tempKey = a->tempKey}))
        << "someone else's";
    EXPECT_FALSE(this->db_->findUpload(s, {.voiceKey = a->voiceKey, .tempKey = b->tempKey}));

    const auto first = this->db_->saveVoiceTone(s, *found, "Mine");
    const auto renamed = this->db_->saveVoiceTone(s, *found, "Still mine");
    EXPECT_GE(first.id, kFirstVoiceToneId);
    EXPECT_EQ(renamed.id, first.id);
    const auto kept = this->db_->voiceTone(first.id);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->name, "Still mine");
    EXPECT_EQ(kept->owner, s);
    EXPECT_EQ(kept->tone, tone);
    EXPECT_EQ(this->db_->listItems(s, Database::List::OwnItems),
              std::vector<std::string>{std::to_string(first.id)});
    EXPECT_FALSE(this->db_->voiceTone(first.id + 1));

    EXPECT_EQ(this->db_->sweepUploads(0), 0) << "nothing is that old";
    EXPECT_EQ(this->db_->sweepUploads(std::numeric_limits<std::int32_t>::max()), 1)
        << "the unnamed one goes, the voice tone stays";
    EXPECT_TRUE(this->db_->voiceTone(first.id));
    EXPECT_FALSE(this->db_->findUpload(s, {.voiceKey = b->voiceKey, .tempKey = b->tempKey}));
    if (TypeParam::kUploadFiles) {
        EXPECT_FALSE(fs::exists(files / (b->voiceKey + ".wav")));
        EXPECT_FALSE(fs::exists(files / (b->voiceKey + ".recording.wav")));
        // A tone whose file went (a directory not shared after all) fails; it is never empty.
        fs::remove(files / (a->voiceKey + ".wav"));
        EXPECT_THROW(this->db_->voiceTone(first.id), std::runtime_error);
    }
}

TYPED_TEST(Storage, UploadsNamedOrNotCountInBytesAsWellAsInNumber) {
    const std::string s = this->subscriber(), other = this->subscriber();
    const Database::UploadQuota quota{3, 100};
    const std::string forty(40, 'x');
    const auto a = this->db_->storeUpload(s, 1005, forty, forty, quota);
    ASSERT_TRUE(a);
    this->db_->saveVoiceTone(s, *a, "Named");
    EXPECT_FALSE(this->db_->storeUpload(s, 1005, forty, forty, quota))
        << "80 bytes held, a named one among them: 160 do not fit in 100";
    EXPECT_TRUE(this->db_->storeUpload(s, 1005, "0123456789", "0123456789", quota))
        << "100 bytes fit exactly";
    EXPECT_FALSE(this->db_->storeUpload(s, 1005, "", "x", quota));
    const auto held = this->db_->uploadUsage(s);
    EXPECT_EQ(held.count, 2);
    EXPECT_EQ(held.bytes, 100);
    EXPECT_TRUE(this->db_->storeUpload(other, 1005, forty, forty, quota)) << "a quota each";
    EXPECT_EQ(this->db_->uploadUsage(other).bytes, 80);
}

TYPED_TEST(Storage, SubscribersThatNeverCameBackGoWithEverythingTheyStored) {
    const std::string gone = this->subscriber(), back = this->subscriber();
    this->db_->touchSubscriber(back);
    const Database::UploadQuota quota;
    const auto upload = this->db_->storeUpload(gone, 1005, "recording", "tone", quota);
    ASSERT_TRUE(upload);
    const auto voice = this->db_->saveVoiceTone(gone, *upload, "Mine");
    this->db_->storeUpload(gone, 1005, "another", "tone", quota);
    this->db_->debit(purchase(gone, "1001", 10));
    this->db_->recordGift({gone, "1001", "Me", "ann@example.com", "Hi", {}, 0},
                          [](std::int64_t) { return std::string("gift.eml"); });
    this->db_->recordFeedback(gone, 1, "nice");
    this->db_->recordSurveyAnswer(gone, 1, "bells");
    this->db_->addListItem(gone, Database::List::Favourites, "2001");
    ASSERT_TRUE(this->db_->subscriberExists(gone)) << "held in the cache of known ones";
    const auto backUpload = this->db_->storeUpload(back, 1005, "recording", "tone", quota);
    ASSERT_TRUE(backUpload);

    EXPECT_EQ(this->db_->sweepSubscribers(0, 1), 0) << "made too lately";
    // A batch of one: every subscriber in a transaction of its own.
    EXPECT_EQ(this->db_->sweepSubscribers(std::numeric_limits<std::int32_t>::max(), 1), 1);
    EXPECT_FALSE(this->db_->subscriberExists(gone)) << "gone from the cache too";
    EXPECT_TRUE(this->db_->subscriberExists(back));
    EXPECT_FALSE(this->db_->voiceTone(voice.id));
    EXPECT_EQ(this->db_->uploadUsage(gone).count, 0);
    EXPECT_TRUE(this->db_->gifts(gone).empty());
    EXPECT_TRUE(this->db_->feedbackTexts(gone).empty());
    EXPECT_TRUE(this->db_->listItems(gone, Database::List::OwnItems).empty());
    EXPECT_EQ(this->db_->ledgerCount(gone), 0);
    EXPECT_TRUE(this->db_->findUpload(
        back, {.voiceKey = backUpload->voiceKey, .tempKey = backUpload->tempKey}));
    if (TypeParam::kUploadFiles) {
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& f : fs::directory_iterator(this->dir_ / "uploads"))
            ++files;
        EXPECT_EQ(files, 2u) << "only the upload of the one that came back";
    }
    EXPECT_EQ(this->db_->sweepSubscribers(std::numeric_limits<std::int32_t>::max(), 1), 0);
}

TYPED_TEST(Storage, IdsTellNothingOfHowManyThereAre) {
    std::set<std::string> subscribers;
    for (int i = 0; i < 20; ++i) {
        const std::string id = this->subscriber();
        SCOPED_TRACE(id);
        EXPECT_EQ(id.size(), kSubscriberIdLength);
        EXPECT_EQ(id.find_first_not_of("abcdefghijklmnopqrstuvwxyz234567"), std::string::npos);
        subscribers.insert(id);
    }
    EXPECT_EQ(subscribers.size(), 20u);

    const std::string s = *subscribers.begin();
    std::vector<std::int64_t> gifts, tones;
    for (int i = 0; i < 4; ++i) {
        gifts.push_back(this->db_->recordGift({s, "1001", "Me", "ann@example.com", "Hi", {}, 0},
                                              [](std::int64_t) { return std::string("g"); }));
        const auto u = this->db_->storeUpload(s, 1005, "r", "t", {});
        ASSERT_TRUE(u);
        tones.push_back(this->db_->saveVoiceTone(s, *u, "Tone").id);
        EXPECT_GE(tones.back(), kFirstVoiceToneId);
    }
    // Made one after another, yet neither in a row nor from the first of their range.
    for (const auto* ids : {&gifts, &tones}) {
        for (std::size_t i = 1; i < ids->size(); ++i)
            EXPECT_GT(std::abs((*ids)[i] - (*ids)[i - 1]), 1000) << (*ids)[i];
    }
    EXPECT_EQ(std::count(tones.begin(), tones.end(), kFirstVoiceToneId), 0);
    EXPECT_EQ(std::count(gifts.begin(), gifts.end(), 1), 0);
    // An id of an older server (16 digits) is as good as a new one.
    EXPECT_FALSE(this->db_->subscriberExists("5295453179177897"));
}

TYPED_TEST(Storage, TheStoreSaysHowMuchItTakes) {
    const std::int64_t empty = this->db_->storeBytes();
    EXPECT_GT(empty, 0);
    const std::string s = this->subscriber();
    // Bytes that do not compress, as recordings barely do.
    std::string megabyte(1 << 20, '\0');
    std::mt19937 noise(7);
    for (char& c : megabyte)
        c = static_cast<char>(noise());
    ASSERT_TRUE(this->db_->storeUpload(s, 1005, megabyte, megabyte, {10, std::int64_t{1} << 30}));
    EXPECT_GE(this->db_->storeBytes(), empty + (1 << 20))
        << "two megabytes more, compressed or not";
}

// What only the shared store meets.
class SharedStore : public ::testing::Test {
  protected:
    static std::unique_ptr<Database> open(const std::string& uri,
                                          Database::Settings settings = {}) {
        auto opened = Database::open(uri, settings);
        EXPECT_TRUE(opened) << opened.error();
        return opened ? std::move(opened).value() : nullptr;
    }
    static std::string psql(const std::string& uri, const std::string& sql) {
        return PostgresCluster::query(uri, sql);
    }
};

TEST_F(SharedStore, ConnectionStringsAreToldFromFilesAndShownWithoutPasswords) {
    struct Case {
        const char* location;
        bool postgres;
        const char* shown;
    } cases[] = {
        {"postgresql://ann:secret@db.example:5433/quilloras", true,
         "postgresql://ann@db.example:5433/quilloras"},
        {"postgres://db.example/q", true, "postgresql://db.example/q"},
        {"host=db.example dbname=q password=secret", true, "postgresql://db.example/q"},
        {"/var/lib/quilloras/content.db", false, "/var/lib/quilloras/content.db"},
        {"content.db", false, "content.db"},
        {"./host=x.db", false, "./host=x.db"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(Database::isPostgresLocation(c.location), c.postgres);
        EXPECT_EQ(Database::describe(c.location), c.shown);
    }
    const auto unread = Database::open("host=x dbname='unterminated");
    ASSERT_FALSE(unread);
    EXPECT_NE(unread.error().find("connection string"), std::string::npos) << unread.error();
}

TEST_F(SharedStore, ServersStartingTogetherCreateTheSchemaOnce) {
    const std::string uri = PostgresCluster::shared().createDatabase(uniqueName("together_"));
    std::vector<std::thread> starters;
    std::vector<std::unique_ptr<Database>> stores(8);
    for (auto& store : stores)
        starters.emplace_back([&] { store = open(uri); });
    for (auto& t : starters)
        t.join();
    for (const auto& store : stores)
        ASSERT_TRUE(store);
    std::string versions = "1";
    for (int v = 2; v <= PostgresDatabase::schemaVersion(); ++v)
        versions += "," + std::to_string(v);
    EXPECT_EQ(psql(uri, "SELECT string_agg(version::text, ',' ORDER BY version) FROM "
                        "schema_migrations"),
              versions);
    const std::string s = stores[3]->createSubscriber(newSubscriber(10));
    EXPECT_TRUE(stores[5]->subscriberExists(s)) << "one store, whichever process asks";
}

TEST_F(SharedStore, AnOlderSchemaIsUpgradedInPlace) {
    // A database as the first version of the schema left it, with a subscriber who owns 1001.
    const std::string uri = PostgresCluster::shared().createDatabase(uniqueName("older_"));
    {
        auto db = open(uri);
        ASSERT_TRUE(db);
        const std::string s = db->createSubscriber(newSubscriber(50));
        ASSERT_EQ(db->debit(purchase(s, "1001", 20)).outcome, Database::Debit::Outcome::Charged);
    }
    ASSERT_EQ(psql(uri, "DROP INDEX ledger_one_debit; DROP INDEX subscribers_never_back; "
                        "DROP INDEX survey_answers_by_subscriber; "
                        "DROP INDEX feedback_by_subscriber; DROP INDEX voice_tones_by_subscriber; "
                        "ALTER TABLE subscribers DROP COLUMN came_back; "
                        "ALTER TABLE uploads DROP COLUMN bytes; DROP TABLE quota_counts; "
                        "ALTER TABLE gifts DROP COLUMN delivery, DROP COLUMN attempts, "
                        "DROP COLUMN last_reply; DROP FUNCTION quilloras_debit; "
                        "DELETE FROM schema_migrations WHERE version >= 2; "
                        "SELECT MAX(version) FROM schema_migrations"),
              "1");
    psql(uri, "UPDATE subscribers SET last_seen = created_at + 5");
    const std::string s = psql(uri, "SELECT id FROM subscribers");

    auto db = open(uri);
    ASSERT_TRUE(db);
    EXPECT_EQ(psql(uri, "SELECT MAX(version) FROM schema_migrations"),
              std::to_string(PostgresDatabase::schemaVersion()));
    EXPECT_EQ(psql(uri, "SELECT COUNT(*) FROM pg_indexes WHERE indexname = 'ledger_one_debit'"),
              "1");
    EXPECT_EQ(db->balance(s), 30);
    EXPECT_EQ(db->debit(purchase(s, "1001", 20)).outcome, Database::Debit::Outcome::AlreadyOwned);
    EXPECT_EQ(psql(uri, "SELECT came_back FROM subscribers"), "t")
        << "seen after its first contact: it came back";
    EXPECT_FALSE(db->chargeQuotas({{"uploads", s, 1, 1, 86400}}, 1000)) << "the counts' table";

    // A database a newer server has written is not touched.
    ASSERT_EQ(psql(uri, "INSERT INTO schema_migrations VALUES (99, 0)"), "");
    const auto newer = Database::open(uri);
    ASSERT_FALSE(newer);
    EXPECT_NE(newer.error().find("newer than this server"), std::string::npos) << newer.error();
}

TEST_F(SharedStore, ALostDatabaseFailsRequestsAndIsFoundAgain) {
    PostgresCluster& cluster = PostgresCluster::shared();
    const std::string uri = cluster.createDatabase(uniqueName("lost_"));
    Database::Settings settings;
    settings.poolSize = 3;
    settings.connectTimeout = std::chrono::milliseconds(2000);
    auto db = open(uri, settings);
    ASSERT_TRUE(db);
    const std::string s = db->createSubscriber(newSubscriber(40));
    // Every connection of the pool in use once, so that all of them meet the restart.
    std::vector<std::thread> users;
    for (int i = 0; i < 6; ++i)
        users.emplace_back([&] { db->listItems(s, Database::List::Favourites); });
    for (auto& t : users)
        t.join();

    // A restart between two requests is not seen at all.
    cluster.kill();
    cluster.restart();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(db->balance(s), 40);

    cluster.kill();
    EXPECT_THROW(db->debit(purchase(s, "1001", 10)), std::runtime_error);
    EXPECT_THROW(db->createSubscriber(newSubscriber(40)), std::runtime_error);
    EXPECT_THROW(db->listItems(s, Database::List::OwnItems), std::runtime_error);
    EXPECT_NO_THROW(db->touchSubscriber(s)) << "only a note; never fails a start-up";

    cluster.restart();
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(db->balance(s), 40) << "the refused debit took nothing";
    }
    EXPECT_EQ(db->debit(purchase(s, "1001", 10)).outcome, Database::Debit::Outcome::Charged);
}

TEST_F(SharedStore, AStoreOpenedWhileTheDatabaseIsDownWorksOnceItIsBack) {
    PostgresCluster& cluster = PostgresCluster::shared();
    const std::string uri = cluster.createDatabase(uniqueName("late_"));
    cluster.stop();
    Database::Settings settings;
    settings.connectTimeout = std::chrono::milliseconds(1000);
    auto opened = Database::open(uri, settings);
    ASSERT_TRUE(opened) << opened.error();
    auto db = std::move(opened).value();
    EXPECT_THROW(db->createSubscriber(newSubscriber(40)), std::runtime_error);
    cluster.restart();
    const std::string s = db->createSubscriber(newSubscriber(40));
    EXPECT_TRUE(db->subscriberExists(s));
    EXPECT_EQ(psql(uri, "SELECT MAX(version) FROM schema_migrations"),
              std::to_string(PostgresDatabase::schemaVersion()));
}

} // namespace
