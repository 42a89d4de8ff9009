// The charts as Qt Charts draws them: the fixture's series, lines and axis
// ranges read from the chart model; the limit line where a PNG of the chart
// shows it; a valid SVG; zoom, pan and the way back; the record under the
// pointer; the histogram's bars and limit; and the window that follows the
// table.

#include "charts/widgets/ChartPanel.h"
#include "charts/widgets/ChartPicture.h"
#include "charts/widgets/ChartWindow.h"
#include "charts/widgets/ChartColors.h"
#include "charts/widgets/DensityChartView.h"
#include "charts/widgets/DensityQChart.h"
#include "charts/widgets/HistogramQChart.h"

#include "archive/Archive.h"
#include "archive/StringGrid.h"
#include "support/FakeEnvironment.h"
#include "support/PumpUntil.h"
#include "support/Records.h"
#include "ui/TForm1.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QFile>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QProcess>
#include <QScatterSeries>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>
#include <QWheelEvent>

#include <memory>

namespace {

// The statistics' fixture lot, oldest first, one a minute from 10:00 on
// 1 June 2026: material 1 (2400 kg/m³, at least 0.98) 2400, 2352, 2351,
// 2304, 2448 and a deleted 1000; material 2 (no reference) 2300, 2350, 2400.
void FillFixture(TArchive& archive) {
    // Nine rows; the index i is the minute, since the axis range check below expects 10:00 to
    // 10:08 for i 0 to 8, and the record number is i + 1.
    const struct {
        float density;
        std::int8_t material;
    } rows[] = {{2400, 1}, {2352, 1}, {2351, 1}, {2304, 1}, {2448, 1}, {1000, 1}, {2300, 2}, {2350, 2}, {2400, 2}};
    // Resets the shared archive so it holds exactly these nine records.
    archive.Count = 0;
    for (const auto& r : rows) {
        const int i = archive.Count;
        TMeasurement m = MakeRecord(static_cast<std::uint16_t>(i + 1), 10, static_cast<std::uint8_t>(i), 0, 1, 6, 26,
                                    r.density, r.material, 120.0f);
        // The row with density 1000 is marked deleted through its Second field; the charts must
        // leave it out, so material 1 has 5 points, not 6.
        if (i == 5)
            m.Second = DeletedMark;
        archive.Records[archive.Count++] = m;
    }
}

// Only material 1 is defined (reference 2400, at least 0.98); material 2 has no entry, so it gets
// the fallback name "Асфальт 2" and no limit lines.
MaterialTable FixtureMaterials() {
    MaterialTable materials;
    materials.byIndex[1] = {QStringLiteral("А16Вн"), 2400.0, 0.98, std::nullopt};
    return materials;
}

// Picks series by the objectName the chart code sets ("series", "limit", "outside", "bars"),
// keeping the chart's order.
std::vector<QAbstractSeries*> Named(QChart& chart, const char* kind) {
    std::vector<QAbstractSeries*> found;
    for (QAbstractSeries* s : chart.series())
        if (s->objectName() == QLatin1String(kind))
            found.push_back(s);
    return found;
}

// Converts either axis kind into a pair of doubles, a time axis as milliseconds since the epoch,
// so ranges of both modes compare the same way; any other axis is taken as a QValueAxis.
std::pair<double, double> Range(QAbstractAxis* axis) {
    if (auto* time = qobject_cast<QDateTimeAxis*>(axis))
        return {static_cast<double>(time->min().toMSecsSinceEpoch()), static_cast<double>(time->max().toMSecsSinceEpoch())};
    auto* value = qobject_cast<QValueAxis*>(axis);
    return {value->min(), value->max()};
}

class ChartPanelTest : public ::testing::Test {
protected:
    // The record list holds every index 0 to 8, the deleted one included, so dropping it is the
    // panel's job; the panel is sized and shown before Show so the plot geometry exists for the
    // position mapping.
    ChartPanelTest() {
        FillFixture(*archive);
        for (int i = 0; i < archive->Count; ++i)
            records.push_back(i);
        panel.resize(900, 600);
        panel.show();
        panel.Show(*archive, records, FixtureMaterials());
    }
    QChart& Density() { return *panel.DensityView->chart(); }
    QAbstractAxis* X() { return Density().axes(Qt::Horizontal).front(); }
    QAbstractAxis* Y() { return Density().axes(Qt::Vertical).front(); }
    // Turns a data point into viewport pixels: chart position on the first "series" series' axes,
    // then scene, then view; tests aim the mouse with it and check that points stay put.
    QPointF Place(double x, double density) {
        QAbstractSeries* series = Named(Density(), "series").front();
        return panel.DensityView->mapFromScene(Density().mapToScene(Density().mapToPosition(QPointF(x, density), series)));
    }

