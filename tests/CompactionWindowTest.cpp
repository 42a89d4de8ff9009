// Compaction control in the window: the materials dialog refuses what is not
// sound and keeps the rest across a restart; the statistics window follows
// the table and its selection, and marks the records outside their limits.

#include "ui/TForm1.h"

#include "archive/Archive.h"
#include "archive/StringGrid.h"
#include "compaction/MaterialTable.h"
#include "compaction/ProtocolDetails.h"
#include "compaction/widgets/MaterialsDialog.h"
#include "compaction/widgets/ProtocolDetailsDialog.h"
#include "compaction/widgets/StatisticsWindow.h"
#include "charts/widgets/ChartPanel.h"
#include "charts/widgets/DensityChartView.h"
#include "platform/MessageBox.h"
#include "report/ReportPreview.h"
#include "support/FakeEnvironment.h"
#include "support/PumpUntil.h"
#include "support/Records.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineSeries>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

using namespace MessageBox;

class CompactionWindowTest : public ::testing::Test {
protected:
    CompactionWindowTest() {
        env.WriteSettings("[Config]\nCOMPortNumber=7\n");
        env.messageBoxes.whenScriptEnds = IDIGNORE;  // no meter on COM7: go on without
    }
    ~CompactionWindowTest() override {
        form.reset();
        Archive.Count = 0;
    }
    void Start() {
        form = std::make_unique<TForm1>(env.Get());
        env.messageBoxes.shown.clear();
    }
    // The fixture lot of the statistics' own test, oldest first: material 1
    // (2400 kg/m³, at least 0.98) 2400, 2352, 2351, 2304, 2448 and a deleted
    // 1000; material 2 2300, 2350, 2400.
    void ShowFixture() {
        const struct {
            float density;
            std::int8_t material;
            bool deleted;
        } records[] = {{2400, 1, false}, {2352, 1, false}, {2351, 1, false}, {2304, 1, false}, {2448, 1, false},
                       {1000, 1, true},  {2300, 2, false}, {2350, 2, false}, {2400, 2, false}};
        Archive.Count = 0;
        for (const auto& r : records) {
            TMeasurement m = MakeRecord(static_cast<std::uint16_t>(Archive.Count + 1), 10, 0, 0, 1, 6, 26,
                                        r.density, r.material, 120.0f);
            if (r.deleted)
                m.Second = DeletedMark;
            Archive.Records[Archive.Count++] = m;
        }
        form->ShowArchive();
    }
    // Runs the materials command; fill sees the dialog while it is shown.
    void Materials(const std::function<void(MaterialsDialog&)>& fill) {
        QTimer::singleShot(0, [&] {
            if (auto* dialog = qobject_cast<MaterialsDialog*>(QApplication::activeModalWidget()))
                fill(*dialog);
        });
        form->AMaterials->trigger();
    }
    static void Type(MaterialsDialog& d, int material, int column, const char* text) {
        d.Table->item(material - 1, column)->setText(QString::fromUtf8(text));
    }

    FakeEnvironment env;
    std::unique_ptr<TForm1> form;
};

// The dialog says which row is wrong and why, and closes only on sound
// input; the norm fills the selected rows; what it took survives a restart.
TEST_F(CompactionWindowTest, MaterialsAreCheckedAndSurviveARestart) {
    Start();
    bool refused = false;
    Materials([&](MaterialsDialog& d) {
        Type(d, 1, MaterialsDialog::Name, "А16Вн");
        Type(d, 1, MaterialsDialog::Reference, "2400");
        Type(d, 3, MaterialsDialog::Reference, "12000");
        d.accept();
        refused = d.isVisible();
        Type(d, 3, MaterialsDialog::Reference, "2500,5");
        d.Table->selectRow(0);
        d.ApplyNorm(NormCategory::TypesVGDAndPorous);
        d.Table->selectRow(2);
        d.ApplyNorm(NormCategory::DenseTypesAB);
        d.accept();
    });
    EXPECT_TRUE(refused);
    ASSERT_EQ(env.messageBoxes.shown.size(), 1u);
    EXPECT_EQ(env.messageBoxes.shown[0].text,
              QStringLiteral("Материал 3 (Асфальт 3): Эталонная плотность не может быть больше 10000 кг/м³."));

    form.reset();
    Start();
    const MaterialTable kept = ReadMaterialTable();
    EXPECT_EQ(kept.NameOf(1), QStringLiteral("А16Вн"));
    EXPECT_EQ(kept.byIndex[1].reference, 2400.0);
    EXPECT_EQ(kept.byIndex[1].minimumK, 0.98);
    EXPECT_EQ(kept.byIndex[3].reference, 2500.5);
    EXPECT_EQ(kept.byIndex[3].minimumK, 0.99);
    EXPECT_FALSE(kept.byIndex[2].reference);

    // Cancelled, the dialog changes nothing.
    Materials([&](MaterialsDialog& d) {
        Type(d, 1, MaterialsDialog::Reference, "2000");
        d.reject();
    });
    EXPECT_EQ(ReadMaterialTable().byIndex[1].reference, 2400.0);
}

