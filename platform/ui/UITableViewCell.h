#pragma once

#include "PictureDecoder.h"
#include "TableViewCell.h"
#include "UIImage.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <string>

class QLabel;

enum class UITableViewCellStyle { Default };
enum class UITableViewCellSelectionStyle { None, Blue, Gray };
enum class UITableViewCellAccessoryType { None, DisclosureIndicator, DetailDisclosureButton };

/// One row of a UITableView: a row image on the left, the text, and an accessory on the right
/// (a picture, a view of the caller's such as a button, or the detail button whose tap the
/// table reports to its delegate). Cells are reused: a table hands back a cell that scrolled
/// out of view from dequeueReusableCellWithIdentifier, after prepareForReuse.
class UITableViewCell : public QWidget, public TableViewCell {
    Q_OBJECT
  public:
    UITableViewCell(UITableViewCellStyle style, std::string reuseIdentifier);
    ~UITableViewCell() override;

    // TableViewCell
    const std::string& reuseIdentifier() const override { return reuseIdentifier_; }
    void setText(const std::string& text) override;
    std::string text() const override;
    void setRowImageNamed(const std::string& resourceName) override;
    void setRowImageData(std::span<const std::uint8_t> encoded) override;
    void clearRowImage() override;
    void setAccessoryImageNamed(const std::string& resourceName) override;
    void clearAccessory() override;

    QLabel* textLabel() const { return textLabel_; }
    void setTextColor(const QColor& color);

    const UIImage& image() const { return image_; }
    void setImage(const UIImage& image);

    /// Takes ownership of the view; nullptr removes the accessory.
    void setAccessoryView(QWidget* view);
    QWidget* accessoryView() const { return accessoryView_; }
    UITableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(UITableViewCellAccessoryType type);

    UITableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(UITableViewCellSelectionStyle style) { selectionStyle_ = style; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    /// Held down by the mouse: shown whatever the selection style, so that a desktop user sees
    /// which row the press will open.
    bool isPressed() const { return pressed_; }
    void setPressed(bool pressed);
    /// The keyboard's row: framed by the focus ring, whatever the selection style.
    bool isCurrent() const { return current_; }
    void setCurrent(bool current);
    /// The row whose sound plays: drawn with a bar and a note at its left edge, and read by a
    /// screen reader as "<text>, playing".
    bool isPlaying() const { return playing_; }
    void setPlaying(bool playing);

    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const { return background_; }

    int indentationLevel() const { return indentationLevel_; }
    void setIndentationLevel(int level);

    /// Resets what a reused cell shows: text, picture, accessory, indentation, highlight.
    virtual void prepareForReuse();

    /// Cells alive in the process (tests and benchmarks check that a table builds only the
    /// cells it shows).
    static long liveCount();

  signals:
    /// The detail button (accessory type DetailDisclosureButton) was tapped.
    void accessoryButtonTapped();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void layoutContent();

    std::string reuseIdentifier_;
    QLabel* imageLabel_;
    QLabel* textLabel_;
    QPointer<QWidget> accessoryView_;
    UIImage image_;
    /// The row picture being decoded, dropped when the row gets another picture.
    PictureDecoder::Ticket decoding_;
    UITableViewCellAccessoryType accessoryType_ = UITableViewCellAccessoryType::None;
    UITableViewCellSelectionStyle selectionStyle_ = UITableViewCellSelectionStyle::Blue;
    QColor background_ = Qt::black;
    bool highlighted_ = false;
    bool current_ = false;
    bool hovered_ = false; // under the mouse
    bool pressed_ = false;
    bool playing_ = false;
    int indentationLevel_ = 0;
};
