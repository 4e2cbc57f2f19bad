#pragma once

#include "db/Connection.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QString>
#include <QTest>

// What the data layer says when the server at this address refuses the login: the text a
// refused connect must show, whatever the driver's wording.
inline QString RefusedLoginMessage(const QString &address)
{
    db::Connection probe;
    try {
        probe.open(QStringLiteral("Data Source=%1;User ID=sa;Password=wrong").arg(address));
    } catch (const db::DbException &e) {
        return e.message();
    }
    return QStringLiteral("the login was not refused");
}

// Picks an entry of a combo box's list the way the user does: open the list, move to the
// entry, press Enter.
inline void chooseFromList(QComboBox *box, const QString &text)
{
    box->showPopup();
    QAbstractItemView *view = box->view();
    view->setCurrentIndex(box->model()->index(box->findText(text), box->modelColumn()));
    QTest::keyClick(view, Qt::Key_Return);
}

inline QStringList itemTexts(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}
