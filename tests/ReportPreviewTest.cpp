/*
 * Tests for the report preview window: how it opens, toolbar layout, paging, zoom, search, page
 * setup, save/open/export and printing. The fixture builds a preview of a 2677-record measurement
 * grid, which lays out to 51 portrait pages. Its relayout callback gets the report currently shown
 * and the new page setup. File dialogs and message boxes are fakes. Tests drive the window by
 * triggering actions found by object name. Each file dialog takes its path from
 * env.fileDialogs.answers in turn, and every message box shown is recorded for checking.
 */
#include "report/ReportPreview.h"

#include "report/PreparedReportFile.h"

#include "archive/StringGrid.h"
#include "output/MeasurementReport.h"
#include "support/FakeEnvironment.h"
#include "support/ReportFixtures.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QMenu>
#include <QProgressDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QPageLayout>
#include <QPageSize>
#include <QLabel>
#include <QTest>
#include <QApplication>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <memory>

namespace {

// The preview of a full archive's report.
class ReportPreviewTest : public ::testing::Test {
protected:
    // Looks up an action among the preview's children by object name and returns null when none
    // has it, so a misnamed action fails the test instead of being guessed at.
    QAction* Action(const char* name) const { return preview.findChild<QAction*>(QLatin1String(name)); }

    // Must stay above preview: members are built in declaration order, and preview keeps
    // references to env.fileDialogs and env.messageBoxes.
    FakeEnvironment env;
    // 2677 records, which the tests expect to fill 51 pages in portrait; built before preview
    // because the preview's report is prepared from it.
    std::unique_ptr<TStringGrid> grid = MeasurementGrid(2677);
    TReportPreview preview{PrepareMeasurementReport(*grid),
                           [](const PreparedReport& shown, const PageSetup& page) {
                               // Lays out the report it is handed, not the grid, so page setup
                               // also works on a report opened from a file.
                               return LayOutAgain(MeasurementTemplate(), shown, page);
                           },
                           env.fileDialogs, env.messageBoxes};
};

TEST_F(ReportPreviewTest, OpensAtTheFirstPageAtFullSize) {
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("Предварительный просмотр"));
    EXPECT_TRUE(preview.isModal());
    EXPECT_TRUE(preview.windowState() & Qt::WindowMaximized);
    // PageIndex counts from 0 while the page number box counts from 1, so the first page is index
    // 0 shown as 1, and the box's maximum equals the page count.
    EXPECT_EQ(preview.PageIndex(), 0);
    EXPECT_DOUBLE_EQ(preview.Zoom(), 1.0);
    EXPECT_EQ(preview.PageNumber->value(), 1);
    EXPECT_EQ(preview.PageNumber->maximum(), 51);
}

// On a 1280-pixel screen every page button shows beside "Страница X из N",
// none behind the overflow; the search box is wide enough to read, and a
// search that finds nothing says so.
TEST_F(ReportPreviewTest, PagesAndTheSearchAreInSightAndTell) {
    // A maximized window ignores resize, so the state is cleared first to make the 1280-pixel
    // width take effect.
    preview.setWindowState(Qt::WindowNoState);
    preview.resize(1280, 800);
    preview.show();
    // Toolbar overflow and button geometry only settle once the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    for (const char* name : {"FirstPage", "PreviousPage", "NextPage", "LastPage", "FindPrevious", "FindNext",
                             "Print", "PageSetup"}) {
        QAction* action = Action(name);
        ASSERT_NE(action, nullptr) << name;
        auto* bar = qobject_cast<QToolBar*>(action->parent());
        ASSERT_NE(bar, nullptr) << name;
        QWidget* button = bar->widgetForAction(action);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_TRUE(button->isVisible()) << name << " hides in the overflow";
        // The button's right edge, mapped into the preview's coordinates, must lie within the
        // 1280-pixel window.
        EXPECT_LE(button->mapTo(&preview, QPoint(button->width(), 0)).x(), 1280) << name;
    }
    EXPECT_GE(preview.FindText->width(), 200);
    Action("NextPage")->trigger();
    const QLabel* count = preview.findChild<QLabel*>(QStringLiteral("PageCount"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text().trimmed(), QStringLiteral("из 51"));
    EXPECT_EQ(preview.PageNumber->value(), 2);

    preview.FindText->setText(QStringLiteral("нет такого текста"));
    Action("FindNext")->trigger();
    EXPECT_EQ(preview.FindResult->text(), QStringLiteral("Не найдено"));
    // NextPage moved to index 1, and a failed search leaves it there.
    EXPECT_EQ(preview.PageIndex(), 1) << "the page stays";
    preview.FindText->setText(QStringLiteral("1800"));
    // Changing the search text clears the old result before any new search runs.
    EXPECT_EQ(preview.FindResult->text(), QString()) << "a new text clears it";
    Action("FindNext")->trigger();
    EXPECT_EQ(preview.FindResult->text(), QString());
    // The first "1800" in the report is on index 16, shown as page 17.
    EXPECT_EQ(preview.PageIndex(), 16);
}

