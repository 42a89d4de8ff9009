#pragma once

#include "report/PreparedReport.h"
#include "report/ReportExport.h"
#include "report/ReportFind.h"

#include <QDialog>

#include <functional>
#include <optional>

class FileDialogs;
class MessageBoxes;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class QSpinBox;
class QToolBar;
class QPrinter;
class ReportPageView;

// The preview of a prepared report: one page at a time at a zoom, with a
// tool bar to print, open and save prepared reports, export them (a menu of
// every format), zoom, find a text, set the page up (the report is laid out anew) and
// go from page to page. All texts Russian.
class TReportPreview : public QDialog {
    Q_OBJECT

public:
    // Lays the report shown out again for another page setup; nothing when
    // it cannot be.
    using Relayout = std::function<std::optional<PreparedReport>(const PreparedReport& shown, const PageSetup& page)>;

    // The facilities outlive the window.
    TReportPreview(PreparedReport report, Relayout relayout, FileDialogs& dialogs, MessageBoxes& boxes,
                   QWidget* parent = nullptr);
    ~TReportPreview() override;

    const PreparedReport& Report() const { return report_; }
    int PageIndex() const { return page_; }
    double Zoom() const { return zoom_; }
    std::optional<FoundText> Found() const { return found_; }

    void ShowPage(int index);
    void SetZoom(double zoom);
    void ZoomToPageWidth();
    void ZoomToWholePage();
    // Next (or previous) place of the text in the find box; shows its page.
    bool FindNext(bool forward);
    // Replaces the report with its layout on another page setup: the report
    // shown, whether laid out from the table or opened from a file.
    void ApplyPageSetup(const PageSetup& page);

    // The tool bar's commands.
    void Print();
    // The printer set to the report's paper: the named paper of that size
    // (A4, A3, ...) where there is one, in the report's orientation, so that
    // a print dialog keeps it; then every page printed on it.
    static void SetUpPrinter(QPrinter& printer, const PageSetup& page);
    bool PrintOn(QPrinter& printer);
    void SaveReport();
    void OpenReport();
    // Asks for the file and exports into it, the progress shown for a long
    // report; a failure is told. The dialog starts in the folder given here,
    // then in the folder of the last export made.
    void Export(const ExportFormat& format);
    // A command of the caller's own at the foot of the export menu (the
    // data of the report's records, say).
    void AddExportCommand(const QString& name, const QString& caption, std::function<void()> run);
    void SetExportFolder(const QString& folder) { exportFolder_ = folder; }
    // The folder of the last export made here; empty while there is none.
    const QString& ExportedFolder() const { return exportedFolder_; }
    void PageSetupDialog();

    QToolBar* ToolBar = nullptr;        // file, export, zoom, page setup
    QToolBar* NavigationBar = nullptr;  // pages and the search
    QLineEdit* FindText = nullptr;
    QLabel* FindResult = nullptr;       // "Не найдено" after a search that found nothing
    QCheckBox* MatchCase = nullptr;
    QSpinBox* PageNumber = nullptr;

    static constexpr int FindTextWidth = 220;

private:
    void Refresh();
    void Fail(const QString& text);

    PreparedReport report_;
    Relayout relayout_;
    FileDialogs& dialogs_;
    MessageBoxes& boxes_;
    QScrollArea* scroll_ = nullptr;
    ReportPageView* view_ = nullptr;
    QLabel* pageCount_ = nullptr;
    int page_ = 0;
    double zoom_ = 1.0;
    std::optional<FoundText> found_;
    QMenu* exportMenu_ = nullptr;
    QString exportFolder_;
    QString exportedFolder_;
};
