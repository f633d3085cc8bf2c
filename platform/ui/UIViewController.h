#pragma once

#include "UIImage.h"
#include "UINavigationItem.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class UINavigationController;

enum class UIInterfaceOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };

/// One touch as a screen sees it: where it landed in the screen's view and how many taps in a
/// row it is (1 for a single tap, 2 for a double tap, ...).
struct UITouch {
    QPoint location;
    int tapCount = 1;
};

/// A screen. Its view is loaded on first use from the layout named at creation
/// (resources/layouts/<nibName>.ui, see UINib), then viewDidLoad runs. Appearance callbacks come
/// from the navigation controller, the window or a modal presentation: viewWillAppear and
/// viewWillDisappear synchronously at the start of a transition, viewDidAppear and
/// viewDidDisappear from the run loop once it is over, never from inside push or pop.
///
/// Outlets are the layout's widgets by object name; a layout without an optional view leaves
/// that outlet nullptr. Buttons whose dynamic property "action" names an action registered with
/// addAction ("stopButtonPressed:"; the trailing colon is optional on either side) call it
/// when tapped.
///
/// Screens are held in std::shared_ptr (the navigation stack shares them), so a screen can hand
/// weak references of itself to alerts and sheets.
class UIViewController : public QObject, public std::enable_shared_from_this<UIViewController> {
    Q_OBJECT
  public:
    using Action = std::function<void(QObject* sender)>;

    explicit UIViewController(std::string nibName = {});
    ~UIViewController() override;

    const std::string& nibName() const { return nibName_; }

    /// The view, loading it (and running viewDidLoad) on first use.
    QWidget* view();
    bool isViewLoaded() const { return !view_.isNull(); }

    /// Makes the view: the layout named nibName, or an empty view when there is none.
    /// A layout that is named but missing or broken gives an empty view and a diagnostic line.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    /// Screens turn only to the upright portrait orientation unless they say otherwise.
    virtual bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) {
        return orientation == UIInterfaceOrientation::Portrait;
    }
    /// A touch landed on the view (or on a subview that passed it on).
    virtual void touchesBegan(const UITouch& /*touch*/) {}
    /// The back button (or Escape) is about to take this screen off its stack. A screen that
    /// would lose something asks first and returns false; it pops itself once the user agrees.
    virtual bool shouldPopOnBackButton() { return true; }

    /// The title; setting it also sets the navigation item's title.
    const std::string& title() const { return navigationItem_.title(); }
    void setTitle(std::string title) { navigationItem_.setTitle(std::move(title)); }
    UINavigationItem& navigationItem() { return navigationItem_; }

    /// The picture of this screen's tab; empty when none.
    const UIImage& tabBarImage() const { return tabBarImage_; }
    void setTabBarImage(UIImage image) { tabBarImage_ = std::move(image); }

    /// The navigation stack holding this screen (or presenting it); nullptr when none.
    UINavigationController* navigationController() const;

    /// The layout's widget of that object name and type; nullptr when the layout lacks it.
    template <class T = QWidget> T* outlet(const char* name) {
        QWidget* root = view();
        if (root->objectName() == QLatin1String(name))
            return qobject_cast<T*>(root);
        return root->findChild<T*>(QLatin1String(name));
    }

    /// Registers a named action; buttons of the layout naming it call it (see above).
    void addAction(const std::string& name, Action action);

    /// Lays another screen over this one's window, animated from the bottom, and tells it that
    /// it appears. The presented screen is kept until dismissModalViewControllerAnimated.
    void presentModalViewController(std::shared_ptr<UIViewController> controller, bool animated);
    /// Dismisses the screen this one presented (or, called on the presented one, itself).
    void dismissModalViewControllerAnimated(bool animated);
    UIViewController* modalViewController() const { return modal_.get(); }
    UIViewController* parentViewController() const { return parent_; }

    // Used by the containers (navigation controller, window).
    void setNavigationController(UINavigationController* nav) { navigationController_ = nav; }
    void setParentViewController(UIViewController* parent) { parent_ = parent; }

  protected:
    /// For loadView overrides that build their view in code.
    void setView(QWidget* view) { view_ = view; }
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void connectActions(QWidget* root);
    void connectAction(QObject* control, const std::string& name);
    /// Once a presented screen covers the window, what it covers is hidden: a screen reader
    /// and Tab reach only the screen on top. Shown again when it goes.
    void hideCoveredViews(QWidget* modalView);
    void showCoveredViews();

    std::string nibName_;
    QPointer<QWidget> view_;
    UINavigationItem navigationItem_;
    UIImage tabBarImage_;
    UINavigationController* navigationController_ = nullptr;
    UIViewController* parent_ = nullptr;
    std::shared_ptr<UIViewController> modal_;
    std::vector<QPointer<QWidget>> coveredViews_;
    QPointer<QWidget> focusBeforeModal_;
    std::map<std::string, Action> actions_;
    bool loading_ = false;
    // Tap counting for touchesBegan.
    qint64 lastPressMs_ = 0;
    QPoint lastPressAt_;
    int tapCount_ = 0;
};
