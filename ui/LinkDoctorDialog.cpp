/*
 * Shows a read-only, fixed-width text of the link diagnosis for this computer. The text is built
 * when the dialog is created and rebuilt by "Проверить снова". SaveReport asks for a ZIP name and
 * passes it to SaveReportTo. That packs the text under a dated heading, plus the settings file,
 * the link log and LogCOM.log from the data folder. It returns an empty string on success, or the
 * message that SaveReport then shows.
 */
#include "ui/LinkDoctorDialog.h"

#include "app/AppPaths.h"
#include "doctor/SystemDiagnosis.h"
#include "platform/MessageBox.h"
#include "platform/WholeFileWrite.h"
#include "platform/widgets/FileDialogs.h"
#include "report/OpenDocumentPackage.h"

#include <QBuffer>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

LinkDoctorDialog::LinkDoctorDialog(FileDialogs& dialogs, MessageBoxes& boxes, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), boxes_(boxes) {
    setObjectName(QStringLiteral("LinkDoctorDialog"));
    setWindowTitle(QStringLiteral("Диагностика связи"));
    auto* layout = new QVBoxLayout(this);
    Report = new QPlainTextEdit(this);
    Report->setObjectName(QStringLiteral("Report"));
    Report->setReadOnly(true);
    Report->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(Report, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* again = buttons->addButton(QStringLiteral("Проверить снова"), QDialogButtonBox::ActionRole);
    SaveButton = buttons->addButton(QStringLiteral("Сохранить отчёт…"), QDialogButtonBox::ActionRole);
    SaveButton->setObjectName(QStringLiteral("SaveButton"));
    connect(again, &QPushButton::clicked, this, &LinkDoctorDialog::Refresh);
    connect(SaveButton, &QPushButton::clicked, this, &LinkDoctorDialog::SaveReport);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(760, 480);
    // Called here so that the report is already filled in when the dialog first appears.
    Refresh();
}

void LinkDoctorDialog::Refresh() {
    Report->setPlainText(DiagnosisText(DiagnoseLinks(ThisComputer())));
}

QString LinkDoctorDialog::SaveReportTo(const QString& path) const {
    // The files are read whole now; a link log written meanwhile is taken
    // as it stood.
    std::vector<OpenDocument::Entry> entries{
        {"diagnosis.txt", (QStringLiteral("Диагностика связи, %1\n\n")
                               .arg(QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))) +
                           Report->toPlainText())
                              .toUtf8()}};
    // A file that cannot be opened, such as one not yet created, is left out of the package
    // without a message.
    for (const QString& file : {SettingsPath, LinkLogPath, QDir(DataDir).filePath(QStringLiteral("LogCOM.log"))}) {
        QFile source(file);
        if (source.open(QIODevice::ReadOnly))
            entries.push_back({QFileInfo(file).fileName().toUtf8(), source.readAll()});
    }
    QByteArray zip;
    QBuffer buffer(&zip);
    buffer.open(QIODevice::WriteOnly);
    if (const QString failure = OpenDocument::WritePackage(buffer, {}, entries); !failure.isEmpty())
        return QStringLiteral("Не удаётся составить отчёт: %1.").arg(failure);
    // The package is built in memory first, so a failure to build it leaves no file on disk.
    if (WriteWholeFile(path, zip) != FileWriteResult::Written)
        return QStringLiteral("Не удаётся записать файл %1.").arg(path);
    return {};
}

void LinkDoctorDialog::SaveReport() {
    TFileDialog dialog{QStringLiteral("Сохранить отчёт диагностики"), QStringLiteral("Архив ZIP (*.zip)|*.zip"), DataDir,
                       QStringLiteral("Диагностика связи.zip"), true};
    if (!dialogs_.ExecuteSave(dialog))
        return;
    QString path = dialog.FileName;
    // The extension is checked in any case: "отчёт" becomes "отчёт.zip", while "Отчёт.ZIP" is kept
    // as it is.
    if (!path.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
        path += QStringLiteral(".zip");
    if (const QString failure = SaveReportTo(path); !failure.isEmpty())
        boxes_.Show(failure, windowTitle(), MessageBox::MB_OK | MessageBox::MB_ICONERROR);
}
