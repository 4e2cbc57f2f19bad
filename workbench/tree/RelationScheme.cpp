#include "workbench/tree/RelationScheme.h"

#include "db/Connection.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>

// ---- statements

QString KeyColumnsSql(const db::ObjectName &table)
{
    return QStringLiteral(
               "select distinct cu.COLUMN_NAME as name from INFORMATION_SCHEMA.KEY_COLUMN_USAGE cu "
               "left join INFORMATION_SCHEMA.TABLE_CONSTRAINTS tc on cu.CONSTRAINT_NAME = "
               "tc.CONSTRAINT_NAME where tc.TABLE_NAME = %1 and tc.TABLE_SCHEMA = %2 and "
               "(tc.CONSTRAINT_TYPE = 'PRIMARY KEY' or tc.CONSTRAINT_TYPE = 'FOREIGN KEY')")
        .arg(db::quoteLiteral(table.name), db::quoteLiteral(table.owner));
}

QString ReferencedTablesSql(const db::ObjectName &table)
{
    return QStringLiteral(
               "select object_name(constid) as idxname, object_name(rkeyid) as name,\r\n"
               "(select name from sysusers where uid = OBJECTPROPERTY(rkeyid, 'OwnerId')) as owner\r\n"
               "from sysreferences r (nolock)\r\n"
               "where fkeyid = object_id(%1)\r\n")
        .arg(table.literal());
}

// The owner and the name come apart, so that a name holding a "." is read as it stands.
QString ReferencingTablesSql(const db::ObjectName &table)
{
    return QStringLiteral(
               "select OBJECT_NAME(constid) as idxname, OBJECT_NAME(fkeyid) as name,\r\n"
               "(select name from sysusers where uid = OBJECTPROPERTY(fkeyid, 'OwnerId')) as owner "
               "from sysreferences\r\n"
               "where rKeyid = object_id(%1)")
        .arg(table.literal());
}

QString UniqueConstraintSql(const QString &foreignKey, const QString &owner)
{
    return QStringLiteral(
               "select UNIQUE_CONSTRAINT_NAME as name from INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS "
               "where CONSTRAINT_NAME = %1 AND CONSTRAINT_SCHEMA = %2")
        .arg(db::quoteLiteral(foreignKey), db::quoteLiteral(owner));
}

QString ConstraintColumnsSql(const db::ObjectName &table, const QString &constraint)
{
    return QStringLiteral("select cu.COLUMN_NAME as fname from INFORMATION_SCHEMA.KEY_COLUMN_USAGE cu where "
                          "cu.TABLE_NAME = %1 and cu.TABLE_SCHEMA=%2 and cu.CONSTRAINT_NAME = %3 order by "
                          "cu.ORDINAL_POSITION")
        .arg(db::quoteLiteral(table.name), db::quoteLiteral(table.owner), db::quoteLiteral(constraint));
}

namespace
{
// The trimmed values of the named columns of every row a statement returns.
QList<QStringList> readRows(db::Connection &connection, const QString &sql, const QStringList &columns)
{
    QList<QStringList> rows;
    const db::RecordsetPtr rs = connection.openQuery(sql);
    if (!rs || !rs->isOpen())
        return rows;
    for (rs->first(); !rs->eof(); rs->next()) {
        QStringList values;
        for (const QString &column : columns)
            values << rs->value(column).toString().trimmed();
        rows << values;
    }
    return rows;
}

QStringList firstColumn(const QList<QStringList> &rows)
{
    QStringList values;
    for (const QStringList &row : rows)
        values << row.value(0);
    return values;
}
} // namespace

// ---- layout

int SchemeBoxWidth(int widestText)
{
    return 8 + widestText;
}

int SchemeBoxHeight(int mostFields, int textHeight)
{
    const int n = 1 + mostFields;
    return n * textHeight + 2 * (n + 1);
}

QSize SchemeImageSize(int parents, int children, int boxWidth, int boxHeight)
{
    const int w = boxWidth;
    const int totalWidth =
        std::max({w + 5, parents * w + 5 + (parents - 1) * 10, children * w + 5 + (children - 1) * 10});
    int totalHeight = parents > 0 ? 2 * boxHeight + 55 : boxHeight + 5;
    if (children > 0)
        totalHeight += boxHeight + 50;
    return QSize(totalWidth + 5, totalHeight + 5);
}

int SchemeGap(int parents, int children, int boxWidth, int imageWidth)
{
    if (parents == children)
        return 10;
    const int n = std::min(std::max(1, parents), children);
    return (imageWidth - 10 - boxWidth * n) / (n == 1 ? 1 : n - 1);
}

SchemeLayout LayoutScheme(int parents, int children, int boxWidth, int boxHeight)
{
    const int w = boxWidth;
    const int h = boxHeight;
    SchemeLayout layout;
    layout.size = SchemeImageSize(parents, children, w, h);
    const int width = layout.size.width();
    layout.gap = SchemeGap(parents, children, w, width);
    const int parentGap = parents > children ? 10 : layout.gap;
    for (int i = 0; i < parents; ++i)
        layout.parents << QPoint(5 + i * (w + parentGap), 5);
    layout.main =
        parents == 0 ? QPoint(5 + (width - 5 - w) / 2, 5) : QPoint(5 + (width - 10 - w) / 2, h + 55);
    const int childGap = children > parents ? 10 : layout.gap;
    const int childY = h + 55 + (parents > 0 ? h + 50 : 0);
    for (int i = 0; i < children; ++i)
        layout.children << QPoint(5 + i * (w + childGap), childY);
    return layout;
}

// ---- tables

