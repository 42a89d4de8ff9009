/*
 * Checks how ShowArchive fills a TStringGrid from a TArchive. WriteHeaderTexts writes two fixed
 * header rows, cell (0,1) holds the record count in brackets, and one row follows for each record,
 * newest first, each tied to its archive index through RowRecord. RenderedRows is compared cell by
 * cell with the grid, so the texts and parsed numbers match with or without a table. ClearTable is
 * checked for what it keeps in column zero and for running its layout callback once. The last
 * tests cover a Count changed by events during rendering and a Count above ArchiveCapacity.
 */
#include "archive/TableRendering.h"

#include "archive/Archive.h"
#include "archive/StringGrid.h"
#include "support/Records.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <memory>

namespace {

// Every test starts from an empty archive and a grid that already holds its header texts, so
// header checks can tell whether rendering left them alone.
class TableRenderingTest : public ::testing::Test {
protected:
    void SetUp() override {
        archive = std::make_unique<TArchive>();
        WriteHeaderTexts(grid);
    }
    // Appends at Count and then increments it, with no capacity check, so a test must add fewer
    // than ArchiveCapacity records.
    void Add(const TMeasurement& m) { archive->Records[archive->Count++] = m; }

    std::unique_ptr<TArchive> archive;
    // Five columns and three rows to start; ShowArchive resizes the row count itself.
    TStringGrid grid{5, 3};
};

TEST_F(TableRenderingTest, ShowArchivePutsTheNewestRecordFirst) {
    Add(MakeRecord(10, 8, 0, 0, 1, 1, 20, 2000.0f, 1, 10.0f));
    Add(MakeRecord(11, 9, 0, 0, 1, 1, 20, 2100.5f, 2, 11.0f));
    Add(MakeRecord(12, 10, 0, 0, 1, 1, 20, 2200.25f, 3, 12.0f));
    ShowArchive(grid, *archive);

    // Three records plus the two header rows.
    EXPECT_EQ(grid.RowCount(), 5);
    EXPECT_EQ(grid.Cells(0, 1), QStringLiteral("(3)"));
    EXPECT_EQ(grid.Cells(0, 0), QStringLiteral(" № зап."));  // headers untouched
    EXPECT_EQ(grid.Cells(2, 1), QStringLiteral("  кг/м^3"));
    // Rows 2 to 4 hold records 12, 11 and 10, the reverse of the order they were added, with a
    // decimal comma, density to two decimals and temperature to one.
    const char* expected[][5] = {
        {"12", "10:00:00 ( 1 янв 2020)", "2200,25", "Асфальт 3", "12,0"},
        {"11", " 9:00:00 ( 1 янв 2020)", "2100,50", "Асфальт 2", "11,0"},
        {"10", " 8:00:00 ( 1 янв 2020)", "2000,00", "Асфальт базовый", "10,0"},
    };
    for (int p = 0; p < 3; ++p)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(grid.Cells(c, p + 2), QString::fromUtf8(expected[p][c])) << "row " << p + 2 << " col " << c;
    // DisplayOrder maps a display position to an archive index: position 0 shows index 2, the
    // record added last.
    EXPECT_EQ(archive->DisplayOrder[0], 2);
    EXPECT_EQ(archive->DisplayOrder[2], 0);
    // Each row knows its record, and keeps it when the user moves the row.
    EXPECT_EQ(grid.RowRecord(2), 2);
    EXPECT_EQ(grid.RowRecord(4), 0);
    // A header row has no record.
    EXPECT_EQ(grid.RowRecord(1), -1);
    // Moving the last row (record 0) up to row 2 pushes records 2 and 1 down to rows 3 and 4, and
    // each row's record goes with it.
    grid.MoveRow(4, 2);
    EXPECT_EQ(grid.Cells(0, 2), QStringLiteral("10"));
    EXPECT_EQ(grid.RowRecord(2), 0);
    EXPECT_EQ(grid.RowRecord(3), 2);
    EXPECT_EQ(grid.RowRecord(4), 1);
    ClearTable(grid, {});
    EXPECT_EQ(grid.RowRecord(2), -1) << "a cleared table shows no record";
}

// Without a table: the same rows, in the same order.
TEST_F(TableRenderingTest, RenderedRowsAreWhatTheTableShows) {
    // Fills the archive to capacity, as the size check below requires.
    FillPlausibleArchive(*archive);
    ShowArchive(grid, *archive);
    const std::vector<RenderedRow> rows = RenderedRows(*archive);
    ASSERT_EQ(static_cast<int>(rows.size()), ArchiveCapacity);
    for (int row = 0; row < ArchiveCapacity; ++row)
        for (int col = 0; col < 5; ++col) {
            const RenderedRow& rendered = rows[static_cast<std::size_t>(row)];
            ASSERT_EQ(rendered.texts[static_cast<std::size_t>(col)], grid.Cells(col, row + 2)) << row << ", " << col;
            ASSERT_EQ(rendered.numbers[static_cast<std::size_t>(col)], grid.Number(col, row + 2)) << row << ", " << col;
        }
    // The numbers are what the texts show: density with 2 decimals,
    // temperature with 1 (",5" is 0.5), the record number whole; nothing for
    // the time and the material.
    for (int row = 2; row < 2 + ArchiveCapacity; row += 97) {
        // Rows are sampled every 97, starting at the first data row.
        for (const auto& [col, decimals] : {std::pair{2, 2}, std::pair{4, 1}}) {
            const std::optional<CellNumber> number = grid.Number(col, row);
            ASSERT_TRUE(number) << row;
            EXPECT_EQ(number->decimals, decimals);
            QString text = grid.Cells(col, row).replace(QLatin1Char(','), QLatin1Char('.'));
            EXPECT_DOUBLE_EQ(number->value, text.toDouble()) << text.toStdString();
        }
        EXPECT_FALSE(grid.Number(3, row)) << "a material is no number";
        // The record number carries its whole value with zero decimals.
        EXPECT_EQ(grid.Number(0, row), (CellNumber{grid.Cells(0, row).toDouble(), 0}));
    }
    // With Count at zero there is nothing to render.
    archive->Count = 0;
    EXPECT_TRUE(RenderedRows(*archive).empty());
}

TEST_F(TableRenderingTest, EmptyArchiveLeavesTheHeaderRowsOnly) {
    ShowArchive(grid, *archive);
    // An empty archive still keeps both header rows.
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.Cells(0, 1), QStringLiteral("(0)"));
}

