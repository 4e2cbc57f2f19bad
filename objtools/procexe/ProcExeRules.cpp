#include "objtools/procexe/ProcExeRules.h"

#include "workbench/shell/VarNull.h"

QString ParamDirPrefix(db::ParameterDirection direction)
{
    switch (direction) {
    case db::ParameterDirection::Input:
        return QStringLiteral("[i] ");
    case db::ParameterDirection::Output:
        return QStringLiteral("[o] ");
    case db::ParameterDirection::InputOutput:
        return QStringLiteral("[io] ");
    case db::ParameterDirection::ReturnValue:
        return QStringLiteral("[rv] ");
    case db::ParameterDirection::Unknown:
        break;
    }
    return QStringLiteral("[?] ");
}

void setParameterTexts(QList<db::Parameter> &parameters, const QStringList &texts)
{
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        const QString text = i < texts.size() ? texts[i] : QString();
        parameters[i].value = text.isEmpty() ? QVariant() : QVariant(text);
    }
}

QStringList parameterTexts(const QList<db::Parameter> &parameters)
{
    QStringList texts;
    for (const db::Parameter &p : parameters) {
        QString text = VarToStrNull(p.value);
        // Money and decimals come as their exact digits; the box shows them as a number
        // would print, without the zeros after the last decimal ("12.5000" as "12.5").
        if ((p.type == db::DataType::Currency || p.type == db::DataType::Decimal) && text.contains(u'.')) {
            while (text.endsWith(u'0'))
                text.chop(1);
            if (text.endsWith(u'.'))
                text.chop(1);
        }
        texts << text;
    }
    return texts;
}

QList<int> resultPagePositions(const db::Results &results)
{
    QList<int> positions;
    for (int i = 0; i < results.count(); ++i) {
        const db::RecordsetPtr rs = results.at(i);
        if (rs && rs->isOpen())
            positions << i + 1;
    }
    return positions;
}

QString resultPageCaption(int position)
{
    return position == 1 ? QStringLiteral("RecordSet #1") : QStringLiteral("Record Set #%1").arg(position);
}
