/*
 * Shows a prepared report in a modal, maximised dialog, one page at a time, inside a scroll area
 * that holds a ReportPageView. The constructor builds two tool bars: one for commands and one for
 * pages and the search. Every change of page, zoom, found text or report ends in Refresh, which
 * clamps the page index, updates the page spin box and count label without echoing their signals,
 * and hands report, page, zoom and found place to the view. Opening a file or applying a new page
 * setup replaces report_ and drops the found place. Every failure is shown through Fail as an
 * error box.
 */
#include "report/ReportPreview.h"

#include "report/PageSetupDialog.h"

#include "platform/MessageBox.h"
#include "platform/widgets/FileDialogs.h"
#include "platform/RegularFile.h"
#include "report/PreparedReportFile.h"
#include "report/ReportPainter.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

// One page of the report at the preview's zoom, the found text marked.
class ReportPageView final : public QWidget {
public:
    explicit ReportPageView(QWidget* parent) : QWidget(parent) {}

    // Keeps a pointer to the report, not a copy, so the report must stay where it is while the
    // view paints. The widget's fixed size is the paper at the zoom, truncated: A4's 210 mm is
    // about 793.7 units, and at zoom 1.25 that makes 992 pixels.
    void Show(const PreparedReport* report, int page, double zoom, std::optional<FoundText> found) {
        report_ = report;
        page_ = page;
        zoom_ = zoom;
        found_ = found;
        setFixedSize(static_cast<int>(report->page.Width() * zoom), static_cast<int>(report->page.Height() * zoom));
        update();
    }

protected:
    // White is filled first, so an empty report or an index out of range still shows blank paper.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        if (!report_ || page_ < 0 || page_ >= static_cast<int>(report_->pages.size()))
            return;
        const PreparedPage& page = report_->pages[static_cast<std::size_t>(page_)];
        // The yellow mark is filled before the page is painted, so the found text is drawn over it
        // and stays readable.
        if (found_ && found_->page == page_) {
            const QRectF r = page.texts[static_cast<std::size_t>(found_->text)].rect;
            painter.fillRect(QRectF(r.x() * zoom_, r.y() * zoom_, r.width() * zoom_, r.height() * zoom_),
                             QColor(255, 236, 139));
        }
        PaintReportPage(painter, page, zoom_);
    }

private:
    const PreparedReport* report_ = nullptr;
    int page_ = 0;
    double zoom_ = 1;
    std::optional<FoundText> found_;
};

namespace {

// Zooming in and out multiplies or divides by this step, so five steps in from 100 % give about
// 305 %. SetZoom keeps every zoom between the two bounds below.
constexpr double ZoomStep = 1.25;
constexpr double LeastZoom = 0.1;
constexpr double MostZoom = 8.0;

const QString ReportFilter = QStringLiteral("Подготовленный отчёт (*.velrep)|*.velrep");
// Reports shorter than this are exported before a progress window would
// have been seen.
constexpr int ProgressFromPages = 10;

}  // namespace

