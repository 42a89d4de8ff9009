// The Open and Save commands with real files, scripted dialogs and a window
// that records what it is asked to show.

#include "ui/ArchiveCommands.h"

#include "archive/Archive.h"
#include "support/FakeEnvironment.h"
#include "support/RecordingMainView.h"
#include "support/ScopedProcessState.h"
#include "support/SmallDisk.h"

#include "support/NamedPipe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cstring>
#include <memory>

#include <unistd.h>

namespace {

using namespace MessageBox;
using Outcome = ArchiveCommands::Outcome;

// CreateFailed is shown when the target file cannot be created. WriteFailed is shown when writing
// fails, and also after Ignore is answered to a failed create.
const QString CreateFailed = QStringLiteral("Не удается создать файл. Возможно, нет места на диске.");
const QString WriteFailed = QStringLiteral("Не удается записать файл. Возможно, нет места на диске.");
// Both disk messages are expected with Abort, Retry and Ignore, and with the second button (Retry)
// as the default.
constexpr unsigned DiskError = MB_DEFBUTTON2 | MB_ICONWARNING | MB_ABORTRETRYIGNORE;

// Each test gets a fresh temporary folder, a fresh archive, and scripted boxes and dialogs that
// hand out queued answers in order and record what they showed. commands is declared last, so it
// is built after every member it takes a reference to; the folder path, with a slash added, is its
// starting directory.
class ArchiveCommandsTest : public ::testing::Test {
protected:
    // Every file a test writes lies inside the temporary folder, so it goes away with the folder.
    QString Path(const char* name) const { return folder.filePath(QString::fromUtf8(name)); }
    static QByteArray Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    static void Write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        // An ASSERT in a void helper returns only from this helper; the calling test goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // count records of arbitrary bytes, the unshown fields included, with
    // a time, a date and a density the meter could have written.
    static QByteArray RandomRecords(int count) {
        // Every byte starts random, so the fields the checks ignore hold arbitrary data and a save
        // must reproduce them exactly; the loop below then overwrites the checked fields.
        QByteArray bytes(count * 24, '\0');
        // A fixed seed gives the same records on every run.
        QRandomGenerator random(2677);
        for (char& b : bytes)
            b = static_cast<char>(random.bounded(256));
        for (int i = 0; i < count; ++i) {
            char* r = bytes.data() + i * 24;
            // bounded(n) yields 0 to n-1, so second and minute stay in 0..59, hour in 0..23, day
            // in 1..31 and month in 1..12: every record passes the plausibility check.
            r[2] = static_cast<char>(random.bounded(60));      // second
            r[3] = static_cast<char>(random.bounded(60));      // minute
            r[4] = static_cast<char>(random.bounded(24));      // hour
            r[5] = static_cast<char>(1 + random.bounded(31));  // day
            r[6] = static_cast<char>(1 + random.bounded(12));  // month
            // Density lands in 1500..2499 as a native float at offset 10; it is finite, so the
            // density check accepts it.
            const float density = 1500.0f + static_cast<float>(random.bounded(1000));
            std::memcpy(r + 10, &density, sizeof density);
        }
        return bytes;
    }
    QByteArray ArchiveBytes() const {
        // Compares the raw memory of the first Count records, 24 bytes each, so a change to any
        // field shows.
        return QByteArray(reinterpret_cast<const char*>(archive->Records), archive->Count * 24);
    }
    void Answer(std::initializer_list<std::optional<QString>> paths) {
        // Each dialog shown takes the next entry in order; a retry needs one entry for every time
        // the dialog comes back.
        dialogs.answers.assign(paths.begin(), paths.end());
    }
    QStringList BoxTexts() const {
        // Gathers the shown texts in order, so a test checks the whole sequence of messages in one
        // expectation.
        QStringList texts;
        for (const auto& box : boxes.shown)
            texts << box.text;
        return texts;
    }

