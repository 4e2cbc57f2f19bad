#pragma once

#include "workbench/tree/RelationScheme.h"

#include <QScrollArea>

#include <memory>

class QLabel;

// The relations page's scroll box with the diagram image in it. The diagram is read once and
// drawn again whenever the font changes (the page's zoom), so the image grows with it and the
// scroll box scrolls over all of it.
class TRelationView : public QScrollArea
{
    Q_OBJECT

public:
    explicit TRelationView(QWidget *parent = nullptr);
    ~TRelationView() override;

    // Reads the diagram of the table (TScheme) and draws it. A failing statement throws and
    // leaves no diagram.
    void Load(db::Connection &connection, const db::ObjectName &table);
    // Draws the diagram again in the current font.
    void Draw();

    QLabel *Image = nullptr;
    const TScheme *Scheme() const { return FScheme.get(); }

protected:
    void changeEvent(QEvent *event) override;

private:
    std::unique_ptr<TScheme> FScheme;
};

// Shows the diagram of a table on a page (the object views' "Relations" page), in place of
// the one shown there before; the page's font is the diagram's, so zooming the page redraws
// it. Returns the view, which the page owns. A failing statement throws and leaves the page
// without a diagram.
TRelationView *ShowRelationDiagram(QWidget *page, db::Connection &connection, const db::ObjectName &table);
// Frees the diagram of the page, when the selection leaves the "Relations" node.
void ClearRelationDiagram(QWidget *page);