TReportPreview::TReportPreview(PreparedReport report, Relayout relayout, FileDialogs& dialogs,
                               MessageBoxes& boxes, QWidget* parent)
    : QDialog(parent), report_(std::move(report)), relayout_(std::move(relayout)), dialogs_(dialogs), boxes_(boxes) {
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(QStringLiteral("Предварительный просмотр"));
    setModal(true);
    setWindowState(Qt::WindowMaximized);

    ToolBar = new QToolBar(this);
    // The slot is a template parameter, so each command's own lambda is passed straight to
    // addAction.
    const auto add = [this](const char* name, const char* text, auto slot) {
        QAction* action = ToolBar->addAction(QString::fromUtf8(text), this, slot);
        action->setObjectName(QLatin1String(name));
        return action;
    };
    add("Print", "Печать...", [this] { Print(); });
    add("Open", "Открыть...", [this] { OpenReport(); });
    add("Save", "Сохранить...", [this] { SaveReport(); });
    auto* exports = new QToolButton(ToolBar);
    exports->setObjectName(QStringLiteral("Export"));
    exports->setText(QStringLiteral("Экспорт"));
    exports->setPopupMode(QToolButton::InstantPopup);
    // The menu belongs to the Export button. AddExportCommand appends the caller's commands to it
    // later.
    exportMenu_ = new QMenu(exports);
    QMenu* exportMenu = exportMenu_;
    for (const ExportFormat& format : ExportFormats()) {
        // One action per format, in the order ExportFormats returns them.
        QAction* action = exportMenu->addAction(format.title + QStringLiteral("..."), this, [this, &format] { Export(format); });
        action->setObjectName(format.action);
    }
    exports->setMenu(exportMenu);
    ToolBar->addWidget(exports);
    ToolBar->addSeparator();
    add("ZoomIn", "Крупнее", [this] { SetZoom(zoom_ * ZoomStep); });
    add("ZoomOut", "Мельче", [this] { SetZoom(zoom_ / ZoomStep); });
    add("Zoom100", "100 %", [this] { SetZoom(1.0); });
    add("PageWidth", "По ширине", [this] { ZoomToPageWidth(); });
    add("WholePage", "Страница целиком", [this] { ZoomToWholePage(); });
    ToolBar->addSeparator();
    add("PageSetup", "Параметры страницы...", [this] { PageSetupDialog(); });

    // Pages and the search on a row of their own, so that neither hides
    // behind the tool bar's overflow on a common screen.
    NavigationBar = new QToolBar(this);
    NavigationBar->setObjectName(QStringLiteral("NavigationBar"));
    const auto navigate = [this](const char* name, const char* text, auto slot) {
        QAction* action = NavigationBar->addAction(QString::fromUtf8(text), this, slot);
        action->setObjectName(QLatin1String(name));
        return action;
    };
    navigate("FirstPage", "Первая", [this] { ShowPage(0); });
    // Previous on the first page asks for page -1; Refresh clamps that back to 0, and Next past
    // the end is clamped the same way.
    navigate("PreviousPage", "Предыдущая", [this] { ShowPage(page_ - 1); });
    NavigationBar->addWidget(new QLabel(QStringLiteral(" Страница "), NavigationBar));
    PageNumber = new QSpinBox(NavigationBar);
    PageNumber->setObjectName(QStringLiteral("PageNumber"));
    NavigationBar->addWidget(PageNumber);
    pageCount_ = new QLabel(NavigationBar);
    pageCount_->setObjectName(QStringLiteral("PageCount"));
    NavigationBar->addWidget(pageCount_);
    // The spin box counts from 1 and page_ from 0. Refresh sets the value with signals blocked, so
    // this slot reacts only to the user, and only when the number differs from the page shown.
    connect(PageNumber, &QSpinBox::valueChanged, this, [this](int number) {
        if (number - 1 != page_)
            ShowPage(number - 1);
    });
    navigate("NextPage", "Следующая", [this] { ShowPage(page_ + 1); });
    // With no pages this asks for -1, which Refresh turns into 0.
    navigate("LastPage", "Последняя", [this] { ShowPage(static_cast<int>(report_.pages.size()) - 1); });
    NavigationBar->addSeparator();
    FindText = new QLineEdit(NavigationBar);
    FindText->setObjectName(QStringLiteral("FindText"));
    FindText->setPlaceholderText(QStringLiteral("Найти"));
    FindText->setMinimumWidth(FindTextWidth);
    NavigationBar->addWidget(FindText);
    MatchCase = new QCheckBox(QStringLiteral("С учётом регистра"), NavigationBar);
    NavigationBar->addWidget(MatchCase);
    navigate("FindPrevious", "Назад", [this] { FindNext(false); });
    navigate("FindNext", "Далее", [this] { FindNext(true); });
    FindResult = new QLabel(NavigationBar);
    FindResult->setObjectName(QStringLiteral("FindResult"));
    NavigationBar->addWidget(FindResult);
    connect(FindText, &QLineEdit::returnPressed, this, [this] { FindNext(true); });
    // Editing the search text only clears the "not found" note. found_ stays, so the next search
    // continues from the last hit.
    connect(FindText, &QLineEdit::textChanged, FindResult, &QLabel::clear);

    scroll_ = new QScrollArea(this);
    scroll_->setAlignment(Qt::AlignHCenter);
    scroll_->setBackgroundRole(QPalette::Dark);
    view_ = new ReportPageView(scroll_);
    scroll_->setWidget(view_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ToolBar);
    layout->addWidget(NavigationBar);
    layout->addWidget(scroll_);
    // Runs last, once the spin box, label and view it touches all exist.
    Refresh();
}

