#pragma once

#include <QList>

class QTreeWidgetItem;

// The back and forward history of the object tree: at most nine nodes and a current place.
// Recording appends after the newest entry (it never cuts the forward part away) and drops
// the oldest entry once nine are kept. Nodes that the tree deletes are forgotten first, so a
// move never lands on a deleted node.
class NavHistory
{
public:
    static constexpr int MaxLength = 9;

    void record(QTreeWidgetItem *node);
    // Moves one place back (-1) or forward (1) and returns the node there; nullptr when the
    // history is already at that end.
    QTreeWidgetItem *move(int direction);
    // Removes every entry of the node. The current place stays on the same entry, or on the
    // one before it when that entry itself goes.
    void forget(const QTreeWidgetItem *node);

    const QList<QTreeWidgetItem *> &nodes() const { return m_nodes; }
    int index() const { return m_index; }
    QTreeWidgetItem *current() const { return m_index >= 0 ? m_nodes.at(m_index) : nullptr; }

private:
    QList<QTreeWidgetItem *> m_nodes;
    int m_index = -1;
};
