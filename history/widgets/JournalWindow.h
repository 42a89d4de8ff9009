#pragma once

#include "history/HistoryDatabase.h"
#include "history/HistorySettings.h"

#include <QDialog>

#include <functional>
#include <memory>

class MessageBoxes;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QSqlQueryModel;
class QTabWidget;
class QTableView;
class QTableWidget;

// "Журнал считываний": the read-outs the journal keeps, newest first, and
// all its measurements, filtered by meter, measuring days, material and the
// deleted mark. A read-out or the filtered measurements open in the main
// table; a read-out may be deleted; archive files may be added.
//
// The window reads the journal through a connection of its own on this
// thread; the read-outs themselves are stored by the main window's writer.
class JournalWindow final : public QDialog {
    Q_OBJECT

public:
    struct Hooks {
        MessageBoxes* boxes = nullptr;
        // Puts records (24 bytes each, archive order) into the main table.
        std::function<void(const QByteArray& records)> openInTable;
        // The archive files the user chooses to add; none when cancelled.
        std::function<QStringList(QWidget* parent)> chooseArchives;
    };

    JournalWindow(const HistorySettings& settings, Hooks hooks, QWidget* parent = nullptr);
    ~JournalWindow() override;

    // Reads the read-outs, the meters and the measurements again.
    void Refresh();

    // The commands of the window's buttons, for the selected read-out.
    void OpenSelectedReadout();
    void DeleteSelectedReadout();
    void OpenFilteredMeasurements();
    void AddFiles();
    // Adds each file as a read-out of a meter named after it; says what came
    // of it. Returns how many were added.
    int ImportFiles(const QStringList& files);

    HistoryDatabase::Filter CurrentFilter() const;
    void SetFilter(const HistoryDatabase::Filter& filter);
    // The measurements the filter finds.
    int FoundCount() const { return found_; }

    // Controls, for the tests.
    QLabel* StateLabel = nullptr;  // the journal off, or not opened, and why
    QTabWidget* Tabs = nullptr;
    QTableWidget* ReadoutTable = nullptr;
    QTableView* MeasurementTable = nullptr;
    QComboBox* MeterBox = nullptr;
    QCheckBox* FromBox = nullptr;
    QDateEdit* FromDate = nullptr;
    QCheckBox* ToBox = nullptr;
    QDateEdit* ToDate = nullptr;
    QComboBox* MaterialBox = nullptr;
    QCheckBox* DeletedBox = nullptr;
    QLabel* FoundLabel = nullptr;

private:
    void CreateControls();
    void FillReadouts();
    void FillMeters();
    void ApplyFilter();
    std::int64_t SelectedReadout() const;
    int Ask(const QString& text, unsigned type);

    HistorySettings settings_;
    Hooks hooks_;
    std::unique_ptr<HistoryDatabase> journal_;
    QSqlQueryModel* model_ = nullptr;
    int found_ = 0;
    bool filling_ = false;  // the filter's controls are being set, not changed by the user
};