TReportPreview::~TReportPreview() = default;

void TReportPreview::Refresh() {
    const int pages = static_cast<int>(report_.pages.size());
    // With no pages the upper bound is max(0, -1) = 0. The spin range becomes 0..0, and the spin
    // box itself bounds the value 1 set below to 0.
    page_ = std::clamp(page_, 0, std::max(0, pages - 1));
    // Without the blocker, setRange and setValue would emit valueChanged and run ShowPage from
    // inside Refresh.
    const QSignalBlocker quiet(PageNumber);
    PageNumber->setRange(pages > 0 ? 1 : 0, pages);
    PageNumber->setValue(page_ + 1);
    pageCount_->setText(QStringLiteral(" из %1 ").arg(pages));
    view_->Show(&report_, page_, zoom_, found_);
}

void TReportPreview::ShowPage(int index) {
    page_ = index;
    Refresh();
}

void TReportPreview::SetZoom(double zoom) {
    zoom_ = std::clamp(zoom, LeastZoom, MostZoom);
    Refresh();
}

void TReportPreview::ZoomToPageWidth() {
    // Fits the page two pixels short of the viewport: a 1000-pixel viewport and A4's 793.7 units
    // give 998 / 793.7 ≈ 1.257.
    SetZoom((scroll_->viewport()->width() - 2) / report_.page.Width());
}

void TReportPreview::ZoomToWholePage() {
    const QSize room = scroll_->viewport()->size();
    // The smaller ratio wins, so the page fits both across and down.
    SetZoom(std::min((room.width() - 2) / report_.page.Width(), (room.height() - 2) / report_.page.Height()));
}

bool TReportPreview::FindNext(bool forward) {
    // The previous hit is passed as the starting point, so repeated searches walk on from it in
    // the chosen direction.
    const std::optional<FoundText> found =
        FindInReport(report_, FindText->text(), MatchCase->isChecked(), found_, forward);
    // A search that finds nothing says so beside the box.
    FindResult->setText(found ? QString() : QStringLiteral("Не найдено"));
    // On a miss found_ and the page shown stay as they were.
    if (!found)
        return false;
    found_ = found;
    ShowPage(found->page);
    return true;
}

void TReportPreview::ApplyPageSetup(const PageSetup& page) {
    // Without a relayout function a new page setup is ignored without a message.
    if (!relayout_)
        return;
    std::optional<PreparedReport> again = relayout_(report_, page);
    if (!again) {
        Fail(QStringLiteral("Этот отчёт нельзя разместить на другой странице."));
        return;
    }
    report_ = std::move(*again);
    // The old page index is kept where the new layout still has that many pages. The found place
    // is dropped because its text index belongs to the old layout.
    page_ = std::min(page_, std::max(0, static_cast<int>(report_.pages.size()) - 1));
    found_.reset();
    Refresh();
}

