/*
 * Tests the About box and the help commands of the main window, each against a fake environment
 * that records the URLs handed to the desktop, the programs started and the message boxes shown.
 * Each test gets an empty manual at Help/index.html in the environment's folder and a fresh form
 * built on that environment. Modal windows can only be inspected while their own event loop runs,
 * so About and the F1 test queue a zero-delay timer before triggering the command; the timer fires
 * inside the modal loop, checks the window and then closes it so the trigger returns.
 */
#include "ui/TAboutBox.h"

#include "app/ApplicationTitle.h"
#include "app/BuildDate.h"
#include "support/FakeEnvironment.h"
#include "support/Records.h"
#include "archive/Archive.h"
#include "ui/TForm1.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

class HelpAboutTest : public ::testing::Test {
protected:
    // The manual only has to exist, so an empty file is enough; it is written before the form is
    // made, so every help command in every test finds it unless a test removes it.
    HelpAboutTest() {
        QDir(env.folder.path()).mkdir(QStringLiteral("Help"));
        QFile manual(env.folder.filePath(QStringLiteral("Help/index.html")));
        manual.open(QIODevice::WriteOnly);
        form = std::make_unique<TForm1>(env.Get());
    }

    // Runs the About command; look sees the box while it is shown, then it
    // is closed with OK. False when no box was shown.
    bool About(const std::function<void(TAboutBox&)>& look) {
        bool shown = false;
        // A zero-delay timer fires only once an event loop runs, here the modal loop that trigger
        // starts, so the box is the active modal widget by then; with no box, shown stays false.
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<TAboutBox*>(QApplication::activeModalWidget())) {
                shown = true;
                look(*box);
                // Clicking OK ends the modal loop, which lets the trigger call below return.
                box->OKButton->click();
            }
        });
        form->AAbout->trigger();
        return shown;
    }

    // Built from the same folder and relative path as the file the constructor writes, so it is
    // the URL every help path should open.
    QUrl Manual() const { return QUrl::fromLocalFile(env.folder.filePath(QStringLiteral("Help/index.html"))); }

    // Declared before form, so it is destroyed after it; the form is given env.Get() at
    // construction.
    FakeEnvironment env;
    std::unique_ptr<TForm1> form;
};

TEST_F(HelpAboutTest, TheAboutBoxShowsTitleVersionAndMakerAtTheirPlaces) {
    ASSERT_TRUE(About([&](TAboutBox& box) {
        EXPECT_EQ(box.windowTitle(), QStringLiteral("О программе vel"));
        EXPECT_EQ(box.size(), QSize(306, 269));
        EXPECT_EQ(box.ProductName->text(), ApplicationTitle());
        EXPECT_EQ(box.Version->text(), VersionLine(QStringLiteral("2.1.4.18"), ProgramBuildDate()));
        EXPECT_TRUE(box.Version->text().startsWith(QStringLiteral("Версия 2.1.4.18 от ")));
        EXPECT_TRUE(box.Version->text().endsWith(QStringLiteral(" г.")));
        EXPECT_EQ(box.txtCopyright->text(), QStringLiteral("© ООО «Пример-Прибор», г. Примерск"));
        EXPECT_TRUE(box.OKButton->isDefault());

        // Each entry is checked in the box's layout coordinates; a zero width means only the
        // top-left corner is compared, because the size follows the text and the font.
        const struct {
            QWidget* widget;
            QRect where;  // width or height 0: sized to its text
        } places[] = {
            {box.Panel1, {8, 8, 289, 201}},      {box.Image1, {8, 16, 74, 45}},     {box.ProductName, {88, 16, 0, 0}},
            {box.Version, {88, 40, 0, 0}},       {box.txtCopyright, {8, 72, 0, 0}}, {box.LabelFax, {8, 96, 0, 0}},
            {box.Comments, {72, 96, 96, 39}},    {box.LabelMulti, {168, 96, 0, 0}}, {box.LabelSite, {40, 144, 0, 0}},
            {box.LabelWWW, {162, 144, 0, 0}},    {box.LabelInfo, {40, 160, 0, 0}},  {box.LabelEMail, {162, 160, 0, 0}},
            {box.LabelTech, {40, 176, 0, 0}},    {box.Label1, {162, 176, 0, 0}},    {box.OKButton, {120, 228, 82, 25}},
        };
        for (const auto& place : places) {
            const QRect actual = place.widget->geometry();
            // The object name is streamed so that a failure says which widget moved.
            EXPECT_EQ(actual.topLeft(), place.where.topLeft()) << place.widget->objectName().toStdString();
            if (place.where.width() > 0) {
                EXPECT_EQ(actual.size(), place.where.size()) << place.widget->objectName().toStdString();
            }
        }
        // All label texts are gathered so the fixed captions can be found without tying each to
        // one label.
        QStringList texts;
        for (const QLabel* label : box.findChildren<QLabel*>())
            texts << label->text();
        for (const char* text : {"тел./факс.", "(многоканальный)", "Сайт:", "Общие вопросы:", "Техподдержка:"})
            EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
        EXPECT_TRUE(box.LabelWWW->text().contains(QStringLiteral("example.com"))) << "a maker clearly made up";
    }));
    // No TAboutBox child is left on the form, so closing the box also deletes it rather than only
    // hiding it.
    EXPECT_TRUE(form->findChildren<TAboutBox*>().empty()) << "gone once closed";
}

