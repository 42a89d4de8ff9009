/*
 * Shows the journal in a dialog with two tabs: the stored read-outs, and all measurements narrowed
 * by a filter bar. The constructor opens its own HistoryDatabase unless the settings disable it or
 * opening fails, and every command returns early without an open journal. Refresh refills the
 * read-out table, rebuilds the meter list and reruns the filter. The filter controls feed
 * CurrentFilter, whose result drives both the found count and the model's query. Records leave the
 * window only through the openInTable hook, and messages only through the boxes hook.
 */
#include "history/widgets/JournalWindow.h"

#include "archive/Archive.h"
#include "archive/MeasurementTexts.h"
#include "history/ArchiveImport.h"
#include "history/widgets/JournalMeasurementModel.h"
#include "platform/MessageBox.h"
#include "platform/RegularFile.h"
#include "platform/widgets/TableCells.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace MessageBox;

namespace {

const QString Title = QStringLiteral("Журнал считываний");

// Gives an empty cell for an invalid time.
QString ShownTime(const QDateTime& time) {
    return time.isValid() ? time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : QString();
}

// Used when Hooks gives no chooser; an empty list means the user cancelled.
QStringList ChooseArchives(QWidget* parent) {
    return QFileDialog::getOpenFileNames(parent, QStringLiteral("Добавить файлы в журнал"), QString(),
                                         QStringLiteral("Архивы плотномера (*.Vel *.vel);;Все файлы (*)"));
}

}  // namespace

JournalWindow::JournalWindow(const HistorySettings& settings, Hooks hooks, QWidget* parent)
    : QDialog(parent), settings_(settings), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("JournalWindow"));
    setWindowTitle(Title);
    // Filling the default here lets AddFiles call chooseArchives without checking it.
    if (!hooks_.chooseArchives)
        hooks_.chooseArchives = ChooseArchives;
    // Controls are built before any journal check, so the public control pointers are set even
    // when the journal is off or fails to open.
    CreateControls();
    // With the journal disabled no database is created: journal_ stays null, the tabs are
    // disabled, and each command's null check turns it into a no-op.
    if (!settings_.enabled) {
        StateLabel->setText(QStringLiteral("Журнал считываний отключён: в файле настроек Vel.ini, в разделе "
                                           "[History], стоит Enabled=N. Считывания не сохраняются."));
        Tabs->setEnabled(false);
        return;
    }
    journal_ = std::make_unique<HistoryDatabase>(settings_.database);
    if (!journal_->IsOpen()) {
        StateLabel->setText(QStringLiteral("Журнал не открывается: ") + journal_->Error());
        Tabs->setEnabled(false);
        return;
    }
    // A damaged journal file may have been moved aside on opening; the label then names the moved
    // file instead of the database.
    if (!journal_->MovedAside().isEmpty())
        StateLabel->setText(QStringLiteral("Файл журнала был повреждён; он сохранён как %1, начат новый журнал.")
                                .arg(journal_->MovedAside()));
    else
        StateLabel->setText(journal_->IsServer() ? QStringLiteral("Журнал на сервере: ") + settings_.database
                                                 : QStringLiteral("Журнал: ") + settings_.database);
    // The first fill runs only once the journal is known to be open.
    Refresh();
}

// Members are destroyed before QObject deletes the dialog's children, so without this the child
// model_ would still hold a query after journal_ and its connection were gone.
JournalWindow::~JournalWindow() {
    // The model's query belongs to the journal's connection: it goes first.
    if (model_)
        model_->clear();
}