TEST_F(ReportPreviewTest, ThePageSetupIsWideEnoughForItsTitle) {
    int width = 0;
    int title = 0;
    // The page setup dialog is modal, so trigger blocks in its event loop; the check is queued
    // with a zero timer to run inside that loop, and closing the dialog lets trigger return.
    // Results go into captured locals because an ASSERT inside the lambda only leaves the lambda.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->objectName(), QStringLiteral("PageSetup"));
        width = dialog->width();
        title = dialog->fontMetrics().horizontalAdvance(dialog->windowTitle());
        dialog->close();
    });
    Action("PageSetup")->trigger();
    // 100 pixels are left beside the title text for the title bar's buttons.
    EXPECT_GE(width, title + 100) << "the title beside the title bar's buttons";
}

TEST_F(ReportPreviewTest, GoesFromPageToPage) {
    struct Step {
        const char* action;
        int page;
    };
    // The steps include both edges: NextPage on the last index (50) stays on 50, and PreviousPage
    // on index 0 stays on 0.
    const Step steps[] = {{"NextPage", 1}, {"NextPage", 2}, {"PreviousPage", 1}, {"LastPage", 50},
                          {"NextPage", 50}, {"FirstPage", 0}, {"PreviousPage", 0}};
    for (const Step& step : steps) {
        Action(step.action)->trigger();
        EXPECT_EQ(preview.PageIndex(), step.page) << step.action;
        EXPECT_EQ(preview.PageNumber->value(), step.page + 1);
    }
    // Typing 17 in the box selects index 16.
    preview.PageNumber->setValue(17);
    EXPECT_EQ(preview.PageIndex(), 16) << "the page number box";
}

TEST_F(ReportPreviewTest, ZoomsInOutAndBack) {
    Action("ZoomIn")->trigger();
    // Each step is a factor of 1.25: 1.0 × 1.25 = 1.25, then 1.25 / 1.25 = 1.0, then 1.0 / 1.25 =
    // 0.8.
    EXPECT_DOUBLE_EQ(preview.Zoom(), 1.25);
    Action("ZoomOut")->trigger();
    Action("ZoomOut")->trigger();
    EXPECT_DOUBLE_EQ(preview.Zoom(), 0.8);
    Action("Zoom100")->trigger();
    EXPECT_DOUBLE_EQ(preview.Zoom(), 1.0);
    preview.resize(800, 600);
    // In the smaller window a whole page fits only at below full size.
    Action("WholePage")->trigger();
    EXPECT_LT(preview.Zoom(), 1.0);
}

TEST_F(ReportPreviewTest, FindShowsThePageOfTheTextAndGoesOn) {
    preview.FindText->setText(QStringLiteral("1800"));
    Action("FindNext")->trigger();
    // Checked before Found()->page is read on the next lines.
    ASSERT_TRUE(preview.Found());
    EXPECT_EQ(preview.PageIndex(), 16);
    EXPECT_EQ(preview.Found()->page, 16);

    preview.FindText->setText(QStringLiteral("асфальт"));
    EXPECT_TRUE(preview.FindNext(true));
    preview.MatchCase->setChecked(true);
    // Without MatchCase the lower-case word is found; with it checked, the report's text has no
    // match in that case.
    EXPECT_FALSE(preview.FindNext(true)) << "no lower-case match";
}

TEST_F(ReportPreviewTest, LandscapeLaysTheReportOutAgainWithFewerRowsAPage) {
    PageSetup landscape = MeasurementTemplate().page;
    landscape.landscape = true;
    // Landscape here means the long side becomes the width, so the sizes are swapped along with
    // the flag.
    std::swap(landscape.widthMm, landscape.heightMm);
    preview.ApplyPageSetup(landscape);
    // Fewer rows fit on a landscape page, so the same records need more pages.
    EXPECT_GT(preview.Report().pages.size(), 51u);
    EXPECT_TRUE(preview.Report().page.landscape);
    EXPECT_EQ(preview.PageNumber->maximum(), static_cast<int>(preview.Report().pages.size()));
}