TEST_F(TableRenderingTest, ClearTableKeepsColumnZeroAndRunsTheLayout) {
    Add(MakeRecord(41, 8, 0, 0, 1, 1, 20, 2000.0f, 1, 10.0f));
    Add(MakeRecord(42, 9, 0, 0, 1, 1, 20, 2000.0f, 1, 10.0f));
    ShowArchive(grid, *archive);
    int layouts = 0;
    // The callback stands in for the form's layout: it counts its calls and writes the header
    // texts again, so the header checks show that it ran.
    ClearTable(grid, [&] {
        ++layouts;
        WriteHeaderTexts(grid);
    });

    EXPECT_EQ(layouts, 1);
    // Two records were shown before; after clearing, the grid keeps three rows and its two fixed
    // rows, and column zero keeps its old texts.
    EXPECT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(grid.FixedRows(), 2);
    EXPECT_EQ(grid.Cells(0, 1), QStringLiteral("(2)"));  // the previous count
    EXPECT_EQ(grid.Cells(0, 2), QStringLiteral("42"));   // the previous first number
    for (int c = 1; c < 5; ++c)
        EXPECT_EQ(grid.Cells(c, 2), QString()) << c;
    EXPECT_EQ(grid.Cells(1, 0), QStringLiteral("Дата, время"));  // written again by the layout
    EXPECT_EQ(grid.Cells(4, 1), QStringLiteral("°C"));
    // Rows beyond the new count were emptied too, so they come back empty.
    grid.SetRowCount(4);
    EXPECT_EQ(grid.Cells(1, 3), QString());
    EXPECT_EQ(grid.Cells(0, 3), QStringLiteral("41"));
}

TEST_F(TableRenderingTest, ShowArchiveRereadsCountWhileItRenders) {
    // Records are numbered 0 to 49, so the newest row shows 49.
    for (int i = 0; i < 50; ++i)
        Add(MakeRecord(static_cast<std::uint16_t>(i), 0, 0, 0, 1, 1, 20, 0, 0, 0));
    // A command run from the events of the rendering loop empties the archive:
    // the loop stops at the new count instead of rendering stale rows.
    QTimer::singleShot(0, [&] { archive->Count = 0; });
    // The zero-delay timer can fire only while ShowArchive runs the event loop. The grid is still
    // sized for 50 records, but rendering stops, so row 51 stays empty.
    ShowArchive(grid, *archive);
    EXPECT_EQ(grid.RowCount(), 52);
    EXPECT_EQ(grid.Cells(0, 2), QStringLiteral("49"));
    EXPECT_EQ(grid.Cells(0, 51), QString());
}

TEST_F(TableRenderingTest, CountBeyondTheCapacityIsNeverRead) {
    // Count exceeds the capacity by 100. Rows are capped at ArchiveCapacity plus two, while the
    // bracket shows the raw Count, which the expected text puts at 2677.
    archive->Count = ArchiveCapacity + 100;
    ShowArchive(grid, *archive);
    EXPECT_EQ(grid.RowCount(), ArchiveCapacity + 2);
    EXPECT_EQ(grid.Cells(0, 1), QStringLiteral("(2677)"));
}

}  // namespace
