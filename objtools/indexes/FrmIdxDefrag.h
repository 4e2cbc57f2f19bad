#pragma once

#include "objtools/indexes/ExtentMap.h"

#include <QDialog>
#include <QPixmap>

#include <array>
#include <memory>

namespace Ui
{
class TfrmIdxDefrag;
}

// The map of an index's pages: the cells of the rows in view are drawn straight from the
// byte array of the extent data, so a map of any size scrolls at the same speed.
class ExtentMapView : public QWidget
{
    Q_OBJECT

public:
    explicit ExtentMapView(QWidget *parent = nullptr);
    void setData(const ExtentData *data);
    // The seven cell images, 10 x 10.
    static const std::array<QPixmap, 7> &cellImages();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const ExtentData *m_data = nullptr;
    int FLabelWidth = 20;
};

// "Index fragmentation": where the extents of one index or statistics entry lie, as a table
// with totals and as a map of pages, 80 to a row. Modal; reads on a connection of its own.
class TfrmIdxDefrag : public QDialog
{
    Q_OBJECT

public:
    TfrmIdxDefrag(const db::ObjectName &table, const QString &entryName, QWidget *parent = nullptr);
    ~TfrmIdxDefrag() override;

    // Reads the extents over a connection made from the connection string; a failure ends the
    // load where it happened and is said in the totals strip.
    void LoadExtents(const QString &connectionString, const QString &dbName);
    const ExtentData &Data() const { return m_data; }

    std::unique_ptr<Ui::TfrmIdxDefrag> ui;
    ExtentMapView *pb = nullptr;

private:
    void showData();

    db::ObjectName FTable;
    QString FIndex;
    ExtentData m_data;
};

// Opens the extent map of an entry of a table, modal, reading over a copy of the session's
// connection string.
void ShowIndexExtents(const db::ObjectName &table, const QString &entryName);
