#pragma once

#include <QDialog>

class FileDialogs;
class MessageBoxes;
class QPlainTextEdit;
class QPushButton;

// "Диагностика связи": what the program sees of its links, with verdicts and
// fixes; "Сохранить отчёт…" writes one zip for a support request: this
// report, the settings file and the link logs.
class LinkDoctorDialog final : public QDialog {
    Q_OBJECT

public:
    LinkDoctorDialog(FileDialogs& dialogs, MessageBoxes& boxes, QWidget* parent = nullptr);

    // Looks again.
    void Refresh();
    // The zip into path: the failure's text, or nothing.
    QString SaveReportTo(const QString& path) const;

    QPlainTextEdit* Report = nullptr;
    QPushButton* SaveButton = nullptr;

private:
    void SaveReport();

    FileDialogs& dialogs_;
    MessageBoxes& boxes_;
};
