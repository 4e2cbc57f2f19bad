#include "workbench/data/excel/Excel.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace
{
const QString Service = QStringLiteral("Excel");
const QString SystemTopic = QStringLiteral("System");
} // namespace

TCustomExcel::TCustomExcel(std::unique_ptr<ExcelConversation> conversation) : m_conv(std::move(conversation))
{
    m_conv->setServiceApplication(m_exeName);
}

TCustomExcel::~TCustomExcel()
{
    Disconnect();
}

void TCustomExcel::setExeName(const QString &name)
{
    Disconnect();
    // Kept without its extension, as the program's service name.
    m_exeName = name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) ? name.chopped(4) : name;
    m_conv->setServiceApplication(m_exeName);
}

void TCustomExcel::Connect()
{
    if (Connected())
        return;
    if (!m_conv->open(Service, SystemTopic)) {
        LocateExcel();
        if (!DDELaunch)
            StartExcel();
        if (!m_conv->open(Service, SystemTopic) && !m_conv->open(Service, SystemTopic))
            throw ExcelError(QStringLiteral("Excel could not be launched"));
    }
    ReadCellLetters();
}

void TCustomExcel::Disconnect()
{
    if (Connected())
        m_conv->close();
}

void TCustomExcel::CheckConnected()
{
    if (!Connected())
        throw ExcelError(QStringLiteral("No open DDE connection to Excel"));
}

// No registry here: the conversation knows the program it starts.
void TCustomExcel::LocateExcel() {}

void TCustomExcel::StartExcel()
{
    const QString program = m_exeName + QStringLiteral(".EXE");
    if (!QFileInfo(program).isExecutable() || !QProcess::startDetached(program, {}))
        throw ExcelError(QStringLiteral("Excel could not be launched"));
}

void TCustomExcel::setErrorMode(bool quiet)
{
    CheckConnected();
    m_quiet = quiet;
    ExecMacro(QStringLiteral("[ERROR(%1)]").arg(quiet ? 0 : 1));
}

void TCustomExcel::ReadCellLetters()
{
    const bool previous = m_quiet;
    setErrorMode(true);
    const bool answered = Request(QStringLiteral("Selection")) != NoReply;
    setErrorMode(previous);
    if (!answered)
        throw ExcelError(NoReply);
}

void TCustomExcel::ExecMacro(const QString &macro)
{
    SelectTopic(SystemTopic);
    ++m_macroCount;
    if (BurstCount >= 0 && m_macroCount == BurstCount) {
        WaitForReady();
        m_macroCount = 0;
    }
    if (m_conv->execute(macro, false))
        return;
    WaitForReady();
    if (!m_conv->execute(macro, true))
        throw ExcelError(QStringLiteral("\"%1\" not accepted by Excel").arg(macro));
}

void TCustomExcel::SelectTopic(const QString &topic)
{
    if (m_conv->topic() == topic)
        return;
    const bool wasOpen = Connected();
    if (wasOpen)
        m_conv->close();
    if (wasOpen)
        m_conv->open(Service, topic);
}

void TCustomExcel::WaitForReady()
{
    if (OnBeginWait)
        OnBeginWait();
    // A program that went away is never ready again: the wait ends with the link.
    while (Connected() && (m_conv->waitingForReply() || !IsReady())) {
        if (OnWaiting)
            OnWaiting();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    if (OnEndWait)
        OnEndWait();
}

bool TCustomExcel::IsReady()
{
    QCoreApplication::processEvents();
    SelectTopic(SystemTopic);
    return Request(QStringLiteral("Status")) == QLatin1String("Ready");
}

QString TCustomExcel::Request(const QString &item)
{
    return m_conv->request(item).value_or(NoReply);
}

void TCustomExcel::PutStrAt(int row, int column, const QString &text)
{
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    PutAt(row, column, u'"' + quoted + u'"');
}

void TCustomExcel::PutAt(int row, int column, const QString &value)
{
    if (row > 0 && column > 0)
        // One pass of arg(): a "%1" inside the value stays as it is.
        ExecMacro(QStringLiteral("[FORMULA(%1, \"R%2C%3\")]")
                      .arg(value, QString::number(row), QString::number(column)));
    else
        PutValue(value);
}

void TCustomExcel::PutValue(const QString &value)
{
    ExecMacro(QStringLiteral("[FORMULA(") + value + QStringLiteral(")]"));
    MoveActiveCellStep();
}

void TCustomExcel::MoveActiveCellStep()
{
    switch (MoveActiveCell) {
    case TCellDir::dirUp:
        ExecMacro(QStringLiteral("[SELECT(\"R[-1]C\")]"));
        break;
    case TCellDir::dirDown:
        ExecMacro(QStringLiteral("[SELECT(\"R[1]C\")]"));
        break;
    case TCellDir::dirLeft:
        ExecMacro(QStringLiteral("[SELECT(\"RC[-1]\")]"));
        break;
    case TCellDir::dirRight:
        ExecMacro(QStringLiteral("[SELECT(\"RC[1]\")]"));
        break;
    case TCellDir::dirNone:
        break;
    }
}

void TCustomExcel::DisableInput()
{
    ExecMacro(QStringLiteral("[DISABLE.INPUT(TRUE)]"));
}

void TCustomExcel::EnableInput()
{
    ExecMacro(QStringLiteral("[DISABLE.INPUT(FALSE)]"));
}
