#pragma once

#include "workbench/shell/SQLErrors.h"

#include <QDialog>

#include <memory>

namespace Ui
{
class TFrmError;
}

// The error window: a message, a connection's error entries and a note, or a plain text,
// one caption and value a row.
class TFrmError : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmError(QWidget *parent = nullptr);
    ~TFrmError() override;

    void SetRows(const QList<ErrorRow> &rows);
    QList<ErrorRow> Rows() const;

    Ui::TFrmError *ui() const { return m_ui.get(); }

    // Ctrl+C: the value of the selected row to the clipboard; nothing without a selection.
    void CopySelectedValue();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitValues();

    std::unique_ptr<Ui::TFrmError> m_ui;
};

// Shows the error window for an exception (or none) with the entries the exception carries
// from its own connection, else the session connection's, and a note.
void ShowAdoErrors(const std::exception *e, const db::ErrorList &sessionErrors, const QString &note = {});
void ShowAdoErrors(const std::exception *e, const db::Connection *session, const QString &note = {});

// Shows the error window for a plain text, one row a line.
void ShowErrorText(const QString &text, const QString &note = {});