    std::unique_ptr<TArchive> archive = std::make_unique<TArchive>();
    std::vector<int> records;
    FakeEnvironment env;
    // env is declared before panel, so it is built before the panel takes its fakes and destroyed
    // after it.
    ChartPanel panel{env.fileDialogs, env.clipboard, env.messageBoxes};
};

TEST_F(ChartPanelTest, TheChartModelHoldsTheSeriesTheLimitsAndTheRanges) {
    for (const bool byTime : {true, false}) {
        SCOPED_TRACE(byTime ? "time" : "order");
        // Index 0 of the axis box plots by time, index 1 by record order.
        panel.AxisBox->setCurrentIndex(byTime ? 0 : 1);
        const std::vector<QAbstractSeries*> series = Named(Density(), "series");
        ASSERT_EQ(series.size(), 2u);
        EXPECT_EQ(series[0]->name(), QStringLiteral("А16Вн"));
        EXPECT_EQ(series[1]->name(), QStringLiteral("Асфальт 2"));
        EXPECT_EQ(static_cast<QLineSeries*>(series[0])->count(), 5) << "the deleted record left out";
        EXPECT_EQ(static_cast<QLineSeries*>(series[1])->count(), 3);

        const std::vector<QAbstractSeries*> limits = Named(Density(), "limit");
        ASSERT_EQ(limits.size(), 2u);
        EXPECT_EQ(limits[0]->name(), QStringLiteral("ρэт А16Вн"));
        EXPECT_EQ(limits[1]->name(), QStringLiteral("Ку ≥ 0,98 А16Вн"));
        // Reference 2400, and 0.98 × 2400 = 2352 for the Ку line.
        for (auto [line, density] : {std::pair{limits[0], 2400.0}, std::pair{limits[1], 2352.0}})
            for (const QPointF& p : static_cast<QLineSeries*>(line)->points())
                EXPECT_DOUBLE_EQ(p.y(), density);

        // Only material 1 points below 2352 are marked: 2351 and 2304; material 2's 2300 has no
        // reference and is not marked.
        const std::vector<QAbstractSeries*> outside = Named(Density(), "outside");
        ASSERT_EQ(outside.size(), 1u);
        const QList<QPointF> marked = static_cast<QScatterSeries*>(outside[0])->points();
        ASSERT_EQ(marked.size(), 2);
        EXPECT_DOUBLE_EQ(marked[0].y(), 2351);
        EXPECT_DOUBLE_EQ(marked[1].y(), 2304);

        // 2300 .. 2448 and the lines, with a twentieth of 148 either side.
        EXPECT_DOUBLE_EQ(Range(Y()).first, 2300 - 7.4);
        EXPECT_DOUBLE_EQ(Range(Y()).second, 2448 + 7.4);
        if (byTime) {
            // The meter's wall time whatever the zone of this computer.
            EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(Range(X()).first)),
                      QDateTime(QDate(2026, 6, 1), QTime(10, 0)));
            EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(Range(X()).second)),
                      QDateTime(QDate(2026, 6, 1), QTime(10, 8)));
        } else {
            // By order the axis spans positions 1 to 9, although position 6, the deleted record,
            // draws no point.
            EXPECT_EQ(Range(X()), std::make_pair(1.0, 9.0));
        }
    }
}

TEST_F(ChartPanelTest, APngShowsTheLimitLineOnItsRow) {
    panel.AxisBox->setCurrentIndex(1);
    const QImage image = ChartImage(Density());
    // The Ку line's pixel row, taken at x = 5 in the order mode chosen above.
    const QPointF at = Density().mapToPosition(QPointF(5, 2352), Named(Density(), "limit")[1]);
    const QRectF area = Density().plotArea();
    const QColor color = MaterialColor(1);
    // Counts pixels of a row across the plot area lying within 40 of the material colour in each
    // channel.
    const auto coloured = [&](int row) {
        int count = 0;
        for (int x = static_cast<int>(area.left()); x < static_cast<int>(area.right()); ++x) {
            const QColor pixel = image.pixelColor(x, row);
            count += std::abs(pixel.red() - color.red()) < 40 && std::abs(pixel.green() - color.green()) < 40 &&
                     std::abs(pixel.blue() - color.blue()) < 40;
        }
        return count;
    };
    const int row = static_cast<int>(std::lround(at.y()));
    // The three rows around the rounded position absorb a half-pixel offset of the drawn line.
    const int onLine = std::max({coloured(row - 1), coloured(row), coloured(row + 1)});
    EXPECT_GT(onLine, area.width() * 0.3) << "a dashed line across the chart at y " << row;
    // Away from the lines, the points' line crosses a row a few times only.
    const QPointF clear = Density().mapToPosition(QPointF(5, 2330), Named(Density(), "limit")[1]);
    EXPECT_LT(coloured(static_cast<int>(std::lround(clear.y()))), area.width() * 0.1);
}