    QTemporaryDir folder;
    std::unique_ptr<TArchive> archive = std::make_unique<TArchive>();
    RecordingMainView view;
    ScriptedMessageBoxes boxes;
    ScriptedFileDialogs dialogs;
    ArchiveCommands commands{view, boxes, dialogs, *archive, folder.path() + QLatin1Char('/')};
};

TEST_F(ArchiveCommandsTest, FullArchiveSurvivesSaveAndOpenByteForByte) {
    // A full archive of random bytes exercises every record slot and every unchecked field on the
    // way in and out.
    const QByteArray original = RandomRecords(ArchiveCapacity);
    Write(Path("source.Vel"), original);
    Answer({Path("source.Vel")});
    commands.Open();
    // The status below reports 2677, the count equal to ArchiveCapacity.
    ASSERT_EQ(archive->Count, ArchiveCapacity);
    EXPECT_EQ(ArchiveBytes(), original);
    EXPECT_EQ(view.status, QStringLiteral("Считано с диска записей: 2677"));
    // The table is emptied first and filled with the new records last.
    EXPECT_EQ(view.calls.front(), QStringLiteral("ClearTable"));
    EXPECT_EQ(view.calls.back(), QStringLiteral("ShowArchive"));

    // "copy" has no .vel extension, so the file lands at copy.Vel; "again.Vel" keeps its name.
    Answer({Path("copy")});
    commands.Save();
    EXPECT_EQ(Read(Path("copy.Vel")), original);
    EXPECT_EQ(view.status, QStringLiteral("Сохранено на диск записей: 2677"));
    Answer({Path("again.Vel")});
    commands.Save();
    EXPECT_EQ(Read(Path("again.Vel")), original);
    // Neither target existed, so no overwrite question and no disk message came up.
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ArchiveCommandsTest, OpenTakesWholeRecordsUpToTheCapacity) {
    struct Case {
        int bytes;
        int records;
        const char* status;
    };
    // 0 bytes reads nothing and leaves the status as it was. 100 bytes is 4 whole records plus 4
    // bytes, not a multiple of 24, so a question comes and IDYES opens it. 72000 bytes is 3000
    // records, cut to 2677.
    const Case cases[] = {
        {0, 0, "before"},  // nothing read: the status keeps its text
        {100, 4, "Считано с диска записей: 4"},  // asked about, and opened all the same
        {24 * 3000, 2677, "Считано с диска записей: 2677"},
    };
    for (const Case& c : cases) {
        // Count is 9 before each case, so the empty file visibly replaces it with 0.
        archive->Count = 9;  // an earlier archive
        const QByteArray content = RandomRecords(3000).left(c.bytes);
        Write(Path("case.Vel"), content);
        view.SetStatusText(QStringLiteral("before"));
        view.calls.clear();
        Answer({Path("case.Vel")});
        // Only the 100-byte case shows the question; the queued IDYES goes unused in the others.
        boxes.answers = {IDYES};
        commands.Open();
        EXPECT_EQ(archive->Count, c.records) << c.bytes;
        // Only Count*24 leading bytes are compared: the 4 spare bytes of the 100-byte case and the
        // records past capacity must be dropped.
        EXPECT_EQ(ArchiveBytes(), content.left(c.records * 24)) << c.bytes;
        EXPECT_EQ(view.status, QString::fromUtf8(c.status)) << c.bytes;
        // ShowArchive runs once even when nothing was read.
        EXPECT_EQ(view.calls.count(QStringLiteral("ShowArchive")), 1) << c.bytes;
    }
}

// A file of another kind renamed to .Vel is asked about before anything of
// the archive changes; No leaves archive and table as they were.
TEST_F(ArchiveCommandsTest, AFileThatIsNoArchiveIsOpenedOnlyWhenTheUserInsists) {
    const QString question = QStringLiteral("Файл не похож на архив плотномера. Открыть всё равно?");
    QByteArray text;
    while (text.size() < 634 * 24)
        text += "# ВЕЛ. Плотномер асфальта — desktop companion program\nReads the measurement archive.\n";
    // Cutting at 634*24 makes the size a multiple of 24, so the text can only fail the record
    // check, not the size check.
    text.truncate(634 * 24);
    QByteArray mostlyImpossible = RandomRecords(10);
    // 6 of 10 records get an impossible month, more than half, so the file is asked about.
    for (int i = 0; i < 6; ++i)
        mostlyImpossible[i * 24 + 6] = 13;  // month 13
    QByteArray halfImpossible = RandomRecords(10);
    // Exactly 5 of 10 are impossible; half is still accepted without a question.
    for (int i = 0; i < 5; ++i)
        halfImpossible[i * 24 + 6] = 0;  // month 0
    struct Case {
        const char* name;
        QByteArray content;
        bool asked;
    };
    const Case cases[] = {
        {"a text renamed", text, true},
        {"a size that is no multiple of 24", RandomRecords(3).left(70), true},
        {"most records impossible", mostlyImpossible, true},
        {"half of them impossible", halfImpossible, false},
        {"a plausible archive", RandomRecords(10), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case runs once with No and once with Yes; the answer matters only where a question
        // is shown.
        for (const int answer : {IDNO, IDYES}) {
            archive->Count = 9;
            boxes.shown.clear();
            boxes.answers = {answer};
            view.calls.clear();
            Write(Path("notes.Vel"), c.content);
            Answer({Path("notes.Vel")});
            commands.Open();
            EXPECT_EQ(BoxTexts(), c.asked ? QStringList{question} : QStringList{});
            const bool opened = !c.asked || answer == IDYES;
            // When opened, the count is size/24; the 70-byte case gives 2. When not opened, the
            // earlier 9 stays.
            EXPECT_EQ(archive->Count, opened ? static_cast<int>(c.content.size() / 24) : 9);
            // ClearTable appears only on opening, so the question must come before the table is
            // touched.
            EXPECT_EQ(view.calls.contains(QStringLiteral("ClearTable")), opened) << "the table untouched";
            if (c.asked) {
                // The question defaults to its second button, No.
                EXPECT_EQ(boxes.shown[0].type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
            }
        }
    }
}

TEST_F(ArchiveCommandsTest, FileThatCannotBeOpenedAsksRetryOrCancel) {
    archive->Count = 1;
    // Record number 77 marks the earlier archive, so the test can see it survived.
    archive->Records[0].Number = 77;
    const QString missing = Path("missing.Vel");
    // Two paths are queued because Retry shows the dialog again; Cancel then ends the command.
    Answer({missing, missing});
    boxes.answers = {IDRETRY, IDCANCEL};
    commands.Open();

    ASSERT_EQ(dialogs.shown.size(), 2u);  // Retry showed the dialog again
    ASSERT_EQ(boxes.shown.size(), 2u);
    const auto& box = boxes.shown[0];
    EXPECT_EQ(box.text, QStringLiteral("Не могу открыть файл ") + missing);
    EXPECT_EQ(box.caption, QStringLiteral("Ошибка чтения файла"));
    EXPECT_EQ(box.type, MB_ICONWARNING | MB_RETRYCANCEL);
    EXPECT_EQ(view.status, QStringLiteral("Ошибка открытия файла ") + missing);
    // The archive and the table stay.
    EXPECT_EQ(archive->Count, 1);
    EXPECT_EQ(archive->Records[0].Number, 77);
    EXPECT_FALSE(view.calls.contains(QStringLiteral("ClearTable")));
    EXPECT_FALSE(view.calls.contains(QStringLiteral("ShowArchive")));
}

// A pipe or a device chosen in the dialog would keep the window waiting for
// a writer or reading for ever: it is refused as a file that cannot be opened.
TEST_F(ArchiveCommandsTest, WhatIsNoRegularFileIsRefusedAsOneThatCannotBeOpened) {
    NamedPipe pipe(Path("pipe.Vel"));
    NamedPipe silent(Path("silent.Vel"), true);
    ASSERT_TRUE(pipe.Made() && silent.Made());
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder.Vel")));
    // Two pipes, a folder and a character device each get the same refusal as a missing file,
    // after one Cancel.
    for (const QString& name : {Path("pipe.Vel"), Path("silent.Vel"), Path("folder.Vel"), QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(name.toStdString());
        archive->Count = 1;
        archive->Records[0].Number = 77;
        view.calls.clear();
        boxes.shown.clear();
        Answer({name});
        boxes.answers = {IDCANCEL};
        commands.Open();
        EXPECT_EQ(BoxTexts(), QStringList{QStringLiteral("Не могу открыть файл ") + name});
        EXPECT_EQ(view.status, QStringLiteral("Ошибка открытия файла ") + name);
        EXPECT_EQ(archive->Count, 1);
        EXPECT_EQ(archive->Records[0].Number, 77);
        EXPECT_FALSE(view.calls.contains(QStringLiteral("ClearTable")));
    }
}

TEST_F(ArchiveCommandsTest, DialogsAreSetUpForArchiveFiles) {
    // No file is chosen in either dialog, so only their set-up is recorded. Count is 1 before Save
    // because an empty archive shows no dialog.
    Answer({std::nullopt});
    commands.Open();
    archive->Count = 1;
    Answer({std::nullopt});
    commands.Save();

    ASSERT_EQ(dialogs.shown.size(), 2u);
    const TFileDialog& open = dialogs.shown[0].dialog;
    const TFileDialog& save = dialogs.shown[1].dialog;
    // "Все файлы" lists every file, names without a dot included.
    const QString filter = QStringLiteral("Файлы \"ВЕЛ-1\" (*.vel)|*.vel|Все файлы (*.*)|*");
    EXPECT_EQ(open.Title, QStringLiteral("Открыть файл..."));
    EXPECT_EQ(open.Filter, filter);
    // The starting directory is the folder given to the constructor, trailing slash included.
    EXPECT_EQ(open.InitialDir, folder.path() + QLatin1Char('/'));
    EXPECT_FALSE(open.OverwritePrompt);
    EXPECT_EQ(save.Title, QStringLiteral("Сохранить как..."));
    EXPECT_EQ(save.Filter, filter);
    EXPECT_EQ(save.InitialDir, folder.path() + QLatin1Char('/'));
    EXPECT_EQ(save.FileName, QStringLiteral("Default.Vel"));
    EXPECT_TRUE(save.OverwritePrompt);
    EXPECT_FALSE(dialogs.shown[0].save);
    EXPECT_TRUE(dialogs.shown[1].save);
}

TEST_F(ArchiveCommandsTest, SaveWithAnEmptyArchiveDoesNothing) {
    // With no records, Save returns before showing any dialog.
    archive->Count = 0;
    commands.Save();
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(ArchiveCommandsTest, OverwriteQuestionOnlyForAnExistingFinalName) {
    archive->Count = 2;
    const QByteArray saved = ArchiveBytes();
    Write(Path("old.Vel"), "OLD");
    // The overwrite question is task-modal with Yes, No and Cancel.
    const unsigned question = MB_TASKMODAL | MB_ICONQUESTION | MB_YESNOCANCEL;

    // "report.txt" does not exist as "report.txt.Vel": no question.
    Answer({Path("report.txt")});
    // ".txt" is no .vel extension, so .Vel is appended; report.txt.Vel did not exist, so no
    // question.
    commands.Save();
    EXPECT_EQ(Read(Path("report.txt.Vel")), saved);
    EXPECT_TRUE(boxes.shown.empty());

    // "old" becomes "old.Vel", which exists: No shows the dialog again with
    // that name, Yes overwrites.
    Answer({Path("old"), Path("old.Vel")});
    // "old" becomes old.Vel, which exists. No brings the dialog back, prefilled with old.Vel; the
    // second path then gets Yes and is overwritten.
    boxes.answers = {IDNO, IDYES};
    commands.Save();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Файл существует. Перезаписать?"));
    EXPECT_EQ(boxes.shown[0].caption, QStringLiteral("ВЕЛ. Плотномер асфальта"));
    EXPECT_EQ(boxes.shown[0].type, question);
    EXPECT_EQ(dialogs.shown.back().dialog.FileName, Path("old.Vel"));
    EXPECT_EQ(Read(Path("old.Vel")), saved);

    // Cancel stops with the old file as it was.
    Write(Path("old.Vel"), "OLD");
    Answer({Path("old.vel")});
    boxes.answers = {IDCANCEL};
    // Only Cancel is queued; old.Vel must keep its "OLD" bytes afterwards.
    commands.Save();
    EXPECT_EQ(Read(Path("old.Vel")), QByteArray("OLD"));
}

// What one attempt with a chosen file comes to, by the answers the user gives.
TEST_F(ArchiveCommandsTest, EachAttemptEndsDoneAskAgainOrStop) {
    // SaveTo and OpenFrom run one attempt on a given path without a dialog and return Done,
    // AskAgain (the dialog comes back) or Stop.
    archive->Count = 1;
    Write(Path("exists.Vel"), "OLD");
    // The folders on this path do not exist, so the file cannot be created.
    const QString nowhere = Path("no/such/folder/a.Vel");
    struct Case {
        const char* name;
        QString file;
        std::deque<int> answers;
        QStringList boxes;
        Outcome outcome;
    };
    const QString exists = QStringLiteral("Файл существует. Перезаписать?");
    // On overwrite, Yes gives Done, No gives AskAgain and Cancel gives Stop. On a failed create,
    // Abort stops and Retry asks again. Ignore moves on to the write message, where Retry asks
    // again and Ignore stops.
    const Case cases[] = {
        {"a new file", Path("new.Vel"), {}, {}, Outcome::Done},
        {"overwrite: yes", Path("exists.Vel"), {IDYES}, {exists}, Outcome::Done},
        {"overwrite: no", Path("exists.Vel"), {IDNO}, {exists}, Outcome::AskAgain},
        {"overwrite: cancel", Path("exists.Vel"), {IDCANCEL}, {exists}, Outcome::Stop},
        {"not created: abort", nowhere, {IDABORT}, {CreateFailed}, Outcome::Stop},
        {"not created: retry", nowhere, {IDRETRY}, {CreateFailed}, Outcome::AskAgain},
        {"not created: ignore, retry", nowhere, {IDIGNORE, IDRETRY}, {CreateFailed, WriteFailed}, Outcome::AskAgain},
        {"not created: ignore, ignore", nowhere, {IDIGNORE, IDIGNORE}, {CreateFailed, WriteFailed}, Outcome::Stop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.shown.clear();
        boxes.answers = c.answers;
        EXPECT_EQ(commands.SaveTo(c.file), c.outcome);
        EXPECT_EQ(BoxTexts(), c.boxes);
    }

    boxes.shown.clear();
    Write(Path("records.Vel"), RandomRecords(2));
    EXPECT_EQ(commands.OpenFrom(Path("records.Vel")), Outcome::Done);
    boxes.answers = {IDRETRY};
    EXPECT_EQ(commands.OpenFrom(Path("missing.Vel")), Outcome::AskAgain);
    boxes.answers = {IDCANCEL};
    EXPECT_EQ(commands.OpenFrom(Path("missing.Vel")), Outcome::Stop);
    // Every queued answer was used: each failed OpenFrom showed exactly one box.
    EXPECT_TRUE(boxes.answers.empty());
}

TEST_F(ArchiveCommandsTest, FileThatCannotBeCreatedOffersAbortRetryIgnore) {
    archive->Count = 1;
    const QString nowhere = Path("no/such/folder/a.Vel");
    Answer({nowhere, nowhere});
    // The sequence is: create fails, Retry, the dialog again, create fails again, Ignore, the
    // write-failed box, Abort. That makes three boxes and two dialogs.
    boxes.answers = {IDRETRY, IDIGNORE, IDABORT};
    view.SetStatusText(QStringLiteral("before"));
    commands.Save();

    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[0].text, CreateFailed);
    EXPECT_EQ(boxes.shown[0].caption, QStringLiteral("Ошибка записи на диск"));
    EXPECT_EQ(boxes.shown[0].type, DiskError);
    EXPECT_EQ(dialogs.shown.size(), 2u);  // Retry showed the dialog again
    // Ignore counts as a failed write, whose own message follows.
    EXPECT_EQ(boxes.shown[2].text, WriteFailed);
    EXPECT_EQ(boxes.shown[2].type, DiskError);
    // A failed save leaves the status text as it was.
    EXPECT_EQ(view.status, QStringLiteral("before"));
}

TEST_F(ArchiveCommandsTest, FailedWriteLeavesTheOldFileIntact) {
    // A full archive is 2677*24 = 64248 bytes, far above the 1000-byte limit below.
    archive->Count = ArchiveCapacity;
    const QString target = Path("kept.Vel");
    Write(target, "the archive that was on disk");

    Answer({target});
    // Yes answers the overwrite question, since kept.Vel exists; Abort answers the write-failed
    // box.
    boxes.answers = {IDYES, IDABORT};
    {
        // A file size limit makes the write fail the way a full disk does.
        ScopedProcessState state;
        state.LimitFileSize(1000);
        commands.Save();
    }

    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].text, WriteFailed);
    EXPECT_EQ(Read(target), QByteArray("the archive that was on disk"));
    // Hidden files are listed too: only kept.Vel may remain, with nothing else the save wrote left
    // behind.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.Vel")});
}

TEST_F(ArchiveCommandsTest, ASaveOntoAFullDiskKeepsTheOldFileAndSaysSo) {
    SmallDisk disk;
    if (!disk.Mounted())
        GTEST_SKIP() << "no small file system can be mounted here";
    const QString target = disk.File("kept.Vel");
    Write(target, "the archive that was on disk");
    archive->Count = ArchiveCapacity;  // 64 KiB, the disk holds 8

    Answer({target});
    boxes.answers = {IDYES, IDABORT};
    commands.Save();
    // The first text is taken from whatever was shown, so any first message passes. The test
    // requires exactly two boxes, the second of them WriteFailed.
    EXPECT_EQ(BoxTexts(), (QStringList{boxes.shown.empty() ? QString() : boxes.shown[0].text, WriteFailed}));
    EXPECT_EQ(Read(target), QByteArray("the archive that was on disk"));
    EXPECT_EQ(disk.Files(), QStringList{QStringLiteral("kept.Vel")}) << "no temporary file left";
}

// In a folder the user may not write into, a file the user may write is saved
// in place; one the user may not write is reported and kept.
TEST_F(ArchiveCommandsTest, ReadOnlyFolderTakesOnlyItsWritableFiles) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write anywhere (WholeFileWrite's tests run this as another user)";
    archive->Count = 3;
    const QByteArray saved = ArchiveBytes();
    QDir(folder.path()).mkdir(QStringLiteral("locked"));
    Write(Path("locked/writable.Vel"), "old");
    Write(Path("locked/read-only.Vel"), "old");
    QFile::setPermissions(Path("locked/read-only.Vel"), QFile::ReadOwner);
    // The folder becomes read-and-enter only, so no new file can be created in it.
    QFile::setPermissions(Path("locked"), QFile::ReadOwner | QFile::ExeOwner);

    Answer({Path("locked/writable.Vel"), Path("locked/read-only.Vel")});
    // The first Save answers Yes to overwrite writable.Vel. The second answers Yes for
    // read-only.Vel, whose create then fails, and Abort ends it.
    boxes.answers = {IDYES, IDYES, IDABORT};
    commands.Save();
    commands.Save();
    // Write permission is restored so the temporary folder and its files can be removed.
    QFile::setPermissions(Path("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_EQ(Read(Path("locked/writable.Vel")), saved);
    EXPECT_EQ(Read(Path("locked/read-only.Vel")), QByteArray("old"));
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[2].text, CreateFailed);
}

}  // namespace
