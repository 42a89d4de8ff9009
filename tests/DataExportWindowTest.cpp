// "Экспорт данных..." from the main window and from the preview: the records
// in the table's order, rows the user moved included, in the form chosen.

#include "ui/TForm1.h"

#include "archive/Archive.h"
#include "archive/StringGrid.h"
#include "platform/MessageBox.h"
#include "report/ReportPreview.h"
#include "support/FakeEnvironment.h"
#include "support/Records.h"
#include "ui/DataExportDialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Each test starts from a fresh TForm1 showing four records in the shared Archive, and no message
// boxes counted yet.
class DataExportWindowTest : public ::testing::Test {
protected:
    DataExportWindowTest() {
        env.WriteSettings("[Config]\nCOMPortNumber=7\n");
        env.messageBoxes.whenScriptEnds = MessageBox::IDIGNORE;  // no meter on COM7: go on without
        form = std::make_unique<TForm1>(env.Get());
        // Archive is the global the form shows, so it is emptied before filling; otherwise the
        // four records would land after whatever a test before left behind.
        Archive.Count = 0;
        // Record i gets number i + 1 and density 2400 + i, so the CSV pairs read back as 1=2400,
        // 2=2401 and so on.
        for (int i = 0; i < 4; ++i)
            Archive.Records[Archive.Count++] = MakeRecord(static_cast<std::uint16_t>(i + 1), 10, static_cast<std::uint8_t>(i),
                                                          0, 1, 6, 26, 2400.0f + static_cast<float>(i), 1, 120.0f);
        form->ShowArchive();
        // Any boxes shown while the form started are dropped, so a test's count of boxes covers
        // only what it triggered.
        env.messageBoxes.shown.clear();
    }
    ~DataExportWindowTest() override {
        // The form is destroyed before the shared archive is emptied, so it never sees the archive
        // change under it.
        form.reset();
        Archive.Count = 0;
    }
    // Answers the next data export dialog with fill, then the file dialog
    // with path.
    void Answer(const std::function<void(DataExportDialog&)>& fill, const QString& path) {
        // The path is queued before the trigger, and the fake file dialog hands it back when
        // export asks for a file name.
        env.fileDialogs.answers.push_back(path);
        // A zero timer fires only once the event loop runs again, which is inside the export
        // dialog's modal loop. The active modal widget is then that dialog. If the cast fails,
        // nothing is filled or accepted.
        QTimer::singleShot(0, [fill] {
            if (auto* dialog = qobject_cast<DataExportDialog*>(QApplication::activeModalWidget())) {
                fill(*dialog);
                dialog->accept();
            }
        });
    }
    // Reads the CSV split on CRLF and drops the header line with mid(1). It joins field 0 and
    // field 2 of each row, so "1;…;2400.00" becomes "1=2400.00".
    QStringList Numbers(const QString& csv) {
        QFile file(csv);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QStringList numbers;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).mid(1))
            numbers << line.section(QLatin1Char(';'), 0, 0) + QLatin1Char('=') + line.section(QLatin1Char(';'), 2, 2);
        return numbers;
    }

    FakeEnvironment env;
    QTemporaryDir folder;
    std::unique_ptr<TForm1> form;
};

TEST_F(DataExportWindowTest, TheTablesRecordsInItsOrderInTheFormChosen) {
    // Newest first; the oldest moved to the top.
    form->Grid().MoveRow(5, 2);
    // Decimal choice 1 writes a point, as in "2400.00"; the preview test keeps the dialog's
    // default and gets commas.
    Answer([](DataExportDialog& d) { d.DecimalBox->setCurrentIndex(1); }, folder.filePath(QStringLiteral("lot")));
    form->AExportData->trigger();
    // The answer "lot" had no extension, and the file is read back as lot.csv.
    EXPECT_EQ(Numbers(folder.filePath(QStringLiteral("lot.csv"))),
              (QStringList{"1=2400.00", "4=2403.00", "3=2402.00", "2=2401.00"}));
    ASSERT_FALSE(env.fileDialogs.shown.empty());
    EXPECT_EQ(env.fileDialogs.shown.back().dialog.FileName, QStringLiteral("Измерения.csv"));

    Answer([](DataExportDialog& d) { d.WorkbookButton->setChecked(true); }, folder.filePath(QStringLiteral("lot.xlsx")));
    form->AExportData->trigger();
    QFile workbook(folder.filePath(QStringLiteral("lot.xlsx")));
    ASSERT_TRUE(workbook.open(QIODevice::ReadOnly));
    // An xlsx file is a zip archive, and a zip starts with the bytes "PK".
    EXPECT_TRUE(workbook.read(2) == "PK") << "a zip, as a workbook is";

    // A file that cannot be written is said so.
    Answer([](DataExportDialog&) {}, folder.filePath(QStringLiteral("no/such/folder/lot.csv")));
    form->AExportData->trigger();
    // Exactly one box: the constructor cleared the earlier ones, and the two exports above showed
    // none.
    ASSERT_EQ(env.messageBoxes.shown.size(), 1u);
    EXPECT_EQ(env.messageBoxes.shown[0].text,
              QStringLiteral("Не удаётся записать файл %1.").arg(folder.filePath(QStringLiteral("no/such/folder/lot.csv"))));
}

TEST_F(DataExportWindowTest, ThePreviewsExportMenuHasTheDataToo) {
    // APrint opens the preview modally, so this timer runs inside the preview's loop. Answer then
    // queues a second timer that fills the export dialog opened by data->trigger(). reject()
    // closes the preview so that APrint returns.
    QTimer::singleShot(0, [this] {
        auto* preview = qobject_cast<TReportPreview*>(QApplication::activeModalWidget());
        ASSERT_NE(preview, nullptr);
        QAction* data = preview->findChild<QAction*>(QStringLiteral("ExportData"));
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->text(), QStringLiteral("Экспорт данных..."));
        Answer([](DataExportDialog&) {}, folder.filePath(QStringLiteral("from-preview.csv")));
        data->trigger();
        preview->reject();
    });
    form->APrint->trigger();
    // No rows were moved here, so the order is the table's own, newest first, with the dialog's
    // default comma.
    EXPECT_EQ(Numbers(folder.filePath(QStringLiteral("from-preview.csv"))),
              (QStringList{"4=2403,00", "3=2402,00", "2=2401,00", "1=2400,00"}));
}

}  // namespace
