/*
 * Chooses the store for a location and holds the helpers that both stores inherit. Opening and
 * describing a location go through the same test, so a log line and the store cannot disagree
 * about its kind.
 */
#include "Database.h"

#include "PostgresDatabase.h"
#include "SqliteDatabase.h"
#include "UploadFiles.h"

#include <ctime>
#include <random>

bool Database::isPostgresLocation(const std::string& location) {
    // A URI, or libpq's keyword=value form: a word, then '=', before any path separator.
    if (location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0)
        return true;
    std::size_t i = 0;
    while (i < location.size() && location[i] == ' ')
        ++i;
    // The word must hold at least one letter or underscore. "host=db" stops at index 4 on '=' and
    // is a connection string, while "data/app.db" stops at '/' and is a file path.
    const std::size_t word = i;
    while (i < location.size() &&
           ((location[i] >= 'a' && location[i] <= 'z') || location[i] == '_'))
        ++i;
    if (i == word)
        return false;
    while (i < location.size() && location[i] == ' ')
        ++i;
    return i < location.size() && location[i] == '=';
}

std::string Database::describe(const std::string& location) {
    return isPostgresLocation(location) ? PostgresDatabase::describe(location) : location;
}

std::unique_ptr<Database> Database::open(const std::string& location, const Settings& settings,
                                         std::string& error) {
    std::unique_ptr<Database> db;
    if (isPostgresLocation(location))
        db = PostgresDatabase::open(location, settings, error);
    else
        db = SqliteDatabase::open(location, error);
    // Attached only once a store exists, so uploadFiles() is still null while the store's own
    // open() runs.
    if (db && !settings.uploadsDirectory.empty())
        db->uploadFiles_ = std::make_unique<UploadFiles>(settings.uploadsDirectory);
    return db;
}

// Defined here because destroying the unique_ptr needs the complete UploadFiles, which the header
// only declares.
Database::~Database() = default;

std::string Database::randomSubscriberId() {
    static thread_local std::random_device device;
    std::uniform_int_distribution<int> digit(0, 9), first(1, 9);
    std::string s(1, static_cast<char>('0' + first(device)));
    while (s.size() < 16)
        s.push_back(static_cast<char>('0' + digit(device)));
    return s;
}

std::string Database::randomKey(char prefix) {
    static thread_local std::random_device device;
    static const char hex[] = "0123456789abcdef";
    std::string s(1, prefix);
    for (int i = 0; i < 24; ++i)
        s.push_back(hex[device() % 16]);
    return s;
}

std::int64_t Database::now() {
    return static_cast<std::int64_t>(::time(nullptr));
}
