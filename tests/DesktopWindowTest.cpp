// The main window on a real desktop: a virtual display with a window manager
// (openbox), which gives the window its frame only once it is shown. What
// the offscreen tests cannot see: where the frame lands, what the layout
// makes of the frame's width, and what the settings keep of it.

#include "ui/TForm1.h"

#include "archive/StringGrid.h"
#include "platform/Profile.h"
#include "platform/widgets/FrameExtents.h"
#include "support/FakeEnvironment.h"
#include "support/PumpUntil.h"
#include "ui/FormLayout.h"
#include "ui/StringGridView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <optional>

namespace {

class DesktopWindowTest : public ::testing::Test {
protected:
    QString Setting(const char* key) const {
        return Profile::ReadString(env.SettingsFile(), QStringLiteral("FormMain"), QString::fromUtf8(key),
                                   QStringLiteral("<missing>"), 100);
    }

    // A start as the user makes it, once the window manager has framed the
    // window and the window stands where it should (a window manager answers
    // in its own time).
    std::unique_ptr<TForm1> Start(const QRect& frame) {
        auto form = std::make_unique<TForm1>(env.Get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get(), 30000));
        EXPECT_TRUE(PumpUntil([&] { return Frame(*form) == frame; }))
            << "framed at " << Frame(*form).x() << "," << Frame(*form).y() << " " << Frame(*form).width() << "x"
            << Frame(*form).height();
        return form;
    }

    // The window's outer bounds as the window manager frames it.
    static QRect Frame(const TForm1& form) {
        const std::optional<QMargins> extents = WindowFrameExtents(form);
        return extents ? form.geometry().marginsAdded(*extents) : QRect();
    }

    FakeEnvironment env;
};

// At its first start the window opens in the top left corner with its title
// bar on the screen, and its columns are what the layout gives for the
// window's real outer width: all five in sight, no horizontal scroll bar.
TEST_F(DesktopWindowTest, TheFirstWindowShowsItsTitleAndEveryColumn) {
    // The title bar on the screen, at the minimum size.
    auto form = Start(QRect(0, 0, 454, 307));
    const QRect frame = Frame(*form);
    EXPECT_GT(form->geometry().top(), frame.top()) << "the window manager framed it";

    const auto layout = [&] {
        return ComputeFormLayout({frame.width(), form->centralWidget()->width(), form->centralWidget()->height()});
    };
    // Laid out once the inside has its size.
    EXPECT_TRUE(PumpUntil([&] { return form->StringGrid1->ColWidth(4) == layout().colWidths[4]; }));
    int dataColumns = 0;  // column 0 stands beside the scrolled area
    for (int col = 0; col < 5; ++col) {
        EXPECT_EQ(form->StringGrid1->ColWidth(col), layout().colWidths[col]) << col;
        if (col > 0)
            dataColumns += layout().colWidths[col];
    }
    EXPECT_LE(dataColumns, form->StringGrid1->viewport()->width());
    EXPECT_FALSE(form->StringGrid1->horizontalScrollBar()->isVisible());
}

// The settings keep the window's outer bounds, and the next start gives the
// same window back: three starts in a row, one geometry.
TEST_F(DesktopWindowTest, ThreeStartsInARowGiveTheSameWindow) {
    env.WriteSettings("[FormMain]\nLeft=50\nTop=50\nWidth=1000\nHeight=600\n");
    QRect first;
    QRect firstFrame;
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        // The stored values are the frame's.
        auto form = Start(QRect(50, 50, 1000, 600));
        const QRect frame = Frame(*form);
        if (start == 0) {
            first = form->geometry();
            firstFrame = frame;
        }
        EXPECT_EQ(form->geometry(), first);
        form->AExit->trigger();
        EXPECT_EQ(Setting("Left"), QString::number(frame.left()));
        EXPECT_EQ(Setting("Top"), QString::number(frame.top()));
        EXPECT_EQ(Setting("Width"), QString::number(frame.width()));
        EXPECT_EQ(Setting("Height"), QString::number(frame.height()));
        env.processExit.codes.clear();
    }
}

}  // namespace
