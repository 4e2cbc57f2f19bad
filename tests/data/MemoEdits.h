#pragma once

// Keys pressed in an editor as a user presses them, and edits of a memo whose text before and
// after the edit can be matched in more than one way: the form view's memo and the field value
// viewer both give back the line ends the user did not type.

#include <QKeySequence>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

// Types the text key by key; a character beyond ASCII arrives as a key that carries it, as
// from a keyboard layout that has it.
inline void typeText(QWidget *editor, const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(editor, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Presses the keys in order: a single character is typed, a longer text is a key by its name
// ("Ctrl+End", "Return", "Backspace").
inline void pressKeys(QWidget *editor, const QStringList &keys)
{
    for (const QString &key : keys) {
        if (key.size() == 1)
            typeText(editor, key);
        else
            QTest::keySequence(editor, QKeySequence(key));
    }
}

// Rows of a table with the columns value (QString), keys (QStringList) and the value stored
// after the keys (QString): a character typed or deleted beside characters equal to it (a
// line break among line breaks), at the start, at the end and on either side of a line end.
// The shown and edited texts then share a start and an end that together are longer than the
// shorter text; only the part the keys changed may differ from the value.
inline void addNeighbourEditRows()
{
    const auto row = [](const char *tag, const QString &value, const QStringList &keys,
                        const QString &stored) { QTest::newRow(tag) << value << keys << stored; };
    row("typed at the start, as its neighbour", "aa\r\nb", {"Ctrl+Home", "a"}, "aaa\r\nb");
    row("typed at the end, as its neighbour", "a\r\nbb", {"Ctrl+End", "b"}, "a\r\nbbb");
    row("typed before a line end, as its neighbours", "bb\r\nbb", {"Ctrl+Home", "End", "b"}, "bbb\r\nbb");
    row("typed after a line end, as its neighbours", "bb\r\nbb", {"Ctrl+Home", "Down", "Home", "b"},
        "bb\r\nbbb");
    row("line break typed among line breaks", "a\r\n\r\nb", {"Ctrl+Home", "Down", "Return"},
        "a\r\n\r\n\r\nb");
    row("deleted at the start, as its neighbour", "aa\r\nb", {"Ctrl+Home", "Del"}, "a\r\nb");
    row("deleted at the end, as its neighbour", "a\r\nbb", {"Ctrl+End", "Backspace"}, "a\r\nb");
    row("deleted before a line end, as its neighbours", "1000\r\nx", {"Ctrl+Home", "End", "Backspace"},
        "100\r\nx");
    row("deleted after a line end, as its neighbours", "bb\r\nbb", {"Ctrl+Home", "Down", "Home", "Del"},
        "bb\r\nb");
    row("line break deleted among line breaks", "a\r\n\r\n\r\nb", {"Ctrl+Home", "Down", "Del"}, "a\r\n\r\nb");
}
