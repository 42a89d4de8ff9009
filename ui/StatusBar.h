#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>

// A status bar of sunken panels with widths set by the window's layout; the
// last panel takes what is left. Other controls may sit on top of a panel.
//
// A text is taken at once and painted at the screen's pace: a read-out that
// changes its count a hundred times a second repaints the bar no more than
// once a frame, and the last text is always painted.
class TStatusBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int PanelCount = 4;

    explicit TStatusBar(QWidget* parent = nullptr);

    QString PanelText(int panel) const { return panels_.at(panel).text; }
    void SetPanelText(int panel, const QString& text);
    int PanelWidth(int panel) const { return panels_.at(panel).width; }
    void SetPanelWidth(int panel, int width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Repaints now, or at the end of the frame when it was repainted in it.
    void Repaint();

    struct Panel {
        int width = 50;
        QString text;
    };
    std::array<Panel, PanelCount> panels_;
    QTimer frame_;           // runs for a frame after each repaint asked for
    bool repaintDue_ = false;  // a change came within that frame
};