TEST_F(ReportPreviewTest, SavesOpensAndExportsThroughTheFileDialogs) {
    const QString saved = env.folder.filePath(QStringLiteral("report.velrep"));
    const QString pdf = env.folder.filePath(QStringLiteral("report.pdf"));
    const QString text = env.folder.filePath(QStringLiteral("report.txt"));
    // One answer for each dialog, in the order they open: Save, Open, ExportPdf, ExportText.
    env.fileDialogs.answers = {saved, saved, pdf, text};
    Action("Save")->trigger();
    ASSERT_TRUE(QFile::exists(saved));

    PageSetup landscape = MeasurementTemplate().page;
    landscape.landscape = true;
    std::swap(landscape.widthMm, landscape.heightMm);
    preview.ApplyPageSetup(landscape);
    ASSERT_NE(preview.Report().pages.size(), 51u);
    Action("Open")->trigger();
    // Open replaces the landscape layout with the saved portrait report of 51 pages.
    EXPECT_EQ(preview.Report().pages.size(), 51u) << "the saved report, as it was";
    EXPECT_FALSE(preview.Report().page.landscape);

    Action("ExportPdf")->trigger();
    EXPECT_TRUE(QFile::exists(pdf));
    Action("ExportText")->trigger();
    EXPECT_TRUE(QFile::exists(text));
    EXPECT_TRUE(env.messageBoxes.shown.empty());
}

// Page setup lays out again the report shown, not the table: here a saved
// report of ten records opened over the 2677 of the table.
TEST_F(ReportPreviewTest, PageSetupLaysOutAgainTheReportOpenedFromAFile) {
    const QString saved = env.folder.filePath(QStringLiteral("ten.velrep"));
    {
        const auto ten = MeasurementGrid(10);
        QFile file(saved);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Inside a block so the file is closed, and its bytes written, before Open reads it.
        file.write(WritePreparedReport(PrepareMeasurementReport(*ten)));
    }
    env.fileDialogs.answers = {saved};
    Action("Open")->trigger();
    ASSERT_EQ(preview.Report().pages.size(), 1u);

    PageSetup landscape = MeasurementTemplate().page;
    landscape.landscape = true;
    std::swap(landscape.widthMm, landscape.heightMm);
    preview.ApplyPageSetup(landscape);
    EXPECT_TRUE(preview.Report().page.landscape);
    const auto ten = MeasurementGrid(10);
    // Laying out the opened ten-record report again in landscape must match preparing those ten
    // records in landscape from the start.
    EXPECT_EQ(PageTexts(preview.Report()), PageTexts(PrepareMeasurementReport(*ten, landscape)));
    EXPECT_TRUE(env.messageBoxes.shown.empty());
}

// Every paper the page setup offers prints as that paper, landscape as
// landscape: the PDF printer's pages as pdfinfo reads them.
TEST(ReportPrintTest, EachPaperPrintsAsThatPaperInItsOrientation) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        GTEST_SKIP() << "pdfinfo is not installed";
    QTemporaryDir folder;
    FakeEnvironment env;
    const auto grid = MeasurementGrid(3);
    const struct {
        double width, height;
        const char* name;
        QPageSize::PageSizeId id;
    } papers[] = {{210, 297, "A4", QPageSize::A4},
                  {148, 210, "A5", QPageSize::A5},
                  {297, 420, "A3", QPageSize::A3},
                  {215.9, 279.4, "Letter", QPageSize::Letter}};
    for (const auto& paper : papers) {
        for (const bool landscape : {false, true}) {
            SCOPED_TRACE(std::string(paper.name) + (landscape ? " landscape" : " portrait"));
            PageSetup page = MeasurementTemplate().page;
            page.landscape = landscape;
            // Landscape swaps the paper's sides: A4 landscape becomes 297 × 210 mm.
            page.widthMm = landscape ? paper.height : paper.width;
            page.heightMm = landscape ? paper.width : paper.height;
            // No relayout callback, since this test never changes the page setup.
            TReportPreview preview{PrepareMeasurementReport(*grid, page), {}, env.fileDialogs, env.messageBoxes};

            QPrinter printer(QPrinter::HighResolution);
            TReportPreview::SetUpPrinter(printer, preview.Report().page);
            EXPECT_EQ(printer.pageLayout().pageSize().id(), paper.id) << "a named paper the dialog keeps";
            EXPECT_EQ(printer.pageLayout().orientation(), landscape ? QPageLayout::Landscape : QPageLayout::Portrait);

            const QString pdf = folder.filePath(QStringLiteral("print.pdf"));
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            ASSERT_TRUE(preview.PrintOn(printer));
            QProcess info;
            info.start(QStringLiteral("pdfinfo"), {pdf});
            ASSERT_TRUE(info.waitForFinished(60000));
            const QString text = QString::fromUtf8(info.readAllStandardOutput());
            // pdfinfo reports the page size in points.
            const QRegularExpression size(QStringLiteral(R"(Page size:\s+([0-9.]+) x ([0-9.]+) pts)"));
            const QRegularExpressionMatch m = size.match(text);
            ASSERT_TRUE(m.hasMatch()) << text.toStdString();
            // Points to millimetres: A4's 595.28 pt / 72 × 25.4 = 210.0 mm.
            const double mmWidth = m.captured(1).toDouble() / 72 * 25.4;
            const double mmHeight = m.captured(2).toDouble() / 72 * 25.4;
            // Half a millimetre covers rounding in the point values.
            EXPECT_NEAR(mmWidth, page.widthMm, 0.5);
            EXPECT_NEAR(mmHeight, page.heightMm, 0.5);
        }
    }
}