// Under a desktop font larger than the box was laid out for, every text
// still shows whole at its place: inside the panel, clear of the text
// beside it.
TEST_F(HelpAboutTest, EveryTextOfTheAboutBoxShowsWhole) {
    // The application font is kept so it can be put back after the check.
    const QFont before = QApplication::font();
    QFont larger = before;
    larger.setPointSizeF(10.5);
    QApplication::setFont(larger);
    ASSERT_TRUE(About([&](TAboutBox& box) {
        const QRect inside = box.Panel1->contentsRect();
        for (QLabel* label : {box.ProductName, box.Version, box.txtCopyright, box.LabelFax, box.LabelMulti,
                              box.LabelSite, box.LabelWWW, box.LabelInfo, box.LabelEMail, box.LabelTech, box.Label1}) {
            SCOPED_TRACE(label->objectName().toStdString());
            // Text whose advance fits the label's width is drawn whole, not clipped.
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << label->text().toStdString();
            EXPECT_LE(label->geometry().right(), inside.right());
        }
        // right() is the last pixel the label covers, so a strictly smaller value means the label
        // ends before the numbers begin.
        EXPECT_LT(box.LabelFax->geometry().right(), box.Comments->x()) << "тел./факс. clear of the numbers";
        EXPECT_LT(box.LabelSite->geometry().right(), box.LabelWWW->x());
        EXPECT_LT(box.LabelTech->geometry().right(), box.Label1->x());
        EXPECT_TRUE(box.Version->text().endsWith(QStringLiteral(" г.")));
    }));
    QApplication::setFont(before);
}

