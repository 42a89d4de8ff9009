/*
 * Tests the main window TForm1 against a FakeEnvironment that supplies the settings file, file
 * dialogs, message boxes and a recorder of process exit codes. Each test builds a window with
 * Start(), which reads the settings file as it is at that moment. The test then drives the window
 * through its actions, buttons or public methods, and checks the stored [Config] and [FormMain]
 * keys, the geometry, the menus or the grid. Archive is shared state outside the fixture: some
 * tests fill it before or after Start, and TearDown empties it again.
 */
#include "ui/TForm1.h"

#include "app/AppPaths.h"
#include "archive/Archive.h"
#include "archive/StringGrid.h"
#include "platform/Profile.h"
#include "platform/Ticks.h"
#include "support/FakeEnvironment.h"
#include "support/Records.h"
#include "ui/StatusBar.h"
#include "ui/StringGridView.h"
#include "ui/TShape.h"
#include "ui/TSpeedButton.h"

#include "support/NamedPipe.h"
#include "transport/TComm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <array>
#include <memory>

namespace {

class TForm1Test : public ::testing::Test {
protected:
    // Archive is not a fixture member, so its count would carry over into the next test's window
    // without this reset.
    void TearDown() override { Archive.Count = 0; }

    // Each call builds a fresh window, so a loop that calls it per iteration sees the settings
    // written by the previous window.
    std::unique_ptr<TForm1> Start() { return std::make_unique<TForm1>(env.Get()); }
    // The "<missing>" default tells an absent key apart from one stored as an empty value.
    QString Setting(const char* section, const char* key) const {
        return Profile::ReadString(env.SettingsFile(), QString::fromUtf8(section), QString::fromUtf8(key),
                                   QStringLiteral("<missing>"), 100);
    }
    static QSize Screen() { return QGuiApplication::primaryScreen()->geometry().size(); }
    // The window's outer size, frame included: what the settings keep.
    static QSize Outer(const TForm1& form) { return form.frameGeometry().size(); }
    // Gives the window an outer size, as a user dragging its frame would.
    static void ResizeOuter(TForm1& form, int width, int height) {
        // Frame size is outer minus client; with a 4 x 4 frame, ResizeOuter(600, 400) gives a 596
        // x 396 client area.
        const QSize frame = Outer(form) - form.size();
        form.resize(width - frame.width(), height - frame.height());
    }
    // [FormMain] Maximized, Left, Top, Width, Height as stored.
    QStringList StoredWindow() const {
        // A key that was never written shows up here as "<missing>".
        QStringList values;
        for (const char* key : {"Maximized", "Left", "Top", "Width", "Height"})
            values << Setting("FormMain", key);
        return values;
    }

    // Every window is built on env.Get(), so settings, dialogs and exits all go through this fake.
    FakeEnvironment env;
};

TEST_F(TForm1Test, FirstStartWithoutSettingsFile) {
    auto form = Start();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("ВЕЛ. Плотномер асфальта"));
    EXPECT_EQ(form->pos(), QPoint(0, 0));
    // With no stored bounds the window opens at the origin with the default outer size 454 x 307.
    EXPECT_EQ(Outer(*form), QSize(454, 307));
    EXPECT_FALSE(form->isMaximized());
    EXPECT_EQ(SettingsPath, env.SettingsFile());
    // The start counter is written as 1 on a first run.
    EXPECT_EQ(Setting("Config", "Uses"), QStringLiteral("1"));
    EXPECT_EQ(Setting("Config", "COMPortNumber"), QStringLiteral("1"));

    const TStringGrid& grid = form->Grid();
    // The grid keeps two fixed header rows plus one empty numbered row, while the view's model
    // holds only that single data row.
    EXPECT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(grid.FixedRows(), 2);
    EXPECT_EQ(grid.Cells(0, 2), QStringLiteral("1"));
    EXPECT_EQ(grid.Cells(0, 0), QStringLiteral(" № зап."));
    EXPECT_EQ(grid.Cells(2, 1), QStringLiteral("  кг/м^3"));
    EXPECT_EQ(grid.Cells(4, 0), QStringLiteral("Температура,"));
    EXPECT_EQ(form->StringGrid1->model()->rowCount(), 1);
    EXPECT_TRUE(env.messageBoxes.shown.empty());
}

