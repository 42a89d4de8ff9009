/*
 * Drives the main form's print command against a fake environment and the global Archive. Each
 * test fills Archive, triggers APrint, and looks into the preview through a zero timer, or checks
 * the file dialogs the fake environment records and answers. The fixture destroys the form and
 * empties Archive after each test, since Archive outlives it.
 */
#include "ui/TForm1.h"

#include "archive/Archive.h"
#include "archive/ArchiveFile.h"
#include "report/ReportExport.h"
#include "report/ReportPreview.h"
#include "support/FakeEnvironment.h"
#include "support/Records.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

class PrintCommandTest : public ::testing::Test {
protected:
    // Archive is global: without this reset the next test would start with these records.
    ~PrintCommandTest() override {
        form.reset();
        Archive.Count = 0;
    }

    // Print, with whatever preview opens closed at once, after inPreview
    // has run in it; its page count.
    int Print(const std::function<void(TReportPreview&)>& inPreview = {}) {
        int pages = -1;
        // If APrint opens the preview as a modal dialog, this timer fires inside its event loop,
        // where the preview is the active modal widget. If no preview is open then, pages stays
        // -1.
        QTimer::singleShot(0, [&] {
            if (auto* preview = qobject_cast<TReportPreview*>(QApplication::activeModalWidget())) {
                pages = static_cast<int>(preview->Report().pages.size());
                if (inPreview)
                    inPreview(*preview);
                preview->reject();
            }
        });
        form->APrint->trigger();
        // Runs the timer if no modal loop has run it, so it never fires after pages and inPreview
        // have gone out of scope.
        QApplication::processEvents();
        return pages;
    }

    FakeEnvironment env;
    std::unique_ptr<TForm1> form = std::make_unique<TForm1>(env.Get());
};

TEST_F(PrintCommandTest, AnEmptyArchivePrintsNothing) {
    Archive.Count = 0;
    // With no records no preview opens, and no message box is shown either.
    EXPECT_EQ(Print(), -1);
    EXPECT_TRUE(env.messageBoxes.shown.empty());
}

TEST_F(PrintCommandTest, TheTableAsShownGoesIntoThePreview) {
    for (int i = 0; i < 60; ++i)
        Archive.Records[i] = MakeRecord(static_cast<std::uint16_t>(i + 1), 10, 20, 30, 1, 2, 24, 2345.5f, 1, 120.0f);
    Archive.Count = 60;
    form->ShowArchive();
    EXPECT_EQ(Print(), 2) << "52 lines on page 1, 8 on page 2";
}

// The export dialog starts beside the archive file opened, then where the
// last export went; a name typed without the extension gets it.
TEST_F(PrintCommandTest, ExportsStartBesideTheArchiveThenWhereTheLastOneWent) {
    const QString archiveFolder = env.folder.filePath(QStringLiteral("archives"));
    const QString exportFolder = env.folder.filePath(QStringLiteral("exports"));
    ASSERT_TRUE(QDir().mkpath(archiveFolder));
    ASSERT_TRUE(QDir().mkpath(exportFolder));
    for (int i = 0; i < 3; ++i)
        Archive.Records[i] = MakeRecord(static_cast<std::uint16_t>(i + 1), 10, 20, 30, 1, 2, 24, 2345.5f, 1, 120.0f);
    Archive.Count = 3;
    const QString archive = archiveFolder + QStringLiteral("/field.Vel");
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ArchiveFileImage(Archive).toByteArray());
    file.close();
    env.fileDialogs.answers = {archive};
    form->AOpen->trigger();
    ASSERT_EQ(Archive.Count, 3);
    // Cleared so that the export dialog below is the first one recorded.
    env.fileDialogs.shown.clear();

    // The front format is the one that writes report.txt below.
    const ExportFormat& text = ExportFormats().front();
    env.fileDialogs.answers = {exportFolder + QStringLiteral("/report")};
    Print([&](TReportPreview& preview) { preview.Export(text); });
    ASSERT_EQ(env.fileDialogs.shown.size(), 1u);
    EXPECT_EQ(env.fileDialogs.shown[0].dialog.InitialDir, archiveFolder);
    EXPECT_TRUE(QFile::exists(exportFolder + QStringLiteral("/report.txt")));
    // The name was typed without an extension: only the name with .txt was written.
    EXPECT_FALSE(QFile::exists(exportFolder + QStringLiteral("/report")));

    // The dialog is cancelled this time, yet it is still recorded. It starts in the folder the
    // previous export went to.
    env.fileDialogs.answers = {std::nullopt};
    Print([&](TReportPreview& preview) { preview.Export(text); });
    ASSERT_EQ(env.fileDialogs.shown.size(), 2u);
    EXPECT_EQ(env.fileDialogs.shown[1].dialog.InitialDir, exportFolder);
}

}  // namespace