TEST_F(HelpAboutTest, EachVersionEntryIsReadOnItsOwn) {
    // Keys in the version block's string table are this prefix followed by the entry name.
    const QString table = QStringLiteral("\\StringFileInfo\\041904E3\\");
    const struct {
        const char* missing;  // nullptr: a record without translation
        bool nameShown, versionShown, copyrightShown;
    } cases[] = {
        {"InternalName", false, true, true},
        {"FileVersion", true, false, true},
        {"LegalCopyright", true, true, false},
        {nullptr, false, false, false},
    };
    // Each case starts from a fresh copy of the intact compiled record, so only one entry is
    // missing at a time.
    const VersionBlock whole = *CompiledVersionRecord().Read();
    for (const auto& c : cases) {
        VersionBlock block = whole;
        if (c.missing)
            block.strings.erase(table + QLatin1String(c.missing));
        else
            block.translation = QByteArray("\x19\x04\xE3", 3);  // too short to name a table
        // Set before About, so the box reads this block when it is built.
        env.versionRecords.block = block;
        ASSERT_TRUE(About([&](TAboutBox& box) {
            // What is not found stays as the box made it.
            EXPECT_EQ(box.windowTitle() == QStringLiteral("О программе vel"), c.nameShown) << c.missing;
            EXPECT_TRUE(box.windowTitle().startsWith(QStringLiteral("О программе "))) << c.missing;
            EXPECT_EQ(box.Version->text() != QStringLiteral("Version"), c.versionShown) << c.missing;
            EXPECT_EQ(box.txtCopyright->text().startsWith(QStringLiteral("©")), c.copyrightShown) << c.missing;
            EXPECT_EQ(box.ProductName->text(), ApplicationTitle());
        }));
    }

    // With a record present but no block read from it, the box still opens and Version keeps its
    // placeholder text.
    env.versionRecords.block.reset();
    EXPECT_TRUE(About([](TAboutBox& box) { EXPECT_EQ(box.Version->text(), QStringLiteral("Version")); }))
        << "a record that cannot be read still shows the box";
    // With a record size of zero, no box is shown at all and About returns false.
    env.versionRecords.size = 0;
    EXPECT_FALSE(About([](TAboutBox&) {})) << "no record, no box";
}

TEST_F(HelpAboutTest, TheLinksOpenMailAndTheWebPageThroughTheDesktop) {
    ASSERT_TRUE(About([&](TAboutBox& box) {
        QTest::mouseClick(box.LabelEMail, Qt::LeftButton);
        QTest::mouseClick(box.Label1, Qt::LeftButton);
        QTest::mouseClick(box.LabelWWW, Qt::LeftButton);
        QTest::mouseClick(box.Image1, Qt::LeftButton);
        QTest::mouseClick(box.LabelFax, Qt::LeftButton);  // no link
    }));
    // Four URLs for five clicks, in click order: the fax label opens nothing, and the WWW label
    // and the image both open the maker's site.
    EXPECT_EQ(env.desktop.urls, (std::vector<QUrl>{QUrl(QStringLiteral("mailto:info@example.com")),
                                                   QUrl(QStringLiteral("mailto:support@example.com")),
                                                   QUrl(TAboutBox::MakerSite), QUrl(TAboutBox::MakerSite)}));
}

// F1 opens the manual from every window of the program, the modal ones too.
TEST_F(HelpAboutTest, F1InEveryWindowOpensTheManual) {
    // Archive is global, so the three records are given a count here and reset to zero at the end
    // of the test.
    for (int i = 0; i < 3; ++i)
        Archive.Records[i] = MakeRecord(static_cast<std::uint16_t>(i + 1), 10, 20, 30, 1, 2, 24, 2345.5f, 1, 20.0f);
    Archive.Count = 3;
    form->ShowArchive();
    struct Window {
        const char* name;
        QAction* command;
    };
    const Window windows[] = {{"the port dialog", form->ATune}, {"the report preview", form->APrint}};
    for (const Window& w : windows) {
        SCOPED_TRACE(w.name);
        env.desktop.urls.clear();
        bool pressed = false;
        // Fires inside the modal loop of each command. The window is made active so QTest delivers
        // the key, and F1 goes to the focused widget so the shortcut must work from wherever focus
        // sits.
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            // A failed assert only leaves the lambda; pressed then stays false and the check after
            // the trigger reports it.
            ASSERT_NE(modal, nullptr);
            QApplication::setActiveWindow(modal);
            QWidget* target = modal->focusWidget() ? modal->focusWidget() : modal;
            QTest::keyClick(target, Qt::Key_F1);
            pressed = true;
            modal->close();
        });
        w.command->trigger();
        EXPECT_TRUE(pressed);
        // Exactly one URL: F1 opens the manual once, not once per window that handles it.
        ASSERT_EQ(env.desktop.urls.size(), 1u);
        EXPECT_EQ(env.desktop.urls[0], Manual());
    }
    // Put back so that other tests start with an empty archive.
    Archive.Count = 0;
}

