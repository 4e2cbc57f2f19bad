#include "workbench/tree/NavHistory.h"

void NavHistory::record(QTreeWidgetItem *node)
{
    if (m_nodes.size() >= MaxLength)
        m_nodes.removeFirst();
    m_nodes.append(node);
    m_index = int(m_nodes.size()) - 1;
}

QTreeWidgetItem *NavHistory::move(int direction)
{
    const int target = m_index + (direction < 0 ? -1 : 1);
    if (m_index < 0 || target < 0 || target >= m_nodes.size())
        return nullptr;
    m_index = target;
    return m_nodes.at(m_index);
}

void NavHistory::forget(const QTreeWidgetItem *node)
{
    for (int i = int(m_nodes.size()) - 1; i >= 0; --i) {
        if (m_nodes.at(i) != node)
            continue;
        m_nodes.removeAt(i);
        if (i <= m_index && (i < m_index || m_index > 0))
            --m_index;
    }
    if (m_nodes.isEmpty())
        m_index = -1;
}