// The statistics cover the whole table, then the selected rows as the
// selection changes; deleted records are counted apart, the records below
// their limit are red, and a new archive is followed.
TEST_F(CompactionWindowTest, TheStatisticsFollowTheTableAndItsSelection) {
    env.WriteSettings("[Config]\nCOMPortNumber=7\n[Materials]\nReference1=2400\nMinimumK1=0.98\n");
    Start();
    ShowFixture();
    form->AStatistics->trigger();
    ASSERT_TRUE(form->statisticsWindow);
    StatisticsWindow& window = *form->statisticsWindow;
    EXPECT_EQ(window.CoverLabel->text(), QStringLiteral("По всем записям: 9"));
    ASSERT_EQ(window.Lots().size(), 3u);
    EXPECT_EQ(window.Lots()[0].count, 5);
    EXPECT_EQ(window.Lots()[0].deleted, 1);
    EXPECT_EQ(window.Lots()[0].compaction->outside, 2);
    EXPECT_EQ(window.LotTable->item(0, window.LotTable->columnCount() - 1)->text(), QStringLiteral("не соответствует"));
    EXPECT_EQ(window.LotTable->item(2, 0)->text(), QStringLiteral("Всего"));
    EXPECT_EQ(window.LotTable->item(2, 1)->text(), QStringLiteral("8"));

    // The table shows the newest first: rows 2.. hold records 9 down to 1.
    int red = 0;
    for (int row = 0; row < window.RecordTable->rowCount(); ++row)
        red += window.RecordTable->item(row, 0)->foreground().color() == Qt::red;
    EXPECT_EQ(red, 2) << "2351 and 2304";
    EXPECT_EQ(window.RecordTable->item(8, 4)->text(), QStringLiteral("1,000"));

    // Rows 2 to 4: the three records of material 2.
    form->Grid().SelectRows(2, 4);
    ASSERT_TRUE(PumpUntil([&] { return window.SelectedOnly() && window.Covered() == 3; }));
    EXPECT_EQ(window.CoverLabel->text(), QStringLiteral("По выделенным строкам: 3"));
    ASSERT_EQ(window.Lots().size(), 2u);
    EXPECT_EQ(window.Lots()[0].material, 2);
    EXPECT_DOUBLE_EQ(window.Lots()[0].deviation, 50.0);
    // The chart beside the figures draws the same records.
    const QList<QAbstractSeries*> drawn = window.Chart->DensityView->chart()->series();
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.front()->name(), QStringLiteral("Асфальт 2"));
    EXPECT_EQ(static_cast<QLineSeries*>(drawn.front())->count(), 3);

    // A row moved into the selection brings its record along.
    form->Grid().MoveRow(10, 2);
    ASSERT_TRUE(PumpUntil([&] { return window.Lots().size() == 3u; }));
    EXPECT_EQ(window.Lots()[0].material, 1);
    EXPECT_EQ(window.Lots()[0].count, 1);

    window.PwlBox->setChecked(true);
    form->Grid().SelectRows(2, 2);
    ASSERT_TRUE(PumpUntil([&] { return !window.SelectedOnly() && window.Covered() == 9; }));
    ASSERT_TRUE(window.Lots()[0].pwl) << "material 1 has a limit and 5 records";
    EXPECT_EQ(window.LotTable->horizontalHeaderItem(12)->text(), QStringLiteral("PWL, %"));

    Archive.Count = 2;
    form->ShowArchive();
    ASSERT_TRUE(PumpUntil([&] { return window.Covered() == 2; }));
}

// The protocol from the statistics window: the title block asked for (and
// remembered), then the preview of what the window covers.
TEST_F(CompactionWindowTest, TheProtocolOpensFromTheStatisticsWithItsTitleBlock) {
    env.WriteSettings("[Config]\nCOMPortNumber=7\n[Materials]\nReference1=2400\nMinimumK1=0.98\n"
                      "[Protocol]\nObject=Объезд\n");
    Start();
    ShowFixture();
    form->AStatistics->trigger();
    ASSERT_TRUE(form->statisticsWindow);
    form->Grid().SelectRows(6, 10);  // the five records of material 1
    ASSERT_TRUE(PumpUntil([&] { return form->statisticsWindow->Covered() == 5; }));

    QStringList shown;
    bool asked = false;
    // The details dialog first, then the preview, each modal in turn.
    std::function<void()> answer = [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* details = qobject_cast<ProtocolDetailsDialog*>(modal)) {
            asked = true;
            EXPECT_EQ(details->Object->text(), QStringLiteral("Объезд"));
            details->Layer->setText(QStringLiteral("Нижний слой"));
            QTimer::singleShot(0, answer);
            details->accept();
        } else if (auto* preview = qobject_cast<TReportPreview*>(modal)) {
            for (const PreparedPage& page : preview->Report().pages)
                for (const PlacedText& text : page.texts)
                    shown << text.text;
            preview->reject();
        } else {
            QTimer::singleShot(0, answer);
        }
    };
    QTimer::singleShot(0, answer);
    form->statisticsWindow->ProtocolButton->click();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(shown.contains(QStringLiteral("Объект: Объезд")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Слой: Нижний слой")));
    EXPECT_TRUE(shown.contains(QStringLiteral("стр. 1 из 1")));
    EXPECT_TRUE(shown.contains(QStringLiteral("не соответствует")));
    EXPECT_EQ(shown.count(QStringLiteral("нет")), 2) << "2351 and 2304 below 0.98";
    EXPECT_EQ(ReadProtocolDetails().layer, QStringLiteral("Нижний слой")) << "remembered";
}

}  // namespace
