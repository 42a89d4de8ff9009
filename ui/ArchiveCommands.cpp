/*
 * Runs the archive Open and Save commands. Open and OpenNamed repeat OpenFrom, and Save repeats
 * SaveTo, until an attempt returns Done or Stop; each Outcome comes from the user's answers in the
 * message boxes. A file that is read and every journal block go through ShowRecords, which
 * replaces the shared TArchive and the main view's table. Each successful open or save records its
 * path for ArchiveFolder and passes it to onFileUsed.
 */
#include "ui/ArchiveCommands.h"

#include "app/ApplicationTitle.h"
#include "app/MainView.h"
#include "archive/Archive.h"
#include "archive/ArchiveFile.h"
#include "platform/RegularFile.h"
#include "platform/WholeFileWrite.h"
#include "platform/widgets/MessageBox.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

using namespace MessageBox;

namespace {

// "Все файлы" lists every file: on Linux "*.*" would leave out names without a dot.
const QString ArchiveFilter = QStringLiteral("Файлы \"ВЕЛ-1\" (*.vel)|*.vel|Все файлы (*.*)|*");

const QString DiskErrorCaption = QStringLiteral("Ошибка записи на диск");
// In an Abort/Retry/Ignore box the second button, Retry, is the default.
constexpr unsigned DiskErrorType = MB_DEFBUTTON2 | MB_ICONWARNING | MB_ABORTRETRYIGNORE;

}  // namespace

ArchiveCommands::ArchiveCommands(MainView& view, MessageBoxes& boxes, FileDialogs& dialogs, TArchive& archive,
                                 const QString& startFolder)
    : view_(view), boxes_(boxes), dialogs_(dialogs), archive_(archive), startFolder_(startFolder) {
    OpenDialog1.Title = QStringLiteral("Открыть файл...");
    OpenDialog1.Filter = ArchiveFilter;
    SaveDialog1.Title = QStringLiteral("Сохранить как...");
    SaveDialog1.Filter = ArchiveFilter;
    // The save dialog asks about overwriting only for the name chosen there; SaveTo asks again
    // once ".Vel" has been appended.
    SaveDialog1.OverwritePrompt = true;
}

bool ArchiveCommands::Open() {
    Outcome outcome = Outcome::AskAgain;
    // Cancelling the dialog returns false at once, and the archive and table stay untouched;
    // AskAgain shows the dialog again.
    while (outcome == Outcome::AskAgain) {
        // This is reset on every pass, so the dialog always starts in startFolder_ and not in the
        // folder of the last file.
        OpenDialog1.InitialDir = startFolder_;
        if (!dialogs_.ExecuteOpen(OpenDialog1))
            return false;
        outcome = OpenFrom(OpenDialog1.FileName);
    }
    return outcome == Outcome::Done;
}

bool ArchiveCommands::OpenNamed(const QString& fileName) {
    Outcome outcome = Outcome::AskAgain;
    // There is no dialog here, so Retry tries the same name again; the loop ends only on Done or
    // Stop.
    while (outcome == Outcome::AskAgain)
        outcome = OpenFrom(fileName);
    return outcome == Outcome::Done;
}