void JournalWindow::CreateControls() {
    auto* layout = new QVBoxLayout(this);
    StateLabel = new QLabel(this);
    StateLabel->setObjectName(QStringLiteral("StateLabel"));
    StateLabel->setWordWrap(true);
    StateLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(StateLabel);
    Tabs = new QTabWidget(this);
    layout->addWidget(Tabs, 1);

    // The read-outs.
    auto* readouts = new QWidget(Tabs);
    auto* readoutLayout = new QVBoxLayout(readouts);
    // Six columns, filled as columns 0 to 5 by FillReadouts.
    ReadoutTable = new QTableWidget(0, 6, readouts);
    ReadoutTable->setObjectName(QStringLiteral("ReadoutTable"));
    ReadoutTable->setHorizontalHeaderLabels({QStringLiteral("Дата"), QStringLiteral("Прибор"), QStringLiteral("Связь"),
                                             QStringLiteral("Записей"), QStringLiteral("Новых"),
                                             QStringLiteral("Полное")});
    ReadoutTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Single selection because the read-out commands act on currentRow only.
    ReadoutTable->setSelectionMode(QAbstractItemView::SingleSelection);
    ReadoutTable->verticalHeader()->hide();
    ReadoutTable->horizontalHeader()->setStretchLastSection(true);
    connect(ReadoutTable, &QTableWidget::cellDoubleClicked, this, [this] { OpenSelectedReadout(); });
    readoutLayout->addWidget(ReadoutTable, 1);
    auto* readoutButtons = new QHBoxLayout;
    // Makes a button that calls a member command. Turning autoDefault off keeps Enter from
    // pressing whichever button has focus.
    const auto button = [this](QBoxLayout* row, const QString& text, void (JournalWindow::*command)()) {
        auto* b = new QPushButton(text, this);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, command] { (this->*command)(); });
        row->addWidget(b);
        return b;
    };
    button(readoutButtons, QStringLiteral("Открыть в таблице"), &JournalWindow::OpenSelectedReadout);
    button(readoutButtons, QStringLiteral("Удалить…"), &JournalWindow::DeleteSelectedReadout);
    readoutButtons->addStretch(1);
    button(readoutButtons, QStringLiteral("Добавить файлы в журнал…"), &JournalWindow::AddFiles);
    readoutLayout->addLayout(readoutButtons);
    Tabs->addTab(readouts, QStringLiteral("Считывания"));

    // All measurements, filtered.
    auto* measurements = new QWidget(Tabs);
    auto* measurementLayout = new QVBoxLayout(measurements);
    auto* filters = new QHBoxLayout;
    MeterBox = new QComboBox(measurements);
    MeterBox->setObjectName(QStringLiteral("MeterBox"));
    filters->addWidget(MeterBox, 1);
    FromBox = new QCheckBox(QStringLiteral("с"), measurements);
    // The dates start at today but take part in the filter only while their check box is ticked.
    FromDate = new QDateEdit(QDate::currentDate(), measurements);
    ToBox = new QCheckBox(QStringLiteral("по"), measurements);
    ToDate = new QDateEdit(QDate::currentDate(), measurements);
    for (QDateEdit* date : {FromDate, ToDate}) {
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    filters->addWidget(FromBox);
    filters->addWidget(FromDate);
    filters->addWidget(ToBox);
    filters->addWidget(ToDate);
    MaterialBox = new QComboBox(measurements);
    MaterialBox->setObjectName(QStringLiteral("MaterialBox"));
    MaterialBox->addItem(QStringLiteral("Все материалы"));
    // Each item's data is the material index; the leading "all materials" item carries none, which
    // CurrentFilter reads as no material filter.
    for (int m = 0; m < static_cast<int>(MaterialNames.size()); ++m) {
        const QString name = MaterialText(static_cast<std::int8_t>(m));
        MaterialBox->addItem(name.isEmpty() ? QStringLiteral("(без названия)") : name, m);
    }
    filters->addWidget(MaterialBox, 1);
    DeletedBox = new QCheckBox(QStringLiteral("удалённые"), measurements);
    // Deleted measurements are shown by default, so withDeleted starts true.
    DeletedBox->setChecked(true);
    filters->addWidget(DeletedBox);
    measurementLayout->addLayout(filters);
    MeasurementTable = new QTableView(measurements);
    MeasurementTable->setObjectName(QStringLiteral("MeasurementTable"));
    MeasurementTable->verticalHeader()->hide();
    MeasurementTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    MeasurementTable->horizontalHeader()->setStretchLastSection(true);
    measurementLayout->addWidget(MeasurementTable, 1);
    auto* measurementButtons = new QHBoxLayout;
    FoundLabel = new QLabel(measurements);
    FoundLabel->setObjectName(QStringLiteral("FoundLabel"));
    measurementButtons->addWidget(FoundLabel, 1);
    button(measurementButtons, QStringLiteral("Открыть в таблице"), &JournalWindow::OpenFilteredMeasurements);
    measurementLayout->addLayout(measurementButtons);
    Tabs->addTab(measurements, QStringLiteral("Измерения"));

    // filling_ suppresses the queries that clearing and refilling the combo boxes would otherwise
    // run for each change.
    const auto changed = [this] {
        if (!filling_)
            ApplyFilter();
    };
    connect(MeterBox, &QComboBox::currentIndexChanged, this, changed);
    connect(MaterialBox, &QComboBox::currentIndexChanged, this, changed);
    connect(FromBox, &QCheckBox::toggled, this, changed);
    connect(ToBox, &QCheckBox::toggled, this, changed);
    connect(DeletedBox, &QCheckBox::toggled, this, changed);
    // A date change reruns the query only while its box is ticked, since an unticked date is not
    // part of the filter.
    connect(FromDate, &QDateEdit::dateChanged, this, [this, changed] {
        if (FromBox->isChecked())
            changed();
    });
    connect(ToDate, &QDateEdit::dateChanged, this, [this, changed] {
        if (ToBox->isChecked())
            changed();
    });
    resize(720, 480);
}

