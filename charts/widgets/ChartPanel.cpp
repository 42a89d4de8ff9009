/*
 * A panel that holds an axis switch, four buttons and two tabs: the density chart view and the
 * histogram view. Show copies the records and materials, keeps the archive by address, sets the
 * tooltip callback and calls Draw. Draw rebuilds both charts from that stored state, and changing
 * the axis calls Draw again. Save, Copy and Print work only on the chart of the tab in front.
 * Because the archive is kept by address, it must stay alive while the panel can redraw or show
 * tooltips.
 */
#include "charts/widgets/ChartPanel.h"

#include "charts/widgets/ChartPicture.h"
#include "charts/widgets/DensityChartView.h"
#include "charts/widgets/HistogramQChart.h"
#include "platform/MessageBox.h"
#include "platform/WholeFileWrite.h"
#include "platform/widgets/Clipboard.h"
#include "platform/widgets/FileDialogs.h"

#include <QBuffer>
#include <QChart>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The histogram bin width is chosen so that the whole density range splits into at most this many
// bins.
constexpr int MaxBins = 30;

// Replaces a view's chart and lets the old one go (the view does not).
void ReplaceChart(QChartView& view, QChart* chart) {
    QChart* old = view.chart();
    view.setChart(chart);
    // The old chart is deleted only after the view holds the new one, so the view never points at
    // freed memory; deleting a null chart does nothing.
    delete old;
}

}  // namespace

