#include "UINib.h"

#include "UIButton.h"
#include "UIControl.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UINibWidgets.h"
#include "UIProgressView.h"
#include "UITableView.h"
#include "UITextField.h"
#include "UITextView.h"
#include "UIView.h"

#include "Log.h"
#include "Resources.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QStringList>
#include <QUiLoader>
#include <QWidget>

#include <functional>
#include <map>

namespace {

/// Builds this layer's widget classes by name; everything else is Qt's.
class Loader : public QUiLoader {
  public:
    using QUiLoader::QUiLoader;

    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
        static const std::map<QString, std::function<QWidget*(QWidget*)>> factories = {
            {"UIButton", [](QWidget* p) -> QWidget* { return new UIButton(p); }},
            {"UIControl", [](QWidget* p) -> QWidget* { return new UIControl(p); }},
            {"UIImageView", [](QWidget* p) -> QWidget* { return new UIImageView(p); }},
            {"UILabel", [](QWidget* p) -> QWidget* { return new UILabel(p); }},
            {"UIProgressView", [](QWidget* p) -> QWidget* { return new UIProgressView(p); }},
            {"UITableView", [](QWidget* p) -> QWidget* { return new UITableView(p); }},
            {"UITextField", [](QWidget* p) -> QWidget* { return new UITextField(p); }},
            {"UITextView", [](QWidget* p) -> QWidget* { return new UITextView(p); }},
        };
        auto it = factories.find(className);
        if (it == factories.end()) {
            if (QWidget* w = UINibWidgets::create(className, parent)) {
                w->setObjectName(name);
                return w;
            }
            return QUiLoader::createWidget(className, parent, name);
        }
        QWidget* w = it->second(parent);
        w->setObjectName(name);
        return w;
    }
};

// A new QUiLoader loads every designer plugin installed under the library paths (Qt Quick's
// widget plugin among them, which brings Qt Quick and QML along), which costs more than all the
// layouts of a launch. The layouts use no plugin: the one loader is made with the library paths
// hidden, serves every layout, and goes with the application object it belongs to.
Loader& sharedLoader() {
    static QPointer<Loader> loader;
    if (!loader) {
        const QStringList libraryPaths = QCoreApplication::libraryPaths();
        QCoreApplication::setLibraryPaths({});
        loader = new Loader(QCoreApplication::instance());
        QCoreApplication::setLibraryPaths(libraryPaths);
    }
    return *loader;
}

} // namespace

namespace UINib {

std::optional<std::filesystem::path> pathForNibNamed(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        return std::nullopt;
    auto path = Resources::pathFor(name + ".ui");
    if (path && std::filesystem::is_regular_file(*path))
        return path;
    return std::nullopt;
}

QWidget* loadNibFile(const std::filesystem::path& path, QWidget* parent) {
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) {
        QLOG_ERROR("layout %s cannot be read", path.c_str());
        return nullptr;
    }
    Loader& loader = sharedLoader();
    QWidget* widget = loader.load(&file, parent);
    if (!widget) {
        QLOG_ERROR("layout %s does not load: %s", path.c_str(),
                   loader.errorString().toUtf8().constData());
        return nullptr;
    }
    // The layouts are drawn left to right; in a language read the other way they are shown
    // mirrored, as Qt's own layouts mirror.
    UIView::mirrorForLayoutDirection(widget);
    return widget;
}

QWidget* loadNibNamed(const std::string& name, QWidget* parent) {
    auto path = pathForNibNamed(name);
    if (!path) {
        QLOG_ERROR("layout %s is not shipped", name.c_str());
        return nullptr;
    }
    return loadNibFile(*path, parent);
}

} // namespace UINib
