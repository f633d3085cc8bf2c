#pragma once

#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;
class ModalOverlay;

/// The texts of an alert or a sheet: wrapping labels whose long words (addresses, links, a
/// run of letters without spaces) break instead of running out at the sides, placed so that
/// every line shows whole. A panel as tall as its text when the window holds it; beyond that
/// the texts scroll inside the panel (wheel, drag, or Up, Down, Page Up, Page Down, Home and
/// End on the overlay), and the panel's buttons stay in view.
class PanelText {
  public:
    /// Labels laid out for a column `width` points wide.
    explicit PanelText(int width);
    /// The labels go with the panel once placed; unplaced, with this object.
    ~PanelText();
    PanelText(const PanelText&) = delete;
    PanelText& operator=(const PanelText&) = delete;

    /// Adds a label (plain text, centred, wrapping) named `name`.
    QLabel* addLabel(const char* name, const QString& text);

    /// Puts the texts at the top of `column` (the panel's layout) and returns the height the
    /// panel needs: all its content when that fits in `maxHeight`, else `maxHeight`, with the
    /// texts in a scroll area named "alertScroll" that `overlay`'s scroll keys move.
    int place(QWidget* panel, QVBoxLayout* column, int maxHeight, ModalOverlay* overlay);

  private:
    int width_;
    QWidget* box_;
    QVBoxLayout* labels_;
};

/// `text` with break chances in the words too wide for `width` pixels of `label`'s font: after
/// dots, "@", slashes, hyphens and underscores first, and between any two characters where
/// even that is not enough.
QString breakingLongWords(const QString& text, const QLabel& label, int width);