TEST_F(ReportPreviewTest, AFileThatIsNoReportIsRefusedWithAMessage) {
    const QString other = env.folder.filePath(QStringLiteral("other.velrep"));
    QFile file(other);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a report");
    file.close();
    env.fileDialogs.answers = {other};
    Action("Open")->trigger();
    ASSERT_EQ(env.messageBoxes.shown.size(), 1u);
    EXPECT_TRUE(env.messageBoxes.shown[0].text.contains(QStringLiteral("не является отчётом")));
    // The refused file leaves the 51-page report in place.
    EXPECT_EQ(preview.Report().pages.size(), 51u) << "the report shown stays";
}

TEST_F(ReportPreviewTest, TheExportMenuOffersEveryFormatAndTellsWhyAFileWasNotWritten) {
    auto* button = preview.ToolBar->findChild<QToolButton*>(QStringLiteral("Export"));
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->menu(), nullptr);
    QStringList offered;
    for (QAction* action : button->menu()->actions())
        offered << action->objectName();
    // The menu must offer the formats in exactly this order.
    EXPECT_EQ(offered, (QStringList{"ExportText", "ExportXlsx", "ExportPdf", "ExportHtml", "ExportRtf", "ExportOds",
                                    "ExportOdt"}));

    const QString nowhere = env.folder.filePath(QStringLiteral("missing/report.txt"));
    env.fileDialogs.answers = {nowhere};
    Action("ExportText")->trigger();
    ASSERT_EQ(env.messageBoxes.shown.size(), 1u);
    // The message names both the file and the missing folder above it.
    EXPECT_EQ(env.messageBoxes.shown[0].text,
              QStringLiteral("Не удаётся записать файл %1: папка %2 не существует.")
                  .arg(nowhere, env.folder.filePath(QStringLiteral("missing"))));
    EXPECT_EQ(preview.findChild<QProgressDialog*>(), nullptr) << "the progress window is gone";
}

// What a format saw of the preview's progress window while it wrote.
struct SeenProgress {
    // -1 in maximum and value means the progress window was never seen.
    const QWidget* preview = nullptr;
    int maximum = -1;
    int value = -1;
};
// The export writer is a free function with no state of its own, so it reaches the test through
// this global.
SeenProgress seen;

QString WriteWatchingProgress(const PreparedReport& report, QIODevice& out, const ExportProgress& progress) {
    // Looked at before the last page, which completes and closes it.
    const int pages = static_cast<int>(report.pages.size());
    // Reports pages 1 to pages-1; with 51 pages the last value reported here is 50.
    for (int page = 1; page < pages; ++page)
        progress(page, pages);
    // If no progress dialog exists, maximum and value stay -1 and the test's checks fail.
    if (const auto* dialog = seen.preview->findChild<QProgressDialog*>()) {
        seen.maximum = dialog->maximum();
        seen.value = dialog->value();
    }
    progress(pages, pages);
    // One byte, so the output file exists for the test to find.
    out.write("x");
    return {};
}

TEST_F(ReportPreviewTest, ALongExportShowsItsProgressPageByPage) {
    // Resets maximum and value to -1 and points the writer at this test's preview.
    seen = {&preview};
    const ExportFormat watching{QStringLiteral("x"), QStringLiteral("ExportX"), QStringLiteral("Экспорт"),
                                QStringLiteral("X (*.x)|*.x"), WriteWatchingProgress};
    env.fileDialogs.answers = {env.folder.filePath(QStringLiteral("report.x"))};
    preview.Export(watching);
    EXPECT_EQ(seen.maximum, 51);
    // 50 is the last value reported before the final call, when the maximum is 51.
    EXPECT_EQ(seen.value, 50);
    EXPECT_EQ(preview.findChild<QProgressDialog*>(), nullptr);
    EXPECT_TRUE(QFile::exists(env.folder.filePath(QStringLiteral("report.x"))));
}

}  // namespace
