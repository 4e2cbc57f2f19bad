/*
 * Tests the shell's small windows and the helpers behind them: the wait window, the error, pick
 * list, note and About dialogs, and the conversions from variants. A dialog that would wait for a
 * user is met by a ModalBox::ScopedAnswerer: its callback gets the dialog, copies what the test
 * needs into locals and returns the result code, and the checks run once the call under test has
 * returned. The answerer must therefore exist before that call. Tests with a _data slot run once
 * for each row. Settings and the application icon are shared by the process, so the tests that set
 * them clear them again before their checks.
 */
#include "platform/ModalBox.h"
#include "workbench/shell/AboutBox.h"
#include "workbench/shell/FrmError.h"
#include "workbench/shell/FrmList.h"
#include "workbench/shell/FrmNBWind.h"
#include "workbench/shell/FrmReview.h"
#include "workbench/shell/FrmWait.h"
#include "workbench/shell/VarNull.h"

#include "tests/TestGuard.h"
#include "ui_AboutBox.h"
#include "ui_FrmList.h"
#include "ui_FrmWait.h"

#include <QFontMetrics>
#include <QListWidget>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

// Reaches the wait window's close handler with an event as the window system sends it.
struct WaitProbe : TFrmWait {
    using TFrmWait::closeEvent;
};

class TestShellDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot once, ahead of the first test, so the mode is already on when
    // aboutLinksFromSettings writes its keys.
    void initTestCase()
    {
        // The settings of the test run, not the user's.
        QStandardPaths::setTestModeEnabled(true);
    }

    void waitCaption_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << QString() << QStringLiteral("Please wait...");
        QTest::newRow("given") << QStringLiteral("Reading logins...") << QStringLiteral("Reading logins...");
    }
    // ShowWait is given only a maximum and a caption, yet the live main window must be disabled
    // while the wait is up and enabled again after the close.
    void waitCaption()
    {
        QFETCH(QString, caption);
        QFETCH(QString, shown);
        TFrmReview main;
        main.show();
        // The QPointer turns null when the window is destroyed, which is how the last check can
        // ask about a window that no longer exists.
        QPointer<TFrmWait> wait = ShowWait(5, caption);
        QCOMPARE(wait->ui()->stCaption->text(), shown);
        QCOMPARE(wait->ui()->prBar->maximum(), 5);
        QVERIFY(wait->isVisible());
        QVERIFY(!main.isEnabled());
        QCOMPARE(wait->windowModality(), Qt::ApplicationModal);
        // Closing enables the main window before close() returns, so that is checked directly. The
        // window itself may be destroyed later from the event loop, so that check retries while
        // events run.
        wait->close();
        QVERIFY(main.isEnabled());
        QTRY_VERIFY(wait.isNull());
    }

    // The points are the four corners and the middle of each side of a 542 by 40 window, whose
    // last pixels are 541 and 39. With (1, 1) already in the panel's colour, the frame can be only
    // one pixel thick there.
    void waitWindowHasABlackFrame()
    {
        TFrmReview main;
        main.show();
        // Declared after the main window, so the guard is destroyed first and the main window
        // still exists when the wait ends.
        WaitGuard wait(5);
        QCOMPARE(wait.get()->size(), QSize(542, 40));
        QVERIFY(wait.get()->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(wait.get()->windowFlags() & Qt::WindowStaysOnTopHint);
        // The pixel positions hold at a device pixel ratio of 1. At a ratio of 2 the grabbed image
        // would be 1084 by 80 and x = 541 would lie near its middle.
        const QImage image = wait.get()->grab().toImage();
        const QColor black(Qt::black);
        for (const QPoint &edge : {QPoint(0, 0), QPoint(541, 0), QPoint(0, 39), QPoint(541, 39),
                                   QPoint(270, 0), QPoint(270, 39), QPoint(0, 20), QPoint(541, 20)})
            QCOMPARE(image.pixelColor(edge), black);
        // Inside the frame, the grey panel.
        QCOMPARE(image.pixelColor(1, 1), wait.get()->palette().color(QPalette::Window));
    }

    void onlyTheCallerClosesTheWait()
    {
        TFrmReview main;
        main.show();
        WaitGuard wait(3);
        QPointer<TFrmWait> window = wait.get();
        // Escape and the window system's close leave the window up and the main window
        // disabled; the loop goes on stepping it.
        QTest::keyClick(window.data(), Qt::Key_Escape);
        // A using declaration keeps the member's own class, so &WaitProbe::closeEvent is a pointer
        // to a member of TFrmWait and may be called on this window, which is not a WaitProbe.
        QCloseEvent byWindowSystem;
        QSpontaneKeyEvent::setSpontaneous(&byWindowSystem);
        (window->*(&WaitProbe::closeEvent))(&byWindowSystem); // sendEvent would make it non-spontaneous
        // An event starts out accepted, so finding it not accepted shows that the handler itself
        // refused the close.
        QVERIFY(!byWindowSystem.isAccepted());
        // Carries out any deletion already queued with deleteLater. Without this, a window about
        // to be deleted would still pass the checks that follow.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(!main.isEnabled());
        // The position goes from 0 to 1: neither refused close moved the bar or cut the guard off
        // from its window.
        wait.step();
        QCOMPARE(window->Position(), 1);
        // The caller's close ends it.
        window->close();
        // The guard is still in scope here, so its destructor runs after the window has been
        // closed and destroyed, and has to cope with that.
        QVERIFY(main.isEnabled());
        QTRY_VERIFY(window.isNull());
    }

    // With a maximum of 3 the position goes to 1, is set to 3 and stays there through two more
    // steps. Setting -4 gives 0 and setting 40 gives 3, so both ends are clamped.
    void stepsStopAtTheMaximum()
    {
        TFrmReview main;
        WaitGuard wait(3);
        wait.step();
        QCOMPARE(wait.get()->Position(), 1);
        wait.setPos(3);
        wait.step();
        wait.step();
        QCOMPARE(wait.get()->Position(), 3);
        wait.setPos(-4);
        QCOMPARE(wait.get()->Position(), 0);
        wait.setPos(40);
        QCOMPARE(wait.get()->Position(), 3);
    }

    // Leaving the block by an exception destroys the guard during unwinding, and that alone must
    // close the window and enable the main window.
    void waitClosesWhenTheLoopThrows()
    {
        TFrmReview main;
        main.show();
        // Declared outside the try block so that it outlives the guard and can tell whether the
        // window was destroyed.
        QPointer<TFrmWait> seen;
        int steps = 0;
        try {
            WaitGuard wait(10, QStringLiteral("Checking tables..."));
            seen = wait.get();
            for (int i = 0; i < 10; ++i) {
                QVERIFY(!main.isEnabled());
                // Steps are counted for i = 0 to 3, and the throw at i = 4 comes before the fifth
                // step, which gives the 4 checked below.
                if (i == 4)
                    throw std::runtime_error("the server went away");
                wait.step();
                ++steps;
            }
            QFAIL("the loop should have thrown");
        } catch (const std::runtime_error &) {
        }
        QCOMPARE(steps, 4);
        QVERIFY(main.isEnabled());
        QTRY_VERIFY(seen.isNull());
    }

    // A typed null and a variant without a value both give empty text. QCOMPARE treats a null
    // QString and an empty one as equal, so these rows don't tell the two apart. Milliseconds
    // appear only when they aren't zero, padded to three digits: 90 gives ".090".
    void varToStrNull_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        // Qt Test checks the type of each value against its column. The typed parameters convert
        // the arguments first, so every row matches; the other row helpers serve the same end.
        const auto row = [](const char *tag, const QVariant &value, const QString &text) {
            QTest::newRow(tag) << value << text;
        };
        // clang-format off
        row("null", QVariant(QMetaType::fromType<int>()), QString());
        row("no value", QVariant(), QString());
        row("integer", QVariant(12), QStringLiteral("12"));
        row("text", QVariant(QStringLiteral("dbo")), QStringLiteral("dbo"));
        row("empty text", QVariant(QString(QLatin1String(""))), QString());
        row("bit set", QVariant(true), QStringLiteral("True"));
        row("bit clear", QVariant(false), QStringLiteral("False"));
        row("datetime", QVariant(QDateTime(QDate(2003, 4, 5), QTime(6, 7, 8))), QStringLiteral("2003-04-05 06:07:08"));
        row("datetime with milliseconds", QVariant(QDateTime(QDate(2003, 4, 5), QTime(6, 7, 8, 90))), QStringLiteral("2003-04-05 06:07:08.090"));
        // clang-format on
    }
    void varToStrNull()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(VarToStrNull(value), text);
    }

    // Null and empty text differ here: null gives the caller's default, -1, while empty text
    // raises. Blanks around a number are allowed, so " 17 " gives 17. In the raising rows the
    // result of 0 is never reached when the conversion throws as expected.
    void varToIntNull_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("raises");
        QTest::newRow("null gives the default") << QVariant(QMetaType::fromType<QString>()) << -1 << false;
        QTest::newRow("integer") << QVariant(42) << 42 << false;
        QTest::newRow("number text") << QVariant(QStringLiteral(" 17 ")) << 17 << false;
        QTest::newRow("not a number") << QVariant(QStringLiteral("abc")) << 0 << true;
        QTest::newRow("empty text") << QVariant(QString(QLatin1String(""))) << 0 << true;
    }
    void varToIntNull()
    {
        QFETCH(QVariant, value);
        QFETCH(int, result);
        QFETCH(bool, raises);
        try {
            QCOMPARE(VarToIntNull(value, -1), result);
            // Reached only when the conversion returned, so a row that should have raised fails
            // here. An unexpected throw fails at the first check in the handler.
            QVERIFY(!raises);
        } catch (const EConvertError &e) {
            QVERIFY2(raises, e.what());
            // The message quotes the text as it was given, so "abc" leads to "'abc' is not a valid
            // integer value" and empty text to a pair of quotes with nothing between them.
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("'%1' is not a valid integer value").arg(value.toString()));
        }
    }

    // The default of 2.5 is used for a null only; a stored number or a number in text wins over
    // it, and text that is no number raises instead of falling back to it.
    void varToFloatNull()
    {
        QCOMPARE(VarToFloatNull(QVariant(QMetaType::fromType<double>()), 2.5), 2.5);
        QCOMPARE(VarToFloatNull(QVariant(0.125), 2.5), 0.125);
        QCOMPARE(VarToFloatNull(QVariant(QStringLiteral("1.5")), 0), 1.5);
        QVERIFY_THROWS_EXCEPTION(EConvertError, VarToFloatNull(QVariant(QStringLiteral("x")), 0));
    }

    // Rows 3 and 1 are selected in that order but expected as "titles", "stores": the result
    // follows the list, not the order of selection. Accepting with nothing selected empties the
    // list and still returns true, while closing returns false and leaves all four names, even
    // with row 0 selected.
    void selectFromList_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QList<int>>("selectRows");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("items");
        const auto row = [](const char *tag, const int &answer, const QList<int> &selectRows,
                            const bool &result, const QStringList &items) {
            QTest::newRow(tag) << answer << selectRows << result << items;
        };
        const QStringList all{"authors", "titles", "sales", "stores"};
        // clang-format off
        row("apply two", int(QDialog::Accepted), QList<int>{3, 1}, true, QStringList{"titles", "stores"});
        row("apply none", int(QDialog::Accepted), QList<int>{}, true, QStringList{});
        row("close", int(QDialog::Rejected), QList<int>{0}, false, all);
        // clang-format on
    }
    // SelectFromList offers the strings of the list it is given and, on acceptance, replaces that
    // same list with the chosen ones.
    void selectFromList()
    {
        QFETCH(int, answer);
        QFETCH(QList<int>, selectRows);
        QFETCH(bool, result);
        QFETCH(QStringList, items);
        QStringList list{"authors", "titles", "sales", "stores"};
        QStringList offered;
        QString title;
        ModalBox::ScopedAnswerer answerer([&](QDialog *box) {
            auto *pick = qobject_cast<TFrmList *>(box);
            // With any other dialog the title stays empty, so the test fails on the title instead
            // of following a null pointer.
            if (!pick)
                return int(QDialog::Rejected);
            title = pick->windowTitle();
            for (int i = 0; i < pick->ui()->lbMain->count(); ++i)
                offered.append(pick->ui()->lbMain->item(i)->text());
            // "apply two" needs both selections to hold at once, so the list must allow more than
            // one selected row.
            for (int row : selectRows)
                pick->ui()->lbMain->item(row)->setSelected(true);
            return answer;
        });
        QCOMPARE(SelectFromList(list), result);
        QCOMPARE(title, QStringLiteral("Select List"));
        QCOMPARE(offered, (QStringList{"authors", "titles", "sales", "stores"}));
        QCOMPARE(list, items);
    }

    // The tag picks the call to make and the column holds the class name expected from it. The
    // test sends any tag it doesn't know to the pick list, so a new row needs its own branch
    // there.
    void dialogsCentreOnTheMainWindow_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("error text") << "TFrmError";
        QTest::newRow("server errors") << "TFrmError";
        QTest::newRow("pick list") << "TFrmList";
    }
    void dialogsCentreOnTheMainWindow()
    {
        QFETCH(QString, dialog);
        TFrmReview main;
        main.setGeometry(60, 40, 839, 568);
        main.show();
        // Another window is the active one: the dialogs still come up over the main window.
        QWidget other;
        other.setGeometry(900, 600, 300, 200);
        other.show();
        QApplication::setActiveWindow(&other);
        QString shown;
        QRect placed;
        ModalBox::ScopedAnswerer answerer([&](QDialog *box) {
            shown = QString::fromLatin1(box->metaObject()->className());
            // Read while the dialog is being answered, so the dialog has to be in its place before
            // the callback runs.
            placed = box->frameGeometry();
            return int(QDialog::Rejected);
        });
        const QString row = QString::fromLatin1(QTest::currentDataTag());
        if (row == QLatin1String("error text")) {
            ShowErrorText(QStringLiteral("Nothing to do!!"));
        } else if (row == QLatin1String("server errors")) {
            const std::runtime_error failure("Execute SQL Error!");
            ShowAdoErrors(&failure, db::ErrorList{});
        } else {
            QStringList items{"authors", "titles"};
            SelectFromList(items);
        }
        QCOMPARE(shown, dialog);
        // The offsets in x and y are added, so one pixel in one direction is allowed for rounding.
        // A frameless main window at the geometry set above has its centre at (479, 323), the half
        // pixel in y being dropped; the other window's would be near (1049, 699).
        QVERIFY2((placed.center() - main.frameGeometry().center()).manhattanLength() <= 1,
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(placed.x())
                                .arg(placed.y())
                                .arg(placed.width())
                                .arg(placed.height())));
    }

    // Six lines keep the height of 113 passed in and a seventh gives 245. The longest line goes by
    // its number of characters, and the last of equals wins: "WWWW" and "iiii" tie, so the
    // narrower "iiii" sets the width. At x = 1260 only 20 of 1280 pixels remain, less than the 30
    // added to the text, so that row is cut with any font.
    void noteWindowSize_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("pointX");
        QTest::addColumn<QString>("widest");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("cut");
        const auto row = [](const char *tag, const QStringList &lines, const int &pointX,
                            const QString &widest, const int &height, const bool &cut) {
            QTest::newRow(tag) << lines << pointX << widest << height << cut;
        };
        // clang-format off
        row("three lines", QStringList{"a", "spid 52 blocked", "b"}, 100, "spid 52 blocked", 113, false);
        row("seven short lines", QStringList{"1", "2", "3", "4", "5", "6", "7"}, 100, "7", 245, false);
        row("six lines keep the design height", QStringList{"1", "2", "3", "4", "5", "6"}, 0, "6", 113, false);
        row("last of equally long lines", QStringList{"WWWW", "iiii"}, 0, "iiii", 113, false);
        row("near the right edge", QStringList{"a rather long line of the input buffer"}, 1260, "", 113, true);
        // clang-format on
    }
    void noteWindowSize()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, pointX);
        QFETCH(QString, widest);
        QFETCH(int, height);
        QFETCH(bool, cut);
        const QFontMetrics metrics(QApplication::font());
        // The leading :: is needed because this slot has the same name as the function it tests
        // and would hide it. aboutVersionText is called in the same way.
        const QSize size = ::noteWindowSize(lines, metrics, 1280, pointX, 113);
        QCOMPARE(size.height(), height);
        if (cut)
            QCOMPARE(size.width(), 1280 - pointX);
        else
            QCOMPARE(size.width(), metrics.horizontalAdvance(widest) + 30);
    }

    void noteWindowShowsTheText()
    {
        QString shown;
        QRect placed;
        ModalBox::ScopedAnswerer answerer([&](QDialog *box) {
            if (auto *note = qobject_cast<TFrmNBWind *>(box)) {
                // The text box is found by its object name, so renaming mmText in the form would
                // make this lookup return null.
                shown = note->findChild<QPlainTextEdit *>(QStringLiteral("mmText"))->toPlainText();
                placed = note->geometry();
            }
            return int(QDialog::Rejected);
        });
        // Both kinds of line break count: two "\r\n" and four "\n" make seven lines, hence the
        // taller window.
        ShowNoteWindow(QPoint(40, 30), QStringLiteral("line one\r\nline two\r\n3\n4\n5\n6\n7"));
        QCOMPARE(shown, QStringLiteral("line one\nline two\n3\n4\n5\n6\n7"));
        QCOMPARE(placed.topLeft(), QPoint(40, 30));
        QCOMPARE(placed.height(), 245);

        // Six lines and a closing line break are six lines: the design height stays.
        ShowNoteWindow(QPoint(40, 30), QStringLiteral("1\r\n2\r\n3\r\n4\r\n5\r\nselect 6\r\n"));
        QCOMPARE(shown, QStringLiteral("1\n2\n3\n4\n5\nselect 6"));
        QCOMPARE(placed.height(), 113);
    }

    // While a window that stays on top runs its handlers, a box it raises is that window's
    // child for the showing (so the window system keeps it above and gives it the keys), and
    // gets its own parent back afterwards; a box inside the window, or raised while the window
    // is hidden, is left as it is.
    void boxesOpenAboveTheOwner_data()
    {
        QTest::addColumn<QString>("parent"); // "main", "owner's child" or "none"
        QTest::addColumn<bool>("ownerShown");
        QTest::addColumn<bool>("movedToOwner");
        QTest::newRow("main window's box") << "main" << true << true;
        QTest::newRow("box without a parent") << "none" << true << true;
        QTest::newRow("box inside the owner") << "owner's child" << true << false;
        QTest::newRow("owner hidden") << "main" << false << false;
    }
    void boxesOpenAboveTheOwner()
    {
        QFETCH(QString, parent);
        QFETCH(bool, ownerShown);
        QFETCH(bool, movedToOwner);
        // The order of these locals matters. The box sits on the stack and has one of the earlier
        // widgets as its parent; destroyed first, it leaves that parent before the parent deletes
        // its children.
        QWidget main;
        main.show();
        QWidget owner(&main, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        auto *ownersChild = new QWidget(&owner);
        owner.setVisible(ownerShown);
        QWidget *before = parent == "main" ? &main : parent == "none" ? nullptr : ownersChild;
        QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("Go on?"),
                        QMessageBox::Yes | QMessageBox::No, before);
        QWidget *whileShown = nullptr;
        QWindow *transientWhileShown = nullptr;
        ModalBox::ScopedAnswerer answer([&](QDialog *shown) {
            // The callback shows the box itself because windowHandle() is null until the native
            // window exists, and the transient parent is read from that handle.
            shown->show();
            whileShown = shown->parentWidget();
            transientWhileShown = shown->windowHandle()->transientParent();
            shown->hide();
            return int(QMessageBox::No);
        });
        {
            // The owner applies only inside this block, so the checks after it see the box as it
            // was left once the owner was gone.
            const ModalBox::ScopedOwner above(&owner);
            QCOMPARE(ModalBox::exec(&box), int(QMessageBox::No));
        }
        QCOMPARE(whileShown, movedToOwner ? &owner : before);
        if (movedToOwner)
            QCOMPARE(transientWhileShown, owner.windowHandle());
        QCOMPARE(box.parentWidget(), before);
        // Changing a widget's parent without passing its flags turns it into an embedded child.
        // This catches a way back that loses them, and the setParent call below passes them for
        // the same reason.
        QVERIFY(box.isWindow());
        // No owner: nothing moves.
        box.setParent(&main, box.windowFlags());
        ModalBox::exec(&box);
        QCOMPARE(whileShown, &main);
    }

    void aboutVersionText_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("text");
        const auto row = [](const char *tag, const QString &version, const QString &text) {
            QTest::newRow(tag) << version << text;
        };
        // clang-format off
        row("four parts", "2.1.0.57", "Version 2.1 Build(0.57)");
        row("three parts", "0.1.0", "Version 0.1 Build(0.0)");
        row("none", "", "Version 0.0 Build(0.0)");
        // clang-format on
    }
    void aboutVersionText()
    {
        QFETCH(QString, version);
        QFETCH(QString, text);
        QCOMPARE(::aboutVersionText(version), text);
    }

    void aboutLinksFromSettings()
    {
        QSettings settings(QStringLiteral("KestrumSoft"), QStringLiteral("BrontalMS"));
        settings.setValue(QStringLiteral("About/Web"), QStringLiteral("www.example.org/brontal"));
        settings.setValue(QStringLiteral("About/Mail"), QStringLiteral("support@example.org"));
        // Writes the values out before the About box is opened to read them.
        settings.sync();
        QString web, mail;
        bool webShown = false;
        ModalBox::ScopedAnswerer answerer([&](QDialog *box) {
            if (auto *about = qobject_cast<TAboutBox *>(box)) {
                web = about->ui()->lblWeb->text();
                mail = about->ui()->lblMail->text();
                // Asks for the label's own hidden state. isVisible() would also be false if the
                // dialog around it weren't on screen.
                webShown = !about->ui()->lblWeb->isHidden();
            }
            return int(QDialog::Accepted);
        });
        ShowAboutBox();
        // Removing the group takes both keys with it. It comes before the checks because a failed
        // check returns at once and would leave them behind.
        settings.remove(QStringLiteral("About"));
        QCOMPARE(web, QStringLiteral("www.example.org/brontal"));
        QCOMPARE(mail, QStringLiteral("support@example.org"));
        QVERIFY(webShown);
        QCOMPARE(aboutLinkAddress(mail, true), QStringLiteral("mailto:support@example.org"));
        QCOMPARE(aboutLinkAddress(web, false), web);
    }

    // The program's own icon is drawn from its SVG at every size the desktop asks for, and
    // the About box shows the application's icon.
    void applicationIconInTheAboutBox()
    {
        const QIcon icon = applicationIcon();
        QVERIFY(!icon.isNull());
        for (const int size : {16, 32, 64}) {
            const QImage image = icon.pixmap(size).toImage();
            QCOMPARE(image.size(), QSize(size, size));
            // The tile's middle is drawn, its outer corner is left clear.
            QVERIFY(qAlpha(image.pixel(size / 2, size / 2)) > 200);
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        }
        // The About box takes its picture from the application's icon, so the icon is set for this
        // one call and cleared before the checks can return early.
        QApplication::setWindowIcon(icon);
        QImage shown;
        ModalBox::ScopedAnswerer answerer([&](QDialog *box) {
            if (auto *about = qobject_cast<TAboutBox *>(box))
                shown = about->ui()->imgProgramIcon->pixmap().toImage();
            return int(QDialog::Accepted);
        });
        ShowAboutBox();
        QApplication::setWindowIcon(QIcon());
        QCOMPARE(shown.size(), QSize(32, 32));
        // Images in different formats don't compare equal even when they look the same, so both
        // sides are brought to one format first.
        QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32),
                 icon.pixmap(32).toImage().convertToFormat(QImage::Format_ARGB32));
    }
};

// The .moc include holds the meta-object code for the Q_OBJECT class defined in this .cpp file, so
// it has to follow the class.
BRONTAL_TEST_MAIN(TestShellDialogs)
#include "tst_shell_dialogs.moc"