void TTableInfo::LoadKeyColumns(db::Connection &connection)
{
    Fields = firstColumn(readRows(connection, KeyColumnsSql(Table), {QStringLiteral("name")}));
}

void TTableInfo::LoadConstraintColumns(db::Connection &connection, const QString &ConstraintName)
{
    Fields = firstColumn(
        readRows(connection, ConstraintColumnsSql(Table, ConstraintName), {QStringLiteral("fname")}));
}

void TTableInfo::Draw(QPainter &canvas, int Width, int Height) const
{
    const QFontMetrics metrics(canvas.font());
    const int th = metrics.height();
    const auto textAt = [&](int x, int y, const QString &text) {
        canvas.drawText(QPoint(x, y + metrics.ascent()), text);
    };
    canvas.setPen(Qt::black);
    canvas.setBrush(Qt::white);
    canvas.drawRect(QRect(Pos, QSize(Width, Height)));
    for (int i = 0; i < Fields.size(); ++i)
        textAt(Pos.x() + 4, Pos.y() + (i + 1) * (th + 2), Fields.at(i));
    canvas.setBrush(QColor(192, 192, 192));
    canvas.drawRect(QRect(Pos, QSize(Width, th + 3)));
    textAt(Pos.x() + 4, Pos.y() + 2, Name);
    canvas.setBrush(Qt::white);
}

// ---- the diagram

TScheme::TScheme(db::Connection &connection, const db::ObjectName &table) : Main(table)
{
    Main.LoadKeyColumns(connection);

    // The tables it references, each with the key its foreign key refers to.
    const QList<QStringList> parents =
        readRows(connection, ReferencedTablesSql(table),
                 {QStringLiteral("idxname"), QStringLiteral("name"), QStringLiteral("owner")});
    for (const QStringList &row : parents)
        Parents << TTableInfo(db::ObjectName(row.at(2), row.at(1)));
    for (qsizetype i = 0; i < Parents.size(); ++i) {
        const QString key =
            firstColumn(readRows(connection, UniqueConstraintSql(parents.at(i).at(0), table.owner),
                                 {QStringLiteral("name")}))
                .value(0);
        Parents[i].LoadConstraintColumns(connection, key);
    }

    // The tables that reference it, each with its own foreign key's columns.
    const QList<QStringList> children =
        readRows(connection, ReferencingTablesSql(table),
                 {QStringLiteral("idxname"), QStringLiteral("name"), QStringLiteral("owner")});
    for (const QStringList &row : children)
        Children << TTableInfo(db::ObjectName(row.at(2), row.at(1)));
    for (qsizetype i = 0; i < Children.size(); ++i)
        Children[i].LoadConstraintColumns(connection, children.at(i).at(0));
}

QPixmap TScheme::Draw(const QFont &font, const QColor &background)
{
    const QFontMetrics metrics(font);
    QList<TTableInfo *> all{&Main};
    for (TTableInfo &t : Parents)
        all << &t;
    for (TTableInfo &t : Children)
        all << &t;
    int widest = 0;
    int mostFields = 0;
    for (const TTableInfo *t : all) {
        widest = std::max(widest, metrics.horizontalAdvance(t->Name));
        for (const QString &field : t->Fields)
            widest = std::max(widest, metrics.horizontalAdvance(field));
        mostFields = std::max(mostFields, int(t->Fields.size()));
    }
    BoxWidth = SchemeBoxWidth(widest);
    BoxHeight = SchemeBoxHeight(mostFields, metrics.height());

    const SchemeLayout layout = LayoutScheme(int(Parents.size()), int(Children.size()), BoxWidth, BoxHeight);
    Gap = layout.gap;
    for (qsizetype i = 0; i < Parents.size(); ++i)
        Parents[i].Pos = layout.parents.at(i);
    Main.Pos = layout.main;
    for (qsizetype i = 0; i < Children.size(); ++i)
        Children[i].Pos = layout.children.at(i);

    QPixmap image(layout.size);
    image.fill(background);
    QPainter canvas(&image);
    canvas.setFont(font);
    for (const TTableInfo *t : all)
        t->Draw(canvas, BoxWidth, BoxHeight);
    DrawLinks(canvas);
    return image;
}

namespace
{
// A filled black triangle whose tip is just below (x, y), pointing up into the box above.
void DrawArrowHead(QPainter &canvas, int x, int y)
{
    const QBrush brush = canvas.brush();
    canvas.setBrush(Qt::black);
    canvas.drawPolygon(QPolygon({QPoint(x, y + 1), QPoint(x - 3, y + 6), QPoint(x + 3, y + 6)}));
    canvas.setBrush(brush);
}
} // namespace

void TScheme::DrawLinks(QPainter &canvas) const
{
    canvas.setPen(Qt::black);
    const int centre = BoxWidth / 2;
    const int m = Main.Pos.x() + centre;
    const int top = Main.Pos.y();
    const int bottom = Main.Pos.y() + BoxHeight;
    for (const TTableInfo &parent : Parents) {
        const int x = parent.Pos.x() + centre;
        const int y = parent.Pos.y() + BoxHeight;
        DrawArrowHead(canvas, x, y);
        canvas.drawPolyline(QPolygon({QPoint(x, y), QPoint(x, y + 25), QPoint(m, y + 25), QPoint(m, top)}));
    }
    for (const TTableInfo &child : Children) {
        const int x = child.Pos.x() + centre;
        const int y = child.Pos.y();
        canvas.drawPolyline(
            QPolygon({QPoint(x, y), QPoint(x, y - 25), QPoint(m, y - 25), QPoint(m, bottom)}));
        DrawArrowHead(canvas, m, bottom);
    }
}