ArchiveCommands::Outcome ArchiveCommands::OpenFrom(const QString& fileName) {
    // Only a regular file: a named pipe would wait for a writer for ever.
    QFile file;
    if (!OpenRegularFileToRead(file, fileName)) {
        view_.SetStatusText(QStringLiteral("Ошибка открытия файла ") + fileName);
        const int answer = boxes_.Show(QStringLiteral("Не могу открыть файл ") + fileName,
                                       QStringLiteral("Ошибка чтения файла"), MB_ICONWARNING | MB_RETRYCANCEL);
        return answer == IDRETRY ? Outcome::AskAgain : Outcome::Stop;
    }

    // All the archive can take, then the question about a file that is no
    // archive before anything of the old archive changes.
    QBuffer head;
    // At most ArchiveCapacity records' worth of bytes are read, and the rest of a longer file is
    // ignored; file.size() is passed separately so the check sees the whole length.
    head.setData(file.read(static_cast<qint64>(ArchiveCapacity) * static_cast<qint64>(sizeof(TMeasurement))));
    // Answering No returns Stop before ShowRecords, so the old archive stays in place.
    if (!LooksLikeArchive(head.data(), file.size()) &&
        boxes_.Show(QStringLiteral("Файл не похож на архив плотномера. Открыть всё равно?"), ApplicationTitle(),
                    MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return Outcome::Stop;
    file.close();
    ShowRecords(head.data(), QStringLiteral("Считано с диска записей: "));
    lastFile_ = fileName;
    if (onFileUsed)
        onFileUsed(fileName);
    return Outcome::Done;
}

void ArchiveCommands::OpenRecords(const QByteArray& records) {
    ShowRecords(records, QStringLiteral("Считано из журнала записей: "));
}

void ArchiveCommands::ShowRecords(const QByteArray& records, const QString& counted) {
    QBuffer buffer;
    buffer.setData(records);
    buffer.open(QIODevice::ReadOnly);
    // From here the previous archive is gone, even if there is no record.
    view_.ClearTable();
    // The count starts at 0 so that ReadArchiveRecords fills the archive from its first record;
    // the callback puts the count it reports after the given text.
    archive_.Count = 0;
    ReadArchiveRecords(buffer, archive_,
                       [this, &counted](int count) { view_.SetStatusText(counted + QString::number(count)); });
    view_.ShowArchive();
}

QString ArchiveCommands::ArchiveFolder() const {
    // Before any file has been opened or saved, this is the start folder.
    return lastFile_.isEmpty() ? startFolder_ : QFileInfo(lastFile_).absolutePath();
}

void ArchiveCommands::Save() {
    // With no records, Save shows no dialog and writes nothing.
    if (archive_.Count == 0)
        return;
    SaveDialog1.InitialDir = startFolder_;
    SaveDialog1.FileName = QStringLiteral("Default.Vel");
    Outcome outcome = Outcome::AskAgain;
    while (outcome == Outcome::AskAgain) {
        if (!dialogs_.ExecuteSave(SaveDialog1))
            return;
        // The appended name is the one the dialog shows when asked again.
        SaveDialog1.FileName = WithVelExtension(SaveDialog1.FileName);
        // Each pass of the loop restarts from the dialog, so Retry or No in SaveTo lets the user
        // pick another name.
        outcome = SaveTo(SaveDialog1.FileName);
    }
}

ArchiveCommands::Outcome ArchiveCommands::SaveTo(const QString& fileName) {
    // The dialog asked about the name chosen there, not about the one with
    // ".Vel" appended: the program asks about the name it will write.
    if (QFileInfo::exists(fileName)) {
        const int answer = boxes_.Show(QStringLiteral("Файл существует. Перезаписать?"), ApplicationTitle(),
                                       MB_TASKMODAL | MB_ICONQUESTION | MB_YESNOCANCEL);
        // No brings the save dialog back; Cancel, or any answer other than Yes, ends the command
        // without writing.
        if (answer == IDNO)
            return Outcome::AskAgain;
        if (answer != IDYES)
            return Outcome::Stop;
    }

    switch (WriteWholeFile(fileName, ArchiveFileImage(archive_))) {
    case FileWriteResult::Written:
        // The status counts ValidCount, which may be lower than archive_.Count.
        view_.SetStatusText(QStringLiteral("Сохранено на диск записей: ") + QString::number(ValidCount(archive_)));
        lastFile_ = fileName;
        if (onFileUsed)
            onFileUsed(fileName);
        return Outcome::Done;
    case FileWriteResult::NotCreated: {
        const int answer = boxes_.Show(QStringLiteral("Не удается создать файл. Возможно, нет места на диске."),
                                       DiskErrorCaption, DiskErrorType);
        // Abort ends the command, Retry brings the dialog back, and Ignore falls through to the
        // second message below.
        if (answer == IDABORT)
            return Outcome::Stop;
        if (answer == IDRETRY)
            return Outcome::AskAgain;
        break;  // Ignore: the write counts as failed
    }
    case FileWriteResult::NotWritten:
        break;
    }
    // This is reached both on NotWritten and after Ignore on NotCreated; Retry brings the dialog
    // back with the same name, and any other answer ends the command.
    const int answer = boxes_.Show(QStringLiteral("Не удается записать файл. Возможно, нет места на диске."),
                                   DiskErrorCaption, DiskErrorType);
    return answer == IDRETRY ? Outcome::AskAgain : Outcome::Stop;
}