TEST_F(ChartPanelTest, TheSvgIsValidXmlAndThePngAPicture) {
    QTemporaryDir folder;
    // Both tabs are saved in both formats; SaveTo returns an empty string on success and the error
    // text otherwise.
    for (int tab : {0, 1}) {
        panel.Tabs->setCurrentIndex(tab);
        const QString svg = folder.filePath(QStringLiteral("chart%1.svg").arg(tab));
        const QString png = folder.filePath(QStringLiteral("chart%1.png").arg(tab));
        ASSERT_EQ(panel.SaveTo(svg), QString());
        ASSERT_EQ(panel.SaveTo(png), QString());
        QProcess xmllint;
        // xmllint --noout prints nothing and exits 0 for well-formed XML.
        xmllint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), svg});
        ASSERT_TRUE(xmllint.waitForFinished(60000));
        EXPECT_EQ(xmllint.exitCode(), 0) << xmllint.readAllStandardError().toStdString();
        QFile file(svg);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The legend name is searched in the SVG text, so labels must be stored as text.
        EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(QStringLiteral("Ку ≥ 0,98 А16Вн")));
        const QImage image(png);
        // The PNG of either tab is expected at the density chart's size.
        EXPECT_EQ(image.size(), Density().size().toSize());
    }
    EXPECT_EQ(panel.SaveTo(folder.filePath(QStringLiteral("no/such/folder.png"))),
              QStringLiteral("Не удаётся записать файл %1.").arg(folder.filePath(QStringLiteral("no/such/folder.png"))));
}

TEST_F(ChartPanelTest, TheWheelZoomsAroundThePointerTheMouseDragsAndHomeGoesBack) {
    panel.AxisBox->setCurrentIndex(1);
    const auto whole = std::make_pair(Range(X()), Range(Y()));
    DensityChartView& view = *panel.DensityView;
    const QPointF at = Place(3, 2351);
    // A vertical delta of 240 is two notches of 120; the span shrinks by 1.5625 = 1.25², which is
    // 1.25 per notch.
    QWheelEvent wheel(at, view.mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(view.viewport(), &wheel);
    const auto zoomed = std::make_pair(Range(X()), Range(Y()));
    EXPECT_NEAR(zoomed.first.second - zoomed.first.first, (whole.first.second - whole.first.first) / 1.5625, 1e-6);
    EXPECT_LT(zoomed.first.first, 3);
    EXPECT_GT(zoomed.first.second, 3);
    EXPECT_NEAR(Place(3, 2351).x(), at.x(), 1.5) << "the point under the pointer stays";
    EXPECT_NEAR(Place(3, 2351).y(), at.y(), 1.5);
    EXPECT_FALSE(view.renderHints() & QPainter::Antialiasing) << "a moving chart is painted rough";
    // Antialiasing is off right after the wheel and must come back once the chart rests.
    EXPECT_TRUE(PumpUntil([&] { return bool(view.renderHints() & QPainter::Antialiasing); })) << "and smooth at rest";

    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, at.toPoint());
    // Dragging 100 px right carries the point 100 px with the pointer, so the axis minimum drops.
    QTest::mouseMove(view.viewport(), at.toPoint() + QPoint(100, 0));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at.toPoint() + QPoint(100, 0));
    EXPECT_LT(Range(X()).first, zoomed.first.first) << "dragged right: earlier records come in";
    EXPECT_NEAR(Place(3, 2351).x(), at.x() + 100, 1.5);

    QTest::keyClick(&view, Qt::Key_Home);
    // Home restores the whole ranges exactly, not within a tolerance.
    EXPECT_EQ(std::make_pair(Range(X()), Range(Y())), whole);
}

TEST_F(ChartPanelTest, ThePointerOnAPointShowsItsRecord) {
    panel.AxisBox->setCurrentIndex(0);
    DensityChartView& view = *panel.DensityView;
    // The fourth record, index 3, is the one at 10:03.
    const double fourth = static_cast<double>(QDateTime(QDate(2026, 6, 1), QTime(10, 3)).toMSecsSinceEpoch());
    const QPoint at = Place(fourth, 2304).toPoint();
    // RecordAt returns the record's index, or -1 when no point is near enough: 3 px right and 2 up
    // still hits, 60 px down does not.
    EXPECT_EQ(view.RecordAt(at), 3);
    EXPECT_EQ(view.RecordAt(at + QPoint(3, -2)), 3) << "a few pixels off";
    EXPECT_EQ(view.RecordAt(at + QPoint(0, 60)), -1);
    // Ку 0,960 is 2304 / 2400; the record number is index 3 plus 1.
    EXPECT_EQ(view.pointText(3), QStringLiteral("Запись № 4\n01.06.2026 10:03:00\nПлотность 2304,00 кг/м³\nКу 0,960\nА16Вн"));
}