TEST_F(TForm1Test, StoredSettingsAreRestoredAndRepaired) {
    // Each value tests one repair: Uses is counted up, a port of 100 goes back to 1, a non-numeric
    // Width falls back, and a negative Left is raised to 0.
    env.WriteSettings("[Config]\nUses=41\nCOMPortNumber=100\n[FormMain]\nWidth=abc\nLeft=-10\nHeight=350\nTop=20\n");
    auto form = Start();
    EXPECT_EQ(Setting("Config", "Uses"), QStringLiteral("42"));
    EXPECT_EQ(Setting("Config", "COMPortNumber"), QStringLiteral("1"));
    EXPECT_EQ(form->pos(), QPoint(0, 20));
    // The fallback width is half the screen but at least 454: a 1024-wide screen gives 512, an
    // 800-wide one gives 454.
    EXPECT_EQ(Outer(*form), QSize(std::max(Screen().width() / 2, 454), 350));
}

TEST_F(TForm1Test, PortTextThatIsNoNumberStaysAsItWas) {
    // Unlike the numeric 100 above, text that is not a number is written back unchanged, whatever
    // its case.
    for (const char* stored : {"usb", "USB"}) {
        env.WriteSettings(QByteArray("[Config]\nCOMPortNumber=") + stored + "\n");
        auto form = Start();
        EXPECT_EQ(Setting("Config", "COMPortNumber"), QString::fromUtf8(stored));
    }
}

TEST_F(TForm1Test, ExitAndCloseStoreTheSameWindowSettings) {
    // Both ways out must store identical bounds and exit with code 0. The settings file and exit
    // codes are cleared after each run, so the second pass cannot pass on the first pass's data.
    for (bool byClosing : {false, true}) {
        auto form = Start();
        form->move(30, 40);
        ResizeOuter(*form, 600, 400);
        if (byClosing)
            form->close();
        else
            form->AExit->trigger();
        EXPECT_EQ(env.processExit.codes, std::vector<int>{0}) << byClosing;
        EXPECT_EQ(StoredWindow(), (QStringList{"0", "30", "40", "600", "400"})) << byClosing;
        env.processExit.codes.clear();
        QFile::remove(env.SettingsFile());
    }
}

TEST_F(TForm1Test, MaximizedWindowStoresItsNormalBounds) {
    // The stored flag 1 restores the maximized state, and exit must write back the normal bounds
    // rather than the maximized geometry.
    env.WriteSettings("[FormMain]\nMaximized=1\nLeft=10\nTop=20\nWidth=500\nHeight=320\n");
    auto form = Start();
    EXPECT_TRUE(form->isMaximized());
    form->AExitExecute();
    EXPECT_EQ(StoredWindow(), (QStringList{"1", "10", "20", "500", "320"}));
}

TEST_F(TForm1Test, WindowMaximizedByTheUserStoresItsNormalBounds) {
    env.WriteSettings("[FormMain]\nLeft=30\nTop=40\nWidth=600\nHeight=400\n");
    auto form = Start();
    form->showMaximized();
    // Lets the window state change take effect before it is asserted.
    QCoreApplication::processEvents();
    ASSERT_TRUE(form->isMaximized());
    form->AExitExecute();
    EXPECT_EQ(StoredWindow(), (QStringList{"1", "30", "40", "600", "400"}));
}

TEST_F(TForm1Test, SettingsFileThatCannotBeWrittenDoesNotStopTheProgram) {
    QDir(env.folder.path()).mkdir(QStringLiteral("Vel.ini"));  // a folder where the file should be
    auto form = Start();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Grid().Cells(0, 2), QStringLiteral("1"));
    form->AExitExecute();
    // A failed settings write still ends with exit code 0.
    EXPECT_EQ(env.processExit.codes, std::vector<int>{0});
}

TEST_F(TForm1Test, ASettingsFileThatIsAPipeGivesTheDefaults) {
    // Opening the form must not hang on the pipe or replace it. The window falls back to the
    // default width and port 1, and the pipe is still a pipe after exit.
    const NamedPipe pipe(env.SettingsFile(), true);
    ASSERT_TRUE(pipe.Made());
    auto form = Start();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->frameGeometry().width(), 454);
    EXPECT_EQ(form->Comm1->DeviceName(), QStringLiteral("\\\\.\\COM1")) << "the default port";
    form->AExitExecute();
    EXPECT_EQ(env.processExit.codes, std::vector<int>{0});
    EXPECT_TRUE(pipe.StillAPipe());
}