ChartPanel::ChartPanel(FileDialogs& dialogs, Clipboard& clipboard, MessageBoxes& messages, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), clipboard_(clipboard), messages_(messages) {
    setObjectName(QStringLiteral("ChartPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("По оси X:"), this));
    AxisBox = new QComboBox(this);
    AxisBox->setObjectName(QStringLiteral("AxisBox"));
    AxisBox->addItems({QStringLiteral("время измерения"), QStringLiteral("порядок записей")});
    // Switching the axis redraws both charts; before the first Show, Draw returns at once.
    connect(AxisBox, &QComboBox::currentIndexChanged, this, [this] { Draw(); });
    bar->addWidget(AxisBox);
    bar->addStretch(1);
    // Each button is parented to the panel and added to the bar in call order, so they line up
    // right of the stretch as Reset, Save, Copy, Print.
    const auto button = [&](const QString& name, const QString& text, const QString& tip) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setToolTip(tip);
        bar->addWidget(b);
        return b;
    };
    ResetButton = button(QStringLiteral("ResetButton"), QStringLiteral("Весь график"),
                         QStringLiteral("Вернуть исходный масштаб (Home)"));
    SaveButton = button(QStringLiteral("SaveButton"), QStringLiteral("Сохранить…"),
                        QStringLiteral("Сохранить график в файл PNG или SVG"));
    CopyButton = button(QStringLiteral("CopyButton"), QStringLiteral("Копировать"),
                        QStringLiteral("Копировать график в буфер обмена"));
    PrintButton = button(QStringLiteral("PrintButton"), QStringLiteral("Печать…"), QStringLiteral("Печатать график"));
    connect(SaveButton, &QPushButton::clicked, this, &ChartPanel::Save);
    connect(CopyButton, &QPushButton::clicked, this, &ChartPanel::Copy);
    connect(PrintButton, &QPushButton::clicked, this, &ChartPanel::Print);
    layout->addLayout(bar);

    Tabs = new QTabWidget(this);
    DensityView = new DensityChartView(Tabs);
    HistogramView = new QChartView(Tabs);
    HistogramView->setObjectName(QStringLiteral("HistogramView"));
    HistogramView->setRenderHint(QPainter::Antialiasing);
    Tabs->addTab(DensityView, QStringLiteral("Плотность"));
    Tabs->addTab(HistogramView, QStringLiteral("Гистограмма"));
    layout->addWidget(Tabs, 1);
    // Reset acts only on the density view, which is why it is enabled only while that tab (index
    // 0) is in front.
    connect(ResetButton, &QPushButton::clicked, DensityView, &DensityChartView::ResetView);
    connect(Tabs, &QTabWidget::currentChanged, this,
            [this](int tab) { ResetButton->setEnabled(tab == 0); });
    setMinimumSize(420, 300);
}

ChartAxis ChartPanel::Axis() const {
    // Item 0 is the measuring time, as added above; any other index means record order.
    return AxisBox->currentIndex() == 0 ? ChartAxis::Time : ChartAxis::Order;
}

QChart* ChartPanel::ShownChart() const {
    // Tab 0 is the density view and tab 1 the histogram view, following the order of addTab.
    return Tabs->currentIndex() == 0 ? DensityView->chart() : HistogramView->chart();
}

void ChartPanel::Show(const TArchive& archive, const std::vector<int>& records, const MaterialTable& materials) {
    archive_ = &archive;
    records_ = records;
    materials_ = materials;
    // The callback reads the panel's own copy of the materials, so later changes to the caller's
    // table do not reach the tooltips until Show is called again.
    DensityView->pointText = [this](int record) { return ChartPointText(*archive_, record, materials_); };
    Draw();
}

void ChartPanel::Draw() {
    if (!archive_)
        return;
    DensityView->SetChart(MakeDensityChart(*archive_, records_, materials_, Axis()), Axis());
    std::vector<DensityHistogram> histograms;
    // With no record counting, the histogram list stays empty and an empty histogram chart
    // replaces the old one; otherwise the bin width follows the range (a span of 150 kg/m³ split
    // into at most 30 bins needs a width of at least 5).
    if (const auto range = DensityRange(*archive_, records_))
        histograms = MakeDensityHistograms(*archive_, records_, materials_,
                                           RoundBinWidth(range->first, range->second, MaxBins));
    // The view takes the new chart; ReplaceChart frees the one it showed before.
    ReplaceChart(*HistogramView, MakeHistogramQChart(histograms).release());
}

QString ChartPanel::SaveTo(const QString& path) {
    QChart* chart = ShownChart();
    QByteArray bytes;
    // The extension is compared case-insensitively, so "a.SVG" is written as SVG, while any other
    // extension, "a.jpg" included, gets PNG bytes. The SVG is titled with the tab's text.
    if (QFileInfo(path).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0) {
        bytes = ChartSvg(*chart, Tabs->tabText(Tabs->currentIndex()));
    } else {
        // The buffer writes straight into bytes and must be open for writing before the image is
        // saved into it.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ChartImage(*chart).save(&buffer, "PNG");
    }
    // The whole byte array is written at once; any result other than Written becomes a message
    // naming the path.
    if (WriteWholeFile(path, bytes) != FileWriteResult::Written)
        return QStringLiteral("Не удаётся записать файл %1.").arg(path);
    // An empty string is how callers tell that the save succeeded.
    return {};
}

void ChartPanel::Save() {
    TFileDialog dialog{QStringLiteral("Сохранить график"),
                       QStringLiteral("Рисунок PNG (*.png)|*.png|Рисунок SVG (*.svg)|*.svg"), {}, {}, true};
    if (!dialogs_.ExecuteSave(dialog))
        return;
    QString path = dialog.FileName;
    // A name without an extension gets ".png", so SaveTo writes PNG for it.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".png");
    if (const QString failure = SaveTo(path); !failure.isEmpty())
        messages_.Show(failure, QStringLiteral("График"), MessageBox::MB_OK | MessageBox::MB_ICONERROR);
}

void ChartPanel::Copy() {
    // A failed clipboard write, reported as false, is shown as an error box.
    if (!clipboard_.SetImage(ChartImage(*ShownChart())))
        messages_.Show(QStringLiteral("Буфер обмена занят другой программой."), QStringLiteral("График"),
                       MessageBox::MB_OK | MessageBox::MB_ICONERROR);
}

bool ChartPanel::PrintOn(QPrinter& printer) {
    QPainter painter(&printer);
    // A painter that fails to become active on the printer means nothing can be printed, and the
    // caller shows that as an error.
    if (!painter.isActive())
        return false;
    // The chart is scaled into the printer's whole viewport, keeping its aspect ratio.
    PaintChart(*ShownChart(), painter, QRectF(painter.viewport()));
    return true;
}

void ChartPanel::Print() {
    // The landscape page suits a chart wider than it is tall; if the dialog is cancelled, nothing
    // is printed.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!PrintOn(printer))
        messages_.Show(QStringLiteral("Печать невозможна: принтер не готов."), QStringLiteral("График"),
                       MessageBox::MB_OK | MessageBox::MB_ICONERROR);
}