// The meters are refilled before ApplyFilter because CurrentFilter reads the meter box.
void JournalWindow::Refresh() {
    if (!journal_ || !journal_->IsOpen())
        return;
    FillReadouts();
    FillMeters();
    ApplyFilter();
}

void JournalWindow::FillReadouts() {
    // The selected read-out is kept across the refill by its id. With none selected (0), the first
    // row is selected instead.
    const std::int64_t selected = SelectedReadout();
    const std::vector<HistoryDatabase::Readout> readouts = journal_->Readouts();
    ReadoutTable->setRowCount(static_cast<int>(readouts.size()));
    int row = 0;
    for (const HistoryDatabase::Readout& r : readouts) {
        // Shows the finish time, falling back to the start time when the read-out has none.
        auto* date = ReadOnlyCell(ShownTime(r.finished.isValid() ? r.finished : r.started));
        // The read-out id rides in column 0's UserRole, where SelectedReadout reads it back.
        date->setData(Qt::UserRole, static_cast<qlonglong>(r.id));
        ReadoutTable->setItem(row, 0, date);
        ReadoutTable->setItem(row, 1, ReadOnlyCell(r.meter));
        ReadoutTable->setItem(row, 2, ReadOnlyCell(r.link));
        // An interrupted read-out shows stored of announced, e.g. 37 stored of 120 announced gives
        // "37 из 120".
        ReadoutTable->setItem(row, 3, ReadOnlyCell(r.complete ? QString::number(r.stored)
                                                      : QStringLiteral("%1 из %2").arg(r.stored).arg(r.announced),
                                           true));
        ReadoutTable->setItem(row, 4, ReadOnlyCell(QString::number(r.fresh), true));
        ReadoutTable->setItem(row, 5, ReadOnlyCell(r.complete ? QStringLiteral("да") : QStringLiteral("прервано")));
        if (r.id == selected || (selected == 0 && row == 0))
            ReadoutTable->selectRow(row);
        ++row;
    }
    ReadoutTable->resizeColumnsToContents();
}

void JournalWindow::FillMeters() {
    // The chosen meter is remembered by its id. The "all meters" item has no data, so an invalid
    // value leads back to index 0.
    const QVariant chosen = MeterBox->currentData();
    filling_ = true;
    MeterBox->clear();
    MeterBox->addItem(QStringLiteral("Все приборы"));
    for (const HistoryDatabase::Meter& m : journal_->Meters())
        MeterBox->addItem(QStringLiteral("%1 (%2)").arg(m.identification, m.linkKind), static_cast<qlonglong>(m.id));
    // A meter no longer listed (findData gives -1) falls back to "all meters".
    const int index = chosen.isValid() ? MeterBox->findData(chosen) : 0;
    MeterBox->setCurrentIndex(index < 0 ? 0 : index);
    filling_ = false;
}

