#pragma once

#include "db/ObjectName.h"

#include <QFont>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QStringList>

class QPainter;
namespace db
{
class Connection;
}

// The relation diagram of a table: the tables it references in a row on top, the table in
// the middle, the tables that reference it in a row below, each a box with its name in a grey
// title bar and its key columns, joined by lines with arrow heads that point at the
// referenced table.

// The statements the diagram reads with. Names enter them as string literals; a table given
// to object_id() is quoted first.
QString KeyColumnsSql(const db::ObjectName &table);
QString ReferencedTablesSql(const db::ObjectName &table);
QString ReferencingTablesSql(const db::ObjectName &table);
QString UniqueConstraintSql(const QString &foreignKey, const QString &owner);
QString ConstraintColumnsSql(const db::ObjectName &table, const QString &constraint);

// Where the boxes go, for P parents and C children of one width w and height h: the image
// size, the spacing of the sparser row and the top-left corner of every box.
struct SchemeLayout {
    QSize size;
    int gap = 0;
    QList<QPoint> parents;
    QPoint main;
    QList<QPoint> children;
};
// The box width: 8 + the widest name or field of any table.
int SchemeBoxWidth(int widestText);
// The box height for the largest field count and the text height of "WWW".
int SchemeBoxHeight(int mostFields, int textHeight);
// The image size (the diagram's extent + 5 each way).
QSize SchemeImageSize(int parents, int children, int boxWidth, int boxHeight);
// The spacing of the row with fewer boxes, so that its last box ends 5 pixels from the right;
// 10 when both rows hold as many.
int SchemeGap(int parents, int children, int boxWidth, int imageWidth);
SchemeLayout LayoutScheme(int parents, int children, int boxWidth, int boxHeight);

// One table of the diagram.
class TTableInfo
{
public:
    TTableInfo() = default;
    explicit TTableInfo(const db::ObjectName &table) : Table(table), Name(table.caption()) {}

    db::ObjectName Table;
    QString Name; // owner.name
    QPoint Pos;
    QStringList Fields;

    // Every column of the table's primary key and foreign keys, once, in the server's order.
    void LoadKeyColumns(db::Connection &connection);
    // The columns of one of the table's constraints, in key order.
    void LoadConstraintColumns(db::Connection &connection, const QString &ConstraintName);
    void Draw(QPainter &canvas, int Width, int Height) const;
};

class TScheme
{
public:
    // Reads the table, its parents with the key each refers to and its children with their
    // own foreign keys. A failing statement throws; nothing is kept then.
    TScheme(db::Connection &connection, const db::ObjectName &table);

    // Lays out and draws the diagram in the font; the image is sized to it.
    QPixmap Draw(const QFont &font, const QColor &background);

    int Gap = 0;
    int BoxHeight = 0;
    int BoxWidth = 0;
    TTableInfo Main;
    QList<TTableInfo> Parents;
    QList<TTableInfo> Children;

private:
    void DrawLinks(QPainter &canvas) const;
};
