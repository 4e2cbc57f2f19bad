#include "objtools/extsp/ExtSPRules.h"

#include "db/ObjectName.h"

#include <QRegularExpression>

bool extSPRowShown(const QString &filter, const QString &dll)
{
    if (filter.isEmpty() || filter == QLatin1String(AllDlls))
        return true;
    return filter.trimmed() == dll.trimmed();
}

QStringList extSPDllItems(const QStringList &dlls)
{
    QStringList items{QLatin1String(AllDlls)};
    for (const QString &dll : dlls) {
        const QString name = dll.trimmed();
        if (!items.contains(name, Qt::CaseInsensitive))
            items << name;
    }
    return items;
}

QString extSPDropStatement(const QString &procedure)
{
    return QStringLiteral("master..sp_dropextendedproc ") + db::quoteLiteral(procedure);
}

bool extSPCanUnload(const QString &dllText)
{
    return !dllText.isEmpty() && dllText != QLatin1String(AllDlls) && dllText.contains(u'.');
}

QString extSPUnloadName(const QString &dllText)
{
    const QString file = extSPFileName(dllText.trimmed());
    const qsizetype dot = file.lastIndexOf(u'.');
    const QString name = dot < 0 ? file : file.left(dot);
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_#@$-]+$"));
    return plain.match(name).hasMatch() ? name : QString();
}

QString extSPUnloadStatement(const QString &dllName)
{
    return QStringLiteral("DBCC ") + dllName + QStringLiteral(" (FREE)");
}

QString extSPFileName(const QString &path)
{
    const qsizetype slash = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    return path.mid(slash + 1);
}

QString extSPRegisterBatch(const QStringList &procedures, const QString &dllPath, const QString &dbName)
{
    const QString dll = db::quoteLiteral(extSPFileName(dllPath).trimmed());
    QString batch = QStringLiteral("USE MASTER\r\n");
    for (const QString &procedure : procedures)
        batch += QStringLiteral("exec sp_addextendedproc ") + db::quoteLiteral(procedure.trimmed()) +
                 QStringLiteral(", ") + dll + QStringLiteral("\r\n");
    return batch + extSPReturnStatement(dbName);
}

QString extSPReturnStatement(const QString &dbName)
{
    return QStringLiteral("USE ") + db::quoteIdentifier(dbName);
}