TEST_F(TForm1Test, LayoutFollowsTheWindowSize) {
    auto form = Start();
    // At 700 x 500 the grid keeps a fixed 8, 44 origin and a 14-pixel margin in width. Status bar
    // panel 1 stays 140 wide, Panel6 sits at Panel3's right edge with Panel5 20 pixels before it,
    // and the progress bar and link shape live inside the status bar.
    form->resize(700, 500);
    QCoreApplication::processEvents();
    const QRect grid = form->StringGrid1->geometry();
    EXPECT_EQ(grid.left(), 8);
    EXPECT_EQ(grid.top(), 44);
    EXPECT_EQ(grid.width(), form->centralWidget()->width() - 14);
    EXPECT_EQ(form->StatusBar1->PanelWidth(1), 140);
    EXPECT_EQ(form->StatusBar1->geometry().bottom(), form->centralWidget()->height() - 1);
    EXPECT_EQ(form->Panel6->geometry().right() + 1, form->Panel3->width());
    EXPECT_EQ(form->Panel5->geometry().right() + 1 + 20, form->Panel6->x());
    EXPECT_EQ(form->ProgressBar1->parentWidget(), form->StatusBar1);
    EXPECT_EQ(form->ProgressBar1->x(), form->StatusBar1->PanelWidth(0) + 3);
    EXPECT_EQ(form->ProgressBar1->y(), 5);
    EXPECT_EQ(form->PanelShapeLink->parentWidget(), form->StatusBar1);
    EXPECT_EQ(form->PanelShapeLink->y(), 3);
    EXPECT_EQ(form->StringGrid1->ColWidth(0), 45);

    // A 100 x 100 request is held at the 454 x 307 minimum, and no column drops below 45.
    form->resize(100, 100);  // the minimum size holds
    QCoreApplication::processEvents();
    EXPECT_EQ(Outer(*form), QSize(454, 307));
    for (int col = 0; col < 5; ++col)
        EXPECT_GE(form->StringGrid1->ColWidth(col), 45) << col;
}

// The stored size is the window's outer size: with the offscreen platform's
// 2-pixel frame an outer width of 499 leaves a client area 495 wide, a grid
// of 481 and the columns of that width.
TEST_F(TForm1Test, StoredSizeIsTheOuterSize) {
    env.WriteSettings("[FormMain]\nLeft=10\nTop=10\nWidth=499\nHeight=362\n");
    auto form = Start();
    ASSERT_EQ(Outer(*form), QSize(499, 362));
    const QSize frame = Outer(*form) - form->size();
    // The expected widths assume 2 pixels of frame on each side, so any other frame makes them
    // meaningless.
    if (frame != QSize(4, 4))
        GTEST_SKIP() << "the window system gives a frame of " << frame.width() << " x " << frame.height();
    EXPECT_EQ(form->centralWidget()->width(), 495);
    EXPECT_EQ(form->StringGrid1->width(), 481);
    std::array<int, 5> columns{};
    for (int col = 0; col < 5; ++col)
        columns[col] = form->StringGrid1->ColWidth(col);
    // The first column stays at 45, the second is 129 and the last three share 94 each.
    EXPECT_EQ(columns, (std::array<int, 5>{45, 129, 94, 94, 94}));

    form->AExitExecute();
    EXPECT_EQ(StoredWindow(), (QStringList{"0", "10", "10", "499", "362"}));
}

TEST_F(TForm1Test, WindowWiderThanTheScreenIsCut) {
    auto form = Start();
    form->resize(Screen().width() + 300, 400);
    QCoreApplication::processEvents();
    // FormResize is called directly after the event pass, and it must pull the outer width back
    // within the screen.
    form->FormResize();
    EXPECT_LE(form->frameGeometry().width(), Screen().width());
}

