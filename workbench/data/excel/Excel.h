#pragma once

#include "platform/ExcelConversation.h"

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

// Every failure of the spreadsheet client.
class ExcelError : public std::runtime_error
{
public:
    explicit ExcelError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

enum class TCellDir { dirNone, dirUp, dirDown, dirLeft, dirRight };

// The client side of the spreadsheet conversation: macro commands on the "System" topic,
// cells written with FORMULA and R1C1 addresses. While it waits for the program it keeps
// processing window messages.
class TCustomExcel
{
public:
    explicit TCustomExcel(std::unique_ptr<ExcelConversation> conversation);
    virtual ~TCustomExcel();
    TCustomExcel(const TCustomExcel &) = delete;
    TCustomExcel &operator=(const TCustomExcel &) = delete;

    void Connect();
    void Disconnect();
    bool Connected() const { return m_conv->isOpen(); }
    // What became of the work after a failed connect or a disconnect.
    ExcelConversation::Outcome outcome() const { return m_conv->outcome(); }

    void ExecMacro(const QString &macro);
    // Text into a cell, in double quotes with inner quotes doubled.
    void PutStrAt(int row, int column, const QString &text);
    // A value as the FORMULA macro takes it (quoted text or a number).
    void PutAt(int row, int column, const QString &value);
    void PutValue(const QString &value);
    void MoveActiveCellStep();
    void DisableInput();
    void EnableInput();
    QString Request(const QString &item);
    bool IsReady();
    void WaitForReady();
    void SelectTopic(const QString &topic);
    void ReadCellLetters();

    virtual void CheckConnected();
    virtual void LocateExcel();
    virtual void StartExcel();

    QString ExeName() const { return m_exeName; }
    void setExeName(const QString &name);

    bool DDELaunch = true;
    TCellDir MoveActiveCell = TCellDir::dirNone;
    int BurstCount = 128;
    std::function<void()> OnBeginWait;
    std::function<void()> OnEndWait;
    std::function<void()> OnWaiting;

    static inline const QString NoReply = QStringLiteral("*** Excel - No Reply ***");

private:
    void setErrorMode(bool quiet);

    std::unique_ptr<ExcelConversation> m_conv;
    QString m_exeName = QStringLiteral("Excel");
    int m_macroCount = 0;
    bool m_quiet = false;
};

class TExcel : public TCustomExcel
{
public:
    explicit TExcel(std::unique_ptr<ExcelConversation> conversation) : TCustomExcel(std::move(conversation))
    {
        MoveActiveCell = TCellDir::dirDown;
    }
};

class TAdvExcel : public TExcel
{
public:
    using TExcel::TExcel;
};
