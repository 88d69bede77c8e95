// The main window's shell: title, layout, menus, the exit question, the
// About box, settings kept from one start to the next, profiles, and the
// property sheets writing to the store.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/modal_answerer.h"
#include "app/settings/property_model.h"
#include "app/settings/property_sheet.h"
#include "app/settings/saving_options.h"
#include "app/window/about_box.h"
#include "app/window/main_window.h"
#include "app/window/status_box.h"
#include "app/workspace/workspace.h"
#include "core/settings/persistence.h"
#include "core/settings/settings.h"

using mirovane::app::MainWindow;
using mirovane::testing::ModalAnswerer;

class ShellTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir config_;

private slots:
    void initTestCase() { qputenv("MIROVANE_CONFIG_DIR", config_.path().toUtf8()); }

    void layoutAndTexts() {
        MainWindow w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Mirovane v7.20 (64 Bit)"));
        QCOMPARE(mirovane::app::AboutBox::VersionLine(), QStringLiteral("Mirovane v7.20  (64 Bit)"));
        QStringList buttons;
        for (QPushButton* b : w.centralWidget()->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
            buttons << b->text();
        QCOMPARE(buttons, (QStringList{"Load Files", "Load Folders", "Clear List", "Start", "Stop",
                                       "Print Contact Sheet", "Zip Originals"}));
        auto* tabs = w.findChild<QTabWidget*>();
        QStringList tabTexts;
        for (int i = 0; i < tabs->count(); ++i) tabTexts << tabs->tabText(i);
        QCOMPARE(tabTexts,
                 (QStringList{"Control Center", "Image && Filename Settings", "Text Captions && Watermarks Settings",
                              "Image Effects && Contact Sheet Printing Settings"}));
        QCOMPARE(w.CountLabel()->text(), QStringLiteral("Count : 0"));
        QVERIFY(!w.Status()->MarqueeVisible());
        QCOMPARE(w.minimumSize(), QSize(1100, 700));
        QCOMPARE(w.size(), QSize(1136, 724));
    }

    // Each menu with its mnemonic, and its entries with the shortcuts they show.
    void menus_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("entries");  // "-" for a separator
        QTest::newRow("File") << "&File"
                              << QStringList{
                                     "Load Files\tCtrl+O",    "Load Folders\tCtrl+Shift+O", "Clear List",    "-",
                                     "Load Settings Profile", "Save Settings Profile",      "Zip Originals", "-",
                                     "Exit\tCtrl+Q"};
        QTest::newRow("Process") << "&Process" << QStringList{"Start", "Stop"};
        QTest::newRow("Help") << "&Help" << QStringList{"Help File\tF1", "-", "Check for Updates", "About"};
    }
    void menus() {
        QFETCH(QString, menu);
        QFETCH(QStringList, entries);
        MainWindow w;
        QMenu* found = nullptr;
        for (QAction* a : w.menuBar()->actions())
            if (a->text() == menu) found = a->menu();
        QVERIFY(found);
        QStringList shown;
        for (QAction* a : found->actions()) {
            const QString keys = a->shortcut().toString(QKeySequence::NativeText);
            shown << (a->isSeparator() ? QStringLiteral("-") : keys.isEmpty() ? a->text() : a->text() + '\t' + keys);
        }
        QCOMPARE(shown, entries);
    }

    // Exit from the menu sets the stop request before it asks; the close box
    // only asks. Both end the program on Yes alone.
    void exitQuestion_data() {
        QTest::addColumn<bool>("fromMenu");
        QTest::addColumn<bool>("yes");
        QTest::newRow("menu, yes") << true << true;
        QTest::newRow("menu, no") << true << false;
        QTest::newRow("close box, yes") << false << true;
        QTest::newRow("close box, no") << false << false;
    }
    void exitQuestion() {
        QFETCH(bool, fromMenu);
        QFETCH(bool, yes);
        MainWindow w;
        w.show();
        ModalAnswerer answers;
        yes ? answers.Yes() : answers.No();
        if (fromMenu) {
            w.actions().exit->trigger();
        } else {
            w.close();
        }
        QCOMPARE(answers.Seen(), QStringList{"Do You Want to Exit?"});
        if (!fromMenu) QCOMPARE(w.isVisible(), !yes);
    }

    // File > Exit asks once (closing the window must not ask again), and a
    // No keeps nothing flagged as saved: a change made afterwards is stored
    // when the program really ends.
    void exitAsksOnceAndKeepsLaterChanges() {
        QTemporaryDir own;
        qputenv("MIROVANE_CONFIG_DIR", own.path().toUtf8());
        MainWindow w;
        w.show();
        ModalAnswerer answers;
        answers.No();
        w.actions().exit->trigger();
        QTRY_VERIFY(answers.AllAnswered());
        QTest::qWait(100);
        QCOMPARE(answers.Seen(), QStringList{"Do You Want to Exit?"});
        QVERIFY(w.isVisible());

        w.settings().SetSettingText("jpgquality", "42");
        answers.Yes();
        w.actions().exit->trigger();
        QTRY_VERIFY(!w.isVisible());
        QVERIFY(w.Work().IsShutDown());
        QTest::qWait(100);
        QCOMPARE(answers.Seen(), (QStringList{"Do You Want to Exit?", "Do You Want to Exit?"}));
        QCOMPARE(answers.Unexpected(), 0);
        mirovane::Settings stored;
        QVERIFY(mirovane::RestoreFromUserStore(stored));
        QCOMPARE(QString::fromStdString(stored.SettingText("jpgquality")), QStringLiteral("42"));
        qputenv("MIROVANE_CONFIG_DIR", config_.path().toUtf8());
    }

    void aboutBox() {
        MainWindow w;
        ModalAnswerer answers;
        QString title, close;
        answers.Then([&](QWidget* box) {
            title = box->windowTitle();
            auto* button = box->findChild<QPushButton*>();
            close = button->text();
            button->click();
        });
        w.actions().about->trigger();
        QCOMPARE(title, QStringLiteral("About Mirovane"));
        QCOMPARE(close, QStringLiteral("Close"));
    }

    // A value edited in a sheet and one in the saving group come back at the
    // next start; the first start without a store shows the defaults.
    void settingsSurviveRestart() {
        QTemporaryDir own;
        qputenv("MIROVANE_CONFIG_DIR", own.path().toUtf8());
        {
            MainWindow w;
            QCOMPARE(QString::fromStdString(w.settings().SettingText("jpgquality")), QStringLiteral("75"));
            mirovane::app::PropertyModel* sheet = w.Sheet(0)->Model();
            QVERIFY(sheet->setData(sheet->ValueIndex("jpgquality"), "90", Qt::EditRole));
            w.Saving()->CheckBox("retainfolderstructure")->setChecked(true);
            w.Saving()->SaveFolderBox()->setEditText("/tmp/out/");
            ModalAnswerer answers;
            answers.Yes();
            w.close();
        }
        MainWindow again;
        QCOMPARE(QString::fromStdString(again.settings().SettingText("jpgquality")), QStringLiteral("90"));
        QVERIFY(again.Saving()->CheckBox("retainfolderstructure")->isChecked());
        QCOMPARE(again.Saving()->SaveFolderBox()->currentText(), QStringLiteral("/tmp/out/"));
        qputenv("MIROVANE_CONFIG_DIR", config_.path().toUtf8());
    }

    void profileSavedAndLoaded() {
        QTemporaryDir dir;
        const QString file = dir.filePath("mine.xml");
        MainWindow w;
        w.settings().SetSettingText("prefix", "a&b<c");
        ModalAnswerer answers;
        answers.ChooseFiles({file}).Ok();
        w.actions().saveProfile->trigger();
        QCOMPARE(answers.Seen(), (QStringList{"Save Settings Profile", "Profile Saved to mine.xml"}));

        w.settings().SetSettingText("prefix", "other");
        answers.ChooseFiles({file}).Ok();
        w.actions().loadProfile->trigger();
        QCOMPARE(answers.Seen().mid(2), (QStringList{"Load Settings Profile", "Profile Loaded from mine.xml"}));
        QCOMPARE(QString::fromStdString(w.settings().SettingText("prefix")), QStringLiteral("a&b<c"));
    }

    // "Select Folder" makes the chosen folder the save folder (with a trailing
    // "/") and a suggestion; the box's "Clear List" drops the suggestions
    // but keeps the text.
    void selectFolderAndSuggestions() {
        QTemporaryDir dir;
        MainWindow w;
        ModalAnswerer answers;
        answers.ChooseFolder(dir.path());
        w.Saving()->SelectFolderButton()->click();
        QCOMPARE(answers.Seen(), QStringList{"Save In Folder"});
        const QString chosen = dir.path() + "/";
        QCOMPARE(QString::fromStdString(w.settings().SettingText("savefolder")), chosen);
        QComboBox* box = w.Saving()->SaveFolderBox();
        QCOMPARE(box->count(), 3);
        QCOMPARE(box->itemText(1), QStringLiteral("[Source Folder]/"));
        w.Saving()->ClearSuggestions();
        QCOMPARE(box->count(), 2);
        QCOMPARE(box->currentText(), chosen);
    }

    void profileLoadCancelledChangesNothing() {
        MainWindow w;
        ModalAnswerer answers;
        answers.Cancel();
        w.actions().loadProfile->trigger();
        QCOMPARE(answers.Seen(), QStringList{"Load Settings Profile"});
        QCOMPARE(answers.Unexpected(), 0);
    }

    // Edits in the sheets reach the store at once, and the store's reactions
    // show in the window: unticking "Do Filename Change Only" ticks "Enable
    // Filename Changer" in the first sheet.
    void sheetEditAndReaction() {
        MainWindow w;
        mirovane::app::PropertyModel* sheet = w.Sheet(0)->Model();
        const QModelIndex changer = sheet->ValueIndex("filenamechangeruse");
        QCOMPARE(changer.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCheckBox* only = w.Saving()->CheckBox("dofilenamechangeonly");
        only->setChecked(true);
        QVERIFY(w.settings().SettingChecked("dofilenamechangeonly"));
        only->setChecked(false);
        QVERIFY(w.settings().SettingChecked("filenamechangeruse"));
        QCOMPARE(changer.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));

        // A restored value shows in the saving group too.
        w.settings().SetSettingChecked("useexiforientation", true);
        QVERIFY(w.Saving()->CheckBox("useexiforientation")->isChecked());
    }
};

QTEST_MAIN(ShellTest)
#include "shell_test.moc"
