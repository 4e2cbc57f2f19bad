#include "workbench/tree/RelationView.h"

#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

TRelationView::TRelationView(QWidget *parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("sbRelations"));
    Image = new QLabel;
    Image->setObjectName(QStringLiteral("Image"));
    Image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWidget(Image);
    setWidgetResizable(false);
    setBackgroundRole(QPalette::Button);
}

TRelationView::~TRelationView() = default;

void TRelationView::Load(db::Connection &connection, const db::ObjectName &table)
{
    FScheme.reset();
    Image->clear();
    FScheme = std::make_unique<TScheme>(connection, table);
    Draw();
}

void TRelationView::Draw()
{
    if (!FScheme)
        return;
    const QPixmap picture = FScheme->Draw(font(), palette().color(QPalette::Button));
    Image->move(0, 0);
    Image->setPixmap(picture);
    Image->resize(picture.size());
}

void TRelationView::changeEvent(QEvent *event)
{
    QScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        Draw();
}

void ClearRelationDiagram(QWidget *page)
{
    const auto views = page->findChildren<TRelationView *>(Qt::FindDirectChildrenOnly);
    for (TRelationView *view : views)
        delete view;
}

TRelationView *ShowRelationDiagram(QWidget *page, db::Connection &connection, const db::ObjectName &table)
{
    ClearRelationDiagram(page);
    auto view = std::make_unique<TRelationView>(page);
    view->Load(connection, table);
    if (!page->layout())
        new QVBoxLayout(page);
    page->layout()->addWidget(view.get());
    view->show();
    return view.release();
}
