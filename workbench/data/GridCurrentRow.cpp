#include "workbench/data/GridCurrentRow.h"

#include "db/RecordsetModel.h"
#include "workbench/shell/AppException.h"

#include <QItemSelectionModel>
#include <QTableView>

void linkCurrentRow(QTableView *grid, db::RecordsetModel *model)
{
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, model,
                     guard(
                         [model](const QModelIndex &current, const QModelIndex &) {
                             const db::RecordsetPtr rs = model->recordset();
                             if (rs && current.isValid() && current.row() < rs->recordCount() &&
                                 current.row() != rs->recNo())
                                 rs->setRecNo(current.row());
                         },
                         grid));
    QObject::connect(model, &db::RecordsetModel::currentRecordChanged, grid, [grid, model](int recNo) {
        const QModelIndex current = grid->currentIndex();
        if (recNo < 0 || recNo >= model->rowCount() || (current.isValid() && current.row() == recNo))
            return;
        grid->selectionModel()->setCurrentIndex(model->index(recNo, qMax(0, current.column())),
                                                QItemSelectionModel::ClearAndSelect);
    });
}