// A manual that cannot be opened is told, with its path.
TEST_F(HelpAboutTest, AManualThatCannotBeOpenedIsToldWithItsPath) {
    const QString manual = env.folder.filePath(QStringLiteral("Help/index.html"));
    // The desktop refuses to open anything, so the program must say so, naming the file.
    env.desktop.opens = false;
    form->AHelp->trigger();
    ASSERT_EQ(env.messageBoxes.shown.size(), 1u) << "no program shows HTML";
    EXPECT_TRUE(env.messageBoxes.shown[0].text.contains(manual)) << env.messageBoxes.shown[0].text.toStdString();

    env.desktop.opens = true;
    ASSERT_TRUE(QFile::remove(manual));
    form->AHelp->trigger();
    ASSERT_EQ(env.messageBoxes.shown.size(), 2u) << "no manual";
    EXPECT_TRUE(env.messageBoxes.shown[1].text.contains(manual)) << env.messageBoxes.shown[1].text.toStdString();
    // The one URL is from the first attempt, which the desktop refused; the missing file adds a
    // second message box but no URL.
    EXPECT_EQ(env.desktop.urls.size(), 1u) << "a missing manual is not handed to the browser";
}

TEST_F(HelpAboutTest, HelpF1AndTheCompiledHelpOpenTheManual) {
    // Help from the menu, then F1 on the main window, then F1 in the About box: the URL count
    // grows 1, 2, 3.
    form->AHelp->trigger();
    ASSERT_EQ(env.desktop.urls.size(), 1u);
    EXPECT_EQ(env.desktop.urls[0], Manual());

    form->show();
    QApplication::setActiveWindow(form.get());
    QTest::keyClick(form.get(), Qt::Key_F1);
    ASSERT_EQ(env.desktop.urls.size(), 2u) << "F1";
    EXPECT_EQ(env.desktop.urls[1], Manual());

    ASSERT_TRUE(About([](TAboutBox& box) {
        QApplication::setActiveWindow(&box);
        QTest::keyClick(&box, Qt::Key_F1);
    }));
    ASSERT_EQ(env.desktop.urls.size(), 3u) << "F1 in the About box";

    // The compiled help needs both its file in the current folder and a
    // viewer; otherwise the manual stands in for it.
    QTemporaryDir current;
    const QString previous = QDir::currentPath();
    // The compiled help is looked for relative to the current folder, so a temporary folder is
    // made current and the previous one is restored before any check.
    ASSERT_TRUE(QDir::setCurrent(current.path()));
    // Three tries: with neither viewer nor file, the manual opens (4 URLs); with a viewer but no
    // file, the manual again (5); with both, the viewer is started and no URL is added.
    form->AChmHelp->trigger();
    env.desktop.installed[QStringLiteral("kchmviewer")] = QStringLiteral("/usr/bin/kchmviewer");
    form->AChmHelp->trigger();
    QDir(current.path()).mkdir(QStringLiteral("Help"));
    QFile(current.filePath(QStringLiteral("Help/VEL1Help.chm"))).open(QIODevice::WriteOnly);
    form->AChmHelp->trigger();
    QDir::setCurrent(previous);
    EXPECT_EQ(env.desktop.urls.size(), 5u);
    EXPECT_EQ(env.desktop.urls.back(), Manual());
    ASSERT_EQ(env.desktop.started.size(), 1u);
    EXPECT_EQ(env.desktop.started[0], (QStringList{QStringLiteral("/usr/bin/kchmviewer"),
                                                   QDir(current.path()).absoluteFilePath(QStringLiteral("Help/VEL1Help.chm"))}));
}

}  // namespace