TEST_F(ChartPanelTest, TheHistogramHasABarSetAMaterialAndTheLimitBetweenItsBins) {
    QChart& chart = *panel.HistogramView->chart();
    const auto* bars = static_cast<QBarSeries*>(Named(chart, "bars").front());
    // One bar set per material, two here.
    ASSERT_EQ(bars->count(), 2);
    EXPECT_EQ(bars->barSets()[0]->label(), QStringLiteral("А16Вн"));
    double counted = 0;
    for (QBarSet* set : bars->barSets())
        for (int i = 0; i < set->count(); ++i)
            counted += set->at(i);
    EXPECT_EQ(counted, 8) << "every measurement but the deleted one";
    // 2300 .. 2448 in 30 bins at most: 5 kg/m³ bins from 2300.
    const std::vector<QAbstractSeries*> limit = Named(chart, "limit");
    ASSERT_EQ(limit.size(), 1u);
    EXPECT_EQ(limit[0]->name(), QStringLiteral("Ку ≥ 0,98 А16Вн"));
    EXPECT_DOUBLE_EQ(static_cast<QLineSeries*>(limit[0])->at(0).x(), BinPosition(2352, 2300, 5));
    // (2352 − 2300) / 5 = 10.4 bins from the start, and 9.9 is that less 0.5.
    EXPECT_DOUBLE_EQ(BinPosition(2352, 2300, 5), 9.9);
}

TEST_F(ChartPanelTest, CopiedAndPrinted) {
    // With the clipboard free, copying shows no message; with env.clipboard.held set, the next
    // copy reports one box.
    panel.Copy();
    EXPECT_TRUE(env.messageBoxes.shown.empty());
    env.clipboard.held = true;
    panel.Copy();
    ASSERT_EQ(env.messageBoxes.shown.size(), 1u);

    QTemporaryDir folder;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder.filePath(QStringLiteral("chart.pdf")));
    // Printing goes to a PDF so pdftotext can check that the axis title and the limit legend came
    // out as text.
    ASSERT_TRUE(panel.PrintOn(printer));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {printer.outputFileName(), QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains(QStringLiteral("Плотность, кг/м³"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("Ку ≥ 0,98 А16Вн")));
}

// The window "График" from the main window's commands follows the table and
// its selection.
TEST(ChartWindowTest, FollowsTheTableAndItsSelection) {
    FakeEnvironment env;
    // The materials come from the settings this time, with the same values as the fixture's table.
    env.WriteSettings("[Config]\nCOMPortNumber=7\n[Materials]\nName1=А16Вн\nReference1=2400\nMinimumK1=0,98\n");
    // Any message box shown at start-up beyond the scripted answers is answered with Ignore.
    env.messageBoxes.whenScriptEnds = MessageBox::IDIGNORE;
    auto form = std::make_unique<TForm1>(env.Get());
    // The form shows the shared global Archive, which is emptied again at the end so that later
    // tests start clean.
    FillFixture(Archive);
    form->ShowArchive();
    QAction* command = form->findChild<QAction*>(QStringLiteral("AChart"));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
    EXPECT_TRUE(form->findChild<QMenu*>(QStringLiteral("N2"))->actions().contains(command));
    command->trigger();
    auto* window = form->findChild<ChartWindow*>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("График"));
    const auto points = [&] {
        int n = 0;
        for (QAbstractSeries* s : Named(*window->Panel->DensityView->chart(), "series"))
            n += static_cast<QLineSeries*>(s)->count();
        return n;
    };
    // Nine records less the deleted one.
    EXPECT_EQ(points(), 8);
    EXPECT_EQ(Named(*window->Panel->DensityView->chart(), "limit").size(), 2u) << "the materials of the settings";

    form->Grid().SelectRows(2, 4);  // the newest three rows
    // The window follows the selection through events, so the test pumps them until the cover
    // label changes.
    ASSERT_TRUE(PumpUntil([&] { return window->CoverLabel->text() == QStringLiteral("По выделенным строкам: 3"); }));
    EXPECT_EQ(points(), 3);
    // The form and its chart window go first, while the archive they show still holds its records.
    form.reset();
    Archive.Count = 0;
}

}  // namespace