void TReportPreview::SetUpPrinter(QPrinter& printer, const PageSetup& page) {
    // A custom size without an orientation is what print dialogs replace
    // with their default paper: the paper goes by its portrait size and the
    // orientation apart.
    const QSizeF portrait(std::min(page.widthMm, page.heightMm), std::max(page.widthMm, page.heightMm));
    const QPageSize paper(portrait, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    // Full page and zero margins put the painter's origin at the paper's corner, which is where
    // PaintReportPage expects it.
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(paper, page.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

bool TReportPreview::PrintOn(QPrinter& printer) {
    QPainter painter(&printer);
    if (!painter.isActive())
        return false;
    // Device pixels per layout unit: a 1200 dpi printer gives 1200 / 96 = 12.5.
    const double unitsToDevice = printer.resolution() / 96.0;
    for (std::size_t i = 0; i < report_.pages.size(); ++i) {
        // A new sheet goes between pages, never before the first one.
        if (i > 0)
            printer.newPage();
        PaintReportPage(painter, report_.pages[i], unitsToDevice);
    }
    return true;
}

void TReportPreview::Print() {
    QPrinter printer(QPrinter::HighResolution);
    SetUpPrinter(printer, report_.page);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // PrintOn fails only when the painter cannot start on the printer.
    if (!PrintOn(printer))
        Fail(QStringLiteral("Печать невозможна: принтер не готов."));
}

void TReportPreview::AddExportCommand(const QString& name, const QString& caption, std::function<void()> run) {
    // Each command the caller adds gets its own separator above it.
    exportMenu_->addSeparator();
    QAction* action = exportMenu_->addAction(caption, this, std::move(run));
    action->setObjectName(name);
}

void TReportPreview::SaveReport() {
    TFileDialog dialog{QStringLiteral("Сохранить отчёт"), ReportFilter, {}, {}, true};
    if (!dialogs_.ExecuteSave(dialog))
        return;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file untouched.
    QSaveFile file(dialog.FileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(WritePreparedReport(report_)) < 0 || !file.commit())
        Fail(QStringLiteral("Не удаётся записать файл %1.").arg(dialog.FileName));
}

void TReportPreview::OpenReport() {
    TFileDialog dialog{QStringLiteral("Открыть отчёт"), ReportFilter, {}, {}, false};
    if (!dialogs_.ExecuteOpen(dialog))
        return;
    QFile file;
    if (!OpenRegularFileToRead(file, dialog.FileName)) {
        Fail(QStringLiteral("Не удаётся открыть файл %1.").arg(dialog.FileName));
        return;
    }
    PreparedReportReading reading = ReadPreparedReport(file.readAll());
    // A file that opens but does not read as a prepared report is rejected, and the report shown
    // is kept.
    if (!reading.report) {
        Fail(QStringLiteral("Файл %1 не является отчётом.").arg(dialog.FileName));
        return;
    }
    // The whole report is replaced, its page setup included, and the view goes back to the first
    // page.
    report_ = std::move(*reading.report);
    found_.reset();
    page_ = 0;
    Refresh();
}

void TReportPreview::Export(const ExportFormat& format) {
    // The save dialog starts in exportFolder_: the caller's folder until an export succeeds, then
    // that export's folder.
    TFileDialog dialog{format.title, format.filter, exportFolder_, {}, false};
    if (!dialogs_.ExecuteSave(dialog))
        return;
    // A name typed without the format's extension gets it, as every other
    // program's export does.
    dialog.FileName = WithFormatExtension(dialog.FileName, format);
    const int pages = static_cast<int>(report_.pages.size());
    std::unique_ptr<QProgressDialog> progress;
    // A progress window appears only for reports of ten pages or more. It shows at once, has no
    // cancel button, and blocks the preview while the export runs.
    if (pages >= ProgressFromPages) {
        progress = std::make_unique<QProgressDialog>(format.title, QString(), 0, pages, this);
        progress->setObjectName(QStringLiteral("ExportProgress"));
        progress->setWindowTitle(format.title);
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(0);
        progress->setCancelButton(nullptr);
        progress->setValue(0);
    }
    // The callback's second argument, the total, is ignored; the range was already set to the page
    // count.
    const ExportResult result = ExportReport(format, report_, dialog.FileName, [&](int done, int) {
        if (progress)
            progress->setValue(done);
    });
    // The progress window is closed before any error box appears.
    progress.reset();
    if (!result.Ok()) {
        Fail(ExportErrorText(result, dialog.FileName));
        return;
    }
    // Both folders change only after a successful export, so a failed one leaves the next dialog's
    // starting folder as it was.
    exportFolder_ = exportedFolder_ = QFileInfo(dialog.FileName).absolutePath();
}

void TReportPreview::PageSetupDialog() {
    // Nothing happens when the page setup dialog returns no setup.
    if (const std::optional<PageSetup> page = AskPageSetup(report_.page, this))
        ApplyPageSetup(*page);
}

void TReportPreview::Fail(const QString& text) {
    // The error box carries the preview's window title.
    boxes_.Show(text, windowTitle(), MessageBox::MB_OK | MessageBox::MB_ICONERROR);
}