// Each unset optional means no restriction; the leading "all" items carry no data, so they leave
// meter and material unset.
HistoryDatabase::Filter JournalWindow::CurrentFilter() const {
    HistoryDatabase::Filter filter;
    if (MeterBox->currentData().isValid())
        filter.meter = MeterBox->currentData().toLongLong();
    if (FromBox->isChecked())
        filter.from = FromDate->date();
    if (ToBox->isChecked())
        filter.to = ToDate->date();
    if (MaterialBox->currentData().isValid())
        filter.material = MaterialBox->currentData().toInt();
    filter.withDeleted = DeletedBox->isChecked();
    return filter;
}

// filling_ keeps each control change from querying, and a single ApplyFilter runs at the end. A
// meter or material not in the lists falls back to "all".
void JournalWindow::SetFilter(const HistoryDatabase::Filter& filter) {
    filling_ = true;
    const int meter = filter.meter ? MeterBox->findData(static_cast<qlonglong>(*filter.meter)) : 0;
    MeterBox->setCurrentIndex(meter < 0 ? 0 : meter);
    // An invalid date unticks its box and leaves the date edit as it was.
    FromBox->setChecked(filter.from.isValid());
    if (filter.from.isValid())
        FromDate->setDate(filter.from);
    ToBox->setChecked(filter.to.isValid());
    if (filter.to.isValid())
        ToDate->setDate(filter.to);
    const int material = filter.material ? MaterialBox->findData(*filter.material) : 0;
    MaterialBox->setCurrentIndex(material < 0 ? 0 : material);
    DeletedBox->setChecked(filter.withDeleted);
    filling_ = false;
    ApplyFilter();
}

// The count is taken separately from the view query, so FoundCount and the label give the full
// match count whatever the model shows.
void JournalWindow::ApplyFilter() {
    if (!journal_ || !journal_->IsOpen())
        return;
    const HistoryDatabase::Filter filter = CurrentFilter();
    found_ = journal_->CountMeasurements(filter);
    FoundLabel->setText(QStringLiteral("Найдено измерений: %1").arg(found_));
    // The model is created on the first open-journal call and attached to the view once; later
    // calls only replace its query.
    if (!model_) {
        model_ = new JournalMeasurementModel(this);
        model_->setQuery(journal_->ViewMeasurements(filter));
        MeasurementTable->setModel(model_);
    } else {
        model_->setQuery(journal_->ViewMeasurements(filter));
    }
}

// Returns 0 when no row is current; the commands treat 0 as nothing selected.
std::int64_t JournalWindow::SelectedReadout() const {
    const int row = ReadoutTable->currentRow();
    const QTableWidgetItem* item = row >= 0 ? ReadoutTable->item(row, 0) : nullptr;
    return item ? item->data(Qt::UserRole).toLongLong() : 0;
}

// Without a boxes hook every question is answered IDOK, so DeleteSelectedReadout, which needs
// IDYES, then deletes nothing.
int JournalWindow::Ask(const QString& text, unsigned type) {
    return hooks_.boxes ? hooks_.boxes->Show(text, Title, type) : IDOK;
}

void JournalWindow::OpenSelectedReadout() {
    const std::int64_t id = SelectedReadout();
    if (id == 0 || !journal_)
        return;
    const QByteArray records = journal_->Restore(id);
    if (hooks_.openInTable)
        hooks_.openInTable(records);
}

