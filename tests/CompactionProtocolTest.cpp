// The compaction protocol: laid out from a fixture (title block, statistics
// with verdicts, every record with its Kу, signatures, "стр. X из N"), and
// written by the program itself from the command line in every format,
// which LibreOffice opens with all of it there.

#include "output/CompactionProtocol.h"

#include "archive/Archive.h"
#include "archive/ArchiveFile.h"
#include "charts/widgets/ChartColors.h"
#include "compaction/LotTexts.h"
#include "report/NumberText.h"
#include "report/ReportExport.h"
#include "support/OfficeReader.h"
#include "support/ReportFixtures.h"
#include "support/Records.h"
#include "support/VelProcess.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

namespace {

// The plausible archive's materials 1 to 4 (every record's material is its
// index modulo 17) at 2400 kg/m³, at least 0.98, material 4 also at most 1.02.
const char* const LabSettings =
    "[Materials]\nName1=А16Вн\nReference1=2400\nMinimumK1=0.98\nReference2=2400\nMinimumK2=0.98\n"
    "Reference3=2400\nMinimumK3=0.98\nReference4=2400\nMinimumK4=0.98\nMaximumK4=1.02\n"
    "[Protocol]\nObject=Дорога Р-255, ПК 12+00\nLayer=Верхний слой покрытия\nTestDate=12.12.2026\n"
    "Technician=Петрова А. В.\nChecker=Сидоров И. И.\n";

// The straight segments ("x y l") the PDF's compressed page contents draw.
int LineSegments(const QString& pdf) {
    QFile file(pdf);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = file.readAll();
    static const QRegularExpression segment(QStringLiteral(R"((^|\s)-?[\d.]+ -?[\d.]+ l(?=\s))"));
    int segments = 0;
    for (qsizetype at = bytes.indexOf("stream\n"); at >= 0; at = bytes.indexOf("stream\n", at + 1)) {
        const qsizetype start = at + 7;
        const qsizetype end = bytes.indexOf("endstream", start);
        if (end < 0)
            break;
        // qUncompress wants the zlib data behind a size, which it grows from.
        QByteArray packed("\x00\x10\x00\x00", 4);
        packed += bytes.mid(start, end - start);
        const QString content = QString::fromLatin1(qUncompress(packed));
        for (auto match = segment.globalMatch(content); match.hasNext(); match.next())
            ++segments;
    }
    return segments;
}

// The pixels of a colour's hue (light shades of it too, as smoothing leaves
// them beside a thin line) on the first page of a PDF printed at 100 dpi.
int FirstPagePixels(const QString& pdf, const QColor& color) {
    QTemporaryDir folder;
    QProcess render;
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                              QStringLiteral("1"), QStringLiteral("-r"), QStringLiteral("100"),
                                              QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf,
                                              folder.filePath(QStringLiteral("page"))});
    if (!render.waitForFinished(120000) || render.exitCode() != 0)
        return -1;
    const QImage page(folder.filePath(QStringLiteral("page.png")));
    int count = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor pixel = page.pixelColor(x, y);
            count += pixel.hsvSaturation() > 60 && std::abs(pixel.hsvHue() - color.hsvHue()) < 15;
        }
    return count;
}

class CompactionProtocolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        archive = std::make_unique<TArchive>();
        FillPlausibleArchive(*archive);
        QFile file(Path("full.Vel"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ArchiveFileImage(*archive).toByteArray());
        QFile settings(Path("lab.ini"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(LabSettings);
        settings.close();
        input.archive = archive.get();
        for (int i = ArchiveCapacity - 1; i >= 0; --i)
            input.records.push_back(i);
        input.materials = ReadMaterialTableFrom(Path("lab.ini"));
        input.details = ReadProtocolDetailsFrom(Path("lab.ini"));
        input.withPwl = true;
        input.printedAt = QDateTime(QDate(2026, 12, 13), QTime(10, 0));
    }
    QString Path(const char* name) const { return folder.filePath(QString::fromUtf8(name)); }

    QTemporaryDir folder;
    std::unique_ptr<TArchive> archive;
    ProtocolInput input;
};

TEST_F(CompactionProtocolTest, TitleStatisticsEveryRecordAndTheSignatures) {
    input.meter = QStringLiteral("VEL-1 N17");
    input.readAt = QDateTime(QDate(2026, 12, 12), QTime(16, 5));
    const PreparedReport report = PrepareCompactionProtocol(input);
    const std::vector<QStringList> pages = PageTexts(report);
    const int n = static_cast<int>(pages.size());
    ASSERT_GT(n, 40);
    const QStringList first = pages.front();
    for (const char* text : {"ПРОТОКОЛ КОНТРОЛЯ УПЛОТНЕНИЯ", "Объект: Дорога Р-255, ПК 12+00",
                             "Слой: Верхний слой покрытия", "Дата испытания: 12.12.2026", "Прибор: VEL-1 N17",
                             "Дата считывания: 12.12.2026 16:05", "Дата печати: 13.12.2026 10:00"})
        EXPECT_TRUE(first.contains(QString::fromUtf8(text))) << text;
    EXPECT_TRUE(first.contains(QStringLiteral("стр. 1 из %1").arg(n)));
    EXPECT_TRUE(pages.back().contains(QStringLiteral("стр. %1 из %1").arg(n)));
    EXPECT_TRUE(pages.back().contains(QStringLiteral("Испытание провёл ____________________ Петрова А. В.")));
    EXPECT_TRUE(pages.back().contains(QStringLiteral("Проверил ____________________ Сидоров И. И.")));

    // The statistics table: the lots' rows as the statistics give them.
    const QStringList texts = TextsInReadingOrder(report);
    std::vector<Sample> samples;
    for (int record : input.records)
        samples.push_back({archive->Records[record].Density, archive->Records[record].Material,
                           archive->Records[record].Temperature, archive->Records[record].Second == DeletedMark});
    const std::vector<LotStatistics> lots = ComputeLotStatistics(samples, input.materials, true);
    ASSERT_EQ(lots.size(), 18u) << "materials 0 to 16 and the whole lot";
    QStringList wanted;
    for (const LotStatistics& lot : lots)
        for (const QString& cell : LotRowTexts(lot, input.materials, true))
            if (!cell.isEmpty())
                wanted << cell;
    EXPECT_EQ(FirstMissing(wanted, texts), QString());
    EXPECT_TRUE(texts.contains(QStringLiteral("А16Вн")));
    EXPECT_TRUE(texts.contains(QStringLiteral("не соответствует")) || texts.contains(QStringLiteral("соответствует")));

    // Every record once, with its Kу where its material has a reference.
    int recordLines = 0;
    for (const QStringList& page : pages)
        for (qsizetype i = 0; i + 6 < page.size(); ++i)
            if (page[i + 1].contains(QStringLiteral("20")) && page[i].toInt() > 0 &&
                page[i].toInt() <= ArchiveCapacity && page[i + 3].contains(QLatin1Char(',')))
                ++recordLines;
    EXPECT_EQ(recordLines, ArchiveCapacity);
    const TMeasurement& newest = archive->Records[ArchiveCapacity - 1];
    const QString k = DecimalText(newest.Density / 2400.0, 3);
    if (newest.Material >= 1 && newest.Material <= 4) {
        EXPECT_TRUE(texts.contains(k)) << k.toStdString();
    }
}

Finished Vel(const QStringList& arguments, const QString& folder) {
    return RunVel(QStringLiteral(VEL_PROGRAM), arguments, folder);
}

// From the command line, in all seven formats; LibreOffice opens each, and
// the statistics table and every record line with its Kу are there.
TEST_F(CompactionProtocolTest, TheCommandLineWritesEveryFormatAndLibreOfficeReadsThemAll) {
    const auto exported = [&](const QString& extension) {
        return folder.filePath(QStringLiteral("protocol-%1.%1").arg(extension));
    };
    for (const ExportFormat& format : ExportFormats()) {
        const QString out = exported(format.extension);
        const Finished run = Vel({QStringLiteral("--export"), out, QStringLiteral("--report"),
                                  QStringLiteral("compaction"), Path("full.Vel"), QStringLiteral("--settings"),
                                  Path("lab.ini")},
                                 folder.path());
        ASSERT_EQ(run.exitCode, 0) << format.extension.toStdString() << ": " << run.err.toStdString();
        EXPECT_TRUE(QFile::exists(out));
    }
    const Finished missing = Vel({QStringLiteral("--export"), Path("x.pdf"), QStringLiteral("--report"),
                                  QStringLiteral("compaction"), Path("full.Vel"), QStringLiteral("--settings"),
                                  Path("none.ini")},
                                 folder.path());
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.startsWith(QStringLiteral("Не удаётся прочитать файл настроек"))) << missing.err.toStdString();
    EXPECT_FALSE(QFile::exists(Path("x.pdf")));

    // What a reader must find: every text of the protocol as laid out here
    // (the print date aside), numbers as spreadsheets show them.
    QStringList wanted;
    QStringList wantedInSheets;
    for (QString text : TextsInReadingOrder(PrepareCompactionProtocol(input))) {
        text = text.trimmed();
        if (text.isEmpty() || text.startsWith(QStringLiteral("Дата печати")))
            continue;
        wanted << text;
        if (const std::optional<NumberText> number = ParseNumberText(text))
            text = QString::number(number->value, 'f', number->decimals);
        wantedInSheets << text;
    }
    {
        SCOPED_TRACE("pdf");
        QProcess pdf;
        pdf.start(QStringLiteral("pdftotext"), {exported(QStringLiteral("pdf")), QStringLiteral("-")});
        ASSERT_TRUE(pdf.waitForFinished(120000));
        QStringList lines;
        for (const QString& line : QString::fromUtf8(pdf.readAllStandardOutput()).split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty())
                lines << line.trimmed();
        EXPECT_EQ(FirstMissing(QStringList(wanted.begin(), wanted.begin() + 7), lines), QString());
        EXPECT_TRUE(lines.contains(QStringLiteral("Проверил ____________________ Сидоров И. И.")));
        // The chart came as vectors, not as an image: the PDF holds none,
        // and its pages draw the chart's line through the 2677 densities,
        // segment after segment (the report draws no other line than its
        // frames, which are rectangles).
        EXPECT_GE(LineSegments(exported(QStringLiteral("pdf"))), 2677 - 17);
        EXPECT_GT(FirstPagePixels(exported(QStringLiteral("pdf")), MaterialColor(1)), 200);
        QProcess images;
        images.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), exported(QStringLiteral("pdf"))});
        ASSERT_TRUE(images.waitForFinished(120000));
        const QStringList listed = QString::fromUtf8(images.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
        EXPECT_EQ(listed.size(), 2) << "the header lines only: " << listed.join(QLatin1Char('\n')).toStdString();
    }
    if (OfficeReader::Program().isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    QString output;
    ASSERT_TRUE(OfficeReader::Convert(folder.path(), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"),
                                      {exported(QStringLiteral("xlsx")), exported(QStringLiteral("ods"))}, output))
        << output.toStdString();
    ASSERT_TRUE(OfficeReader::Convert(folder.path(), QStringLiteral("txt:Text (encoded):UTF8"),
                                      {exported(QStringLiteral("odt")), exported(QStringLiteral("rtf")),
                                       exported(QStringLiteral("html"))},
                                      output))
        << output.toStdString();
    const auto converted = [&](const char* extension, const char* to) {
        return OfficeReader::Text(
            folder.filePath(QStringLiteral("converted/protocol-%1.%2").arg(QLatin1String(extension), QLatin1String(to))));
    };
    for (const char* sheet : {"xlsx", "ods"}) {
        SCOPED_TRACE(sheet);
        QStringList fields;
        for (const QString& field : CsvFields(converted(sheet, "csv")))
            if (!field.trimmed().isEmpty())
                fields << field.trimmed();
        ASSERT_FALSE(fields.isEmpty());
        EXPECT_EQ(FirstMissing(wantedInSheets, fields), QString());
    }
    for (const char* document : {"odt", "rtf", "html"}) {
        SCOPED_TRACE(document);
        QStringList lines;
        for (const QString& line : converted(document, "txt").split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty())
                lines << line.trimmed();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(FirstMissing(wanted, lines), QString());
    }

    // And the chart: LibreOffice prints each file with it on the first page
    // (from the SVG of the OpenDocument files and HTML, the PNG of RTF and
    // XLSX), in the colour of material 1, which nothing else is drawn in.
    const QStringList printed{exported(QStringLiteral("odt")), exported(QStringLiteral("ods")),
                              exported(QStringLiteral("html")), exported(QStringLiteral("rtf")),
                              exported(QStringLiteral("xlsx"))};
    ASSERT_TRUE(OfficeReader::Convert(folder.path(), QStringLiteral("pdf"), printed, output)) << output.toStdString();
    for (const char* extension : {"odt", "ods", "html", "rtf", "xlsx"}) {
        SCOPED_TRACE(extension);
        EXPECT_GT(FirstPagePixels(folder.filePath(QStringLiteral("converted/protocol-%1.pdf").arg(QLatin1String(extension))),
                                  MaterialColor(1)),
                  200);
    }
}

}  // namespace