TEST_F(TForm1Test, CommandsAndMenus) {
    auto form = Start();
    // Separators become an em dash, so each menu compares as one plain string list.
    auto captions = [](QMenu* menu) {
        QStringList list;
        for (QAction* a : menu->actions())
            list << (a->isSeparator() ? QStringLiteral("—") : a->text());
        return list;
    };
    EXPECT_EQ(form->N1->title(), QStringLiteral("&Файл"));
    EXPECT_EQ(captions(form->N1), (QStringList{"Скопировать таблицу в буфер обмена", "—", "Открыть...",
                                               "Сохранить...", "Последние файлы", "Журнал считываний...", "—",
                                               "&Печать отчета", "Экспорт данных...", "—", "&Выход"}));
    EXPECT_EQ(form->AJournal->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_J));
    EXPECT_EQ(form->N2->title(), QStringLiteral("&Команды"));
    EXPECT_EQ(captions(form->N2), (QStringList{"&Считывание данных из прибора", "Прервать чтение", "Считать вид экрана прибора", "—",
                                               "Статистика", "График", "Материалы...", "—", "&Параметры..."}));
    EXPECT_EQ(form->AStatistics->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    EXPECT_EQ(form->AMaterials->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
    EXPECT_EQ(form->N5->title(), QStringLiteral("&Помощь"));
    EXPECT_EQ(captions(form->N5), (QStringList{"Помощь (hlp)", "Помощь (chm)", "Диагностика связи...", "—", "&О программе"}));
    EXPECT_EQ(captions(form->PopupMenu1), QStringList{"Копировать"});

    // Every tool button shows its action's picture and nothing else.
    const QList<QToolButton*> buttons = form->Panel3->findChildren<QToolButton*>();
    // Panel3 holds exactly 8 tool buttons. Each needs a real 16 x 16 picture, no tooltip and the
    // 23 x 22 size.
    EXPECT_EQ(buttons.size(), 8);
    for (QToolButton* b : buttons) {
        EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
        EXPECT_FALSE(b->icon().pixmap(16, 16).isNull()) << b->objectName().toStdString();
        EXPECT_TRUE(b->toolTip().isEmpty()) << b->objectName().toStdString();
        EXPECT_EQ(b->size(), QSize(23, 22));
    }
    // Exit and About buttons run their commands through their default actions; About is bound to
    // AHelp.
    EXPECT_EQ(form->SpeedButtonExit->defaultAction(), form->AExit);
    EXPECT_EQ(form->SpeedButtonAbout->defaultAction(), form->AHelp);
    // Every command is there to be chosen; the recent files' menu only once
    // a file has been opened or saved.
    for (QAction* a : form->findChildren<QAction*>())
        EXPECT_EQ(a->isEnabled(), a != form->RecentMenu->menuAction()) << a->objectName().toStdString();
    form->AChmHelp->trigger();
}

// Qt copies an action's text into its button's tooltip at every change of the
// action; the buttons stay without hint texts all the same.
TEST_F(TForm1Test, ToolButtonsKeepNoHintTextWhenTheirActionChanges) {
    auto form = Start();
    // Toggling enabled and swapping the icon both fire the action's change notification, which is
    // where Qt would copy text into the tooltip.
    form->ARead->setEnabled(false);
    form->ARead->setEnabled(true);
    form->AExit->setIcon(form->AOpen->icon());
    for (TSpeedButton* b : {form->SpeedButtonRead, form->SpeedButtonExit})
        EXPECT_TRUE(b->toolTip().isEmpty()) << b->objectName().toStdString();
    // The button still follows its action's enabled state.
    EXPECT_TRUE(form->SpeedButtonRead->isEnabled());
}

TEST_F(TForm1Test, StatusOperations) {
    auto form = Start();
    form->SetStatusText(QStringLiteral("Чтение"));
    EXPECT_EQ(form->StatusBar1->PanelText(0), QStringLiteral("Чтение"));
    // Setting a status text also shows the progress bar; the second call hides it again.
    EXPECT_TRUE(form->ProgressVisible());
    form->SetStatusAndHideProgress(QStringLiteral("Ошибка"));
    EXPECT_EQ(form->StatusBar1->PanelText(0), QStringLiteral("Ошибка"));
    EXPECT_FALSE(form->ProgressVisible());
    // Panel 1 holds its own text, apart from the panel 0 messages set above.
    EXPECT_EQ(form->StatusBar1->PanelText(1), QStringLiteral("Попытка соединения..."));
}

TEST_F(TForm1Test, LeavingRedPausesTwentyMilliseconds) {
    auto form = Start();
    // Going to lime first makes the switch to red a real change of colour.
    form->SetLinkColour(clLime);
    form->SetLinkColour(clRed);
    EXPECT_EQ(form->ShapeLink->BrushColor(), clRed);
    const std::uint32_t start = Ticks::Now();
    // Only leaving red costs the 20 ms pause; lime to button face is checked for colour only.
    form->SetLinkColour(clLime);
    EXPECT_GE(Ticks::Elapsed(start, Ticks::Now()), 20u);
    EXPECT_EQ(form->ShapeLink->BrushColor(), clLime);
    form->SetLinkColour(clBtnFace);
    EXPECT_EQ(form->ShapeLink->BrushColor(), clBtnFace);
}

TEST_F(TForm1Test, WaitPumpingKeepsTheWindowAlive) {
    auto form = Start();
    bool ran = false;
    // A zero-delay timer runs only if events are processed, so this proves that WaitPumping pumps
    // the event loop while it waits at least 200 ms.
    QTimer::singleShot(0, [&] { ran = true; });
    const std::uint32_t start = Ticks::Now();
    form->WaitPumping(200);
    EXPECT_GE(Ticks::Elapsed(start, Ticks::Now()), 200u);
    EXPECT_TRUE(ran);
}

// The commands reach the archive files and the table through the window.
TEST_F(TForm1Test, OpenAndSaveRenderTheTable) {
    // The records are placed before Start, so the window begins with records 11 and 12 in the
    // archive.
    Archive.Count = 2;
    Archive.Records[0] = MakeRecord(11, 10, 20, 30, 1, 2, 24, 2345.5f, 1, 20.0f);
    Archive.Records[1] = MakeRecord(12, 10, 20, 30, 1, 2, 24, 2345.5f, 1, 20.0f);
    auto form = Start();
    const QString path = env.folder.filePath(QStringLiteral("two.Vel"));
    // The first answer serves the save dialog and the second the open dialog, both on the same
    // file.
    env.fileDialogs.answers = {path, path};
    form->SpeedButtonSave->click();
    // Two saved records make a 48-byte file.
    EXPECT_EQ(QFileInfo(path).size(), 48);
    EXPECT_EQ(form->StatusBar1->PanelText(0), QStringLiteral("Сохранено на диск записей: 2"));

    // Emptying the archive before opening proves that the count of 2 comes back from the file.
    Archive.Count = 0;
    form->SpeedButtonOpen->click();
    EXPECT_EQ(Archive.Count, 2);
    // Row 1 of the first column shows the record count in brackets.
    EXPECT_EQ(form->Grid().Cells(0, 1), QStringLiteral("(2)"));
    EXPECT_EQ(form->Grid().Cells(0, 2), QStringLiteral("12"));  // the last record first
    EXPECT_EQ(form->Grid().Cells(0, 3), QStringLiteral("11"));
    // The open dialog starts in the folder of the file just saved, with a trailing slash.
    EXPECT_EQ(env.fileDialogs.shown.at(1).dialog.InitialDir, env.folder.path() + QLatin1Char('/'));
}

TEST_F(TForm1Test, DraggedColumnGetsTheHeaderOfItsNewPlace) {
    auto form = Start();
    Archive.Count = 1;
    Archive.Records[0] = TMeasurement{};
    Archive.Records[0].Number = 5;
    Archive.Records[0].Density = 2000.0f;
    // Density is shown with two decimals and a decimal comma.
    form->ShowArchive();
    // The grid reports cells by visual position, so after this move column 1 holds the density
    // values together with their header.
    form->StringGrid1->horizontalHeader()->moveSection(1, 0);  // density column dragged before the date
    const TStringGrid& grid = form->Grid();
    EXPECT_EQ(grid.Cells(1, 2), QStringLiteral("2000,00"));
    EXPECT_EQ(grid.Cells(1, 0), QStringLiteral("Плотность,"));  // moved with its cells
    // FormResize rewrites the header texts by position, so column 1 gets the date header while its
    // cells keep the density.
    form->FormResize();
    EXPECT_EQ(grid.Cells(1, 0), QStringLiteral("Дата, время"));  // rewritten by position
    EXPECT_EQ(grid.Cells(1, 2), QStringLiteral("2000,00"));
}

}  // namespace
