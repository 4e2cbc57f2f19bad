#pragma once

#include "platform/ExcelConversation.h"

#include <QStringList>

// A spreadsheet conversation that writes down what it is told: "open Excel|System",
// "exec <macro>", "request <item>", "close". It can refuse to open, refuse macros, lose the
// link after a number of macros, and answer "Busy" a number of times before "Ready".
class RecordingConversation : public ExcelConversation
{
public:
    struct Script {
        int failOpens = 0;       // opens that fail before one succeeds
        int loseAfter = -1;      // macros accepted before the link goes (-1: never)
        QString refuse;          // a macro refused every time
        int busyAnswers = 0;     // "Status" answers of "Busy" before "Ready"
        bool recordCells = true; // false: FORMULA macros are only counted
    };

    QStringList *log;
    Script script;
    int cells = 0;
    QString program;

    RecordingConversation(QStringList *log, Script script) : log(log), script(std::move(script)) {}

    bool open(const QString &service, const QString &topic) override
    {
        *log << QStringLiteral("open %1|%2").arg(service, topic);
        if (script.failOpens > 0) {
            --script.failOpens;
            return false;
        }
        m_open = true;
        m_topic = topic;
        return true;
    }
    void close() override
    {
        *log << QStringLiteral("close");
        m_open = false;
    }
    bool isOpen() const override { return m_open; }
    QString topic() const override { return m_topic; }
    void setServiceApplication(const QString &name) override { program = name; }
    bool execute(const QString &macro, bool wait) override
    {
        if (!m_open)
            return false;
        if (script.loseAfter == 0) {
            m_open = false;
            return false;
        }
        if (script.loseAfter > 0)
            --script.loseAfter;
        if (macro.startsWith(QLatin1String("[FORMULA(")))
            ++cells;
        if (script.recordCells || !macro.startsWith(QLatin1String("[FORMULA(")))
            *log << (wait ? QStringLiteral("exec-wait ") : QStringLiteral("exec ")) + macro;
        return macro != script.refuse;
    }
    std::optional<QString> request(const QString &item) override
    {
        *log << QStringLiteral("request ") + item;
        if (!m_open)
            return std::nullopt;
        if (item == QLatin1String("Status") && script.busyAnswers > 0) {
            --script.busyAnswers;
            return QStringLiteral("Busy");
        }
        return item == QLatin1String("Status") ? QStringLiteral("Ready") : QStringLiteral("R1C1");
    }

private:
    bool m_open = false;
    QString m_topic;
};