void JournalWindow::DeleteSelectedReadout() {
    const std::int64_t id = SelectedReadout();
    if (id == 0 || !journal_)
        return;
    // The question names the read-out by its shown date, meter and link cells.
    const int row = ReadoutTable->currentRow();
    const QString what = QStringLiteral("%1, %2, %3").arg(ReadoutTable->item(row, 0)->text(),
                                                          ReadoutTable->item(row, 1)->text(),
                                                          ReadoutTable->item(row, 2)->text());
    // MB_DEFBUTTON2 makes "No" the default answer to the deletion question.
    if (Ask(QStringLiteral("Удалить из журнала считывание %1?\nИзмерения, которых нет в других считываниях, "
                           "будут удалены вместе с ним.")
                .arg(what),
            MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    if (!journal_->Delete(id))
        Ask(QStringLiteral("Считывание не удалено: ") + journal_->Error(), MB_OK | MB_ICONWARNING);
    // Runs after a failed delete too, so the tables show what the journal holds.
    Refresh();
}

void JournalWindow::OpenFilteredMeasurements() {
    if (!journal_ || !journal_->IsOpen())
        return;
    const HistoryDatabase::Filter filter = CurrentFilter();
    const int found = journal_->CountMeasurements(filter);
    // Nothing is opened and nothing is said when the filter finds no measurements.
    if (found == 0)
        return;
    // Past ArchiveCapacity the user is told, and only the newest ArchiveCapacity records are
    // fetched.
    if (found > ArchiveCapacity)
        Ask(QStringLiteral("Найдено измерений: %1. В таблицу взяты последние %2 из них.")
                .arg(found)
                .arg(ArchiveCapacity),
            MB_OK | MB_ICONINFORMATION);
    const QByteArray records = journal_->NewestMeasurements(filter, ArchiveCapacity);
    if (hooks_.openInTable)
        hooks_.openInTable(records);
}

void JournalWindow::AddFiles() {
    if (!journal_ || !journal_->IsOpen())
        return;
    const QStringList files = hooks_.chooseArchives(this);
    if (!files.isEmpty())
        ImportFiles(files);
}

int JournalWindow::ImportFiles(const QStringList& files) {
    if (!journal_ || !journal_->IsOpen())
        return 0;
    // The dialog's range is the file count; it advances before each file and is set to the end
    // afterwards.
    QProgressDialog progress(QStringLiteral("Добавление файлов в журнал…"), QStringLiteral("Отмена"), 0,
                             static_cast<int>(files.size()), this);
    progress.setWindowModality(Qt::WindowModal);
    // The progress dialog appears only if the import takes longer than 500 ms.
    progress.setMinimumDuration(500);
    int added = 0;
    int fresh = 0;
    QStringList failures;
    // Cancelling stops before the next file; files already stored stay in the journal.
    for (int i = 0; i < files.size() && !progress.wasCanceled(); ++i) {
        progress.setValue(i);
        const QString& name = files[i];
        QFile file;
        // A file that cannot be opened is listed as a failure and the loop goes on to the next.
        if (!OpenRegularFileToRead(file, name)) {
            failures << QStringLiteral("%1: файл не открывается").arg(QFileInfo(name).fileName());
            continue;
        }
        // At most ArchiveCapacity records' worth of bytes is read; anything beyond is ignored.
        const QByteArray bytes = file.read(static_cast<qint64>(ArchiveCapacity) * sizeof(TMeasurement));
        const ReadoutResult readout = ArchiveFileReadout(name, bytes, QFileInfo(name).lastModified());
        // Count gives whole records only, so a file shorter than one record counts as having no
        // records.
        if (readout.Count() == 0) {
            failures << QStringLiteral("%1: в файле нет записей").arg(QFileInfo(name).fileName());
            continue;
        }
        const HistoryDatabase::Stored stored = journal_->Store(readout);
        // A zero read-out id means nothing was stored; the journal's error text goes into the
        // failure list.
        if (stored.readout == 0) {
            failures << QStringLiteral("%1: %2").arg(QFileInfo(name).fileName(), stored.error);
            continue;
        }
        ++added;
        fresh += stored.fresh;
    }
    progress.setValue(static_cast<int>(files.size()));
    // One refresh after the whole batch, not one per file.
    Refresh();
    QString text = QStringLiteral("Добавлено файлов: %1, новых измерений: %2.").arg(added).arg(fresh);
    if (!failures.isEmpty())
        text += QStringLiteral("\nНе добавлены:\n") + failures.join(QLatin1Char('\n'));
    // The message uses a warning icon when any file failed, an information icon otherwise.
    Ask(text, MB_OK | (failures.isEmpty() ? MB_ICONINFORMATION : MB_ICONWARNING));
    return added;
}
