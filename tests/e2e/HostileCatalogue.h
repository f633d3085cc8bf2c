#pragma once

// The demo catalogue of the reference server with a tone and a category renamed around a
// right-to-left override, as a hostile server would send them: "Free \u202egnp.exe" (which an
// override shows as "Free exe.png") and "\u202esenotgniR" ("Ringtones"). A copy of its
// description beside links to the demo's media, in a folder of its own.

#include "AppSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class HostileCatalogue {
  public:
    static constexpr char kOverride[] = "\xe2\x80\xae"; // U+202E RIGHT-TO-LEFT OVERRIDE

    HostileCatalogue() {
        char pattern[] = "/tmp/quilloras-hostile-catalogue-XXXXXX";
        if (!mkdtemp(pattern))
            ADD_FAILURE() << "mkdtemp";
        dir_ = pattern;
        const auto demo = std::filesystem::path(QUILLORAS_E2E_SERVER).parent_path() / "catalogue";
        for (const auto& entry : std::filesystem::directory_iterator(demo))
            if (entry.path().filename() != "catalogue.json")
                std::filesystem::create_directory_symlink(entry.path(),
                                                          dir_ / entry.path().filename());
        QJsonObject catalogue =
            QJsonDocument::fromJson(QByteArray::fromStdString(readFile(demo / "catalogue.json")))
                .object();
        QJsonArray tones = catalogue["tones"].toArray();
        QJsonObject first = tones[0].toObject();
        first["title"] = QString::fromUtf8((std::string("Free ") + kOverride + "gnp.exe").c_str());
        tones[0] = first;
        catalogue["tones"] = tones;
        QJsonArray categories = catalogue["categories"].toArray();
        QJsonObject ringtones = categories[0].toObject();
        ringtones["title"] = QString::fromUtf8((std::string(kOverride) + "senotgniR").c_str());
        categories[0] = ringtones;
        catalogue["categories"] = categories;
        std::ofstream(dir_ / "catalogue.json") << QJsonDocument(catalogue).toJson().toStdString();
    }
    ~HostileCatalogue() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string dir() const { return dir_.string(); }

  private:
    std::filesystem::path dir_;
};
