// Texts the server sends end up as titles, messages and rows. Qt reads a label's text as rich
// text when it looks like markup, and rich text can pull local files in as images, so no label
// that can show such a text may be left to guess.

#include "LoadingSheet.h"
#include "UIActionSheet.h"
#include "UIAlertView.h"
#include "UINavigationBar.h"
#include "UINavigationItem.h"
#include "UITableViewCell.h"
#include "UIWindow.h"
#include "UiTestSupport.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

TEST(ServerText, NoLabelShowingAServerTextReadsItAsMarkup) {
    UiTest::application();
    UIWindow window;
    window.makeKeyAndVisible();
    const std::string markup = "<img src=\"/etc/hostname\"><b>Ringtones</b>";

    UINavigationBar bar(&window);
    UINavigationItem item;
    item.setTitle(markup);
    bar.showItem(&item, markup, true);
    bar.show();
    auto alert = UIAlertView::create(markup, markup, "OK");
    alert->show();
    auto sheet = UIActionSheet::create(markup, "Cancel", "", {});
    sheet->showInView(&window);
    LoadingSheet loading(markup);
    loading.show();
    UITableViewCell cell(UITableViewCellStyle::Default, "row");
    cell.setText(markup);
    UiTest::processEvents();

    int labels = 0;
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* label = qobject_cast<QLabel*>(widget);
        if (!label || !label->text().contains("<img"))
            continue;
        ++labels;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }
    // Navigation title, alert title and message, sheet title, loading title, row text.
    EXPECT_GE(labels, 6);

    alert->dismissWithClickedButtonIndex(0, false);
    sheet->dismissWithClickedButtonIndex(0, false);
    loading.dismiss(false);
    UiTest::processEvents();
}
