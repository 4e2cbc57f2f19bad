#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The spreadsheet program as a conversation partner: a link to a service and topic ("Excel",
// "System") that executes macro commands ("[FORMULA("abc", "R2C3")]", "[APP.RESTORE]") and
// answers requests for items ("Selection", "Status").
class ExcelConversation
{
public:
    // What became of the work done over a link, known once an open has failed or the link has
    // closed.
    struct Outcome {
        // Why the work is lost (nothing of it was kept); empty when it is not.
        QString failure;
        // A file that holds the work but that no program could show; its keeper decides where
        // it goes.
        QString unshownFile;
    };

    virtual ~ExcelConversation() = default;

    // Opens the link; false when no program answers.
    virtual bool open(const QString &service, const QString &topic) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual QString topic() const = 0;
    // The program the link starts when nobody answers (path without extension).
    virtual void setServiceApplication(const QString &program) = 0;
    // Executes one macro command; false when the program refuses it.
    virtual bool execute(const QString &macro, bool waitForCompletion) = 0;
    // The program's data for an item; none when it gives no reply.
    virtual std::optional<QString> request(const QString &item) = 0;
    // True while an asynchronous execute has not been answered yet.
    virtual bool waitingForReply() const { return false; }
    // The outcome of the last open that failed or of the last link closed.
    virtual Outcome outcome() const { return {}; }
};

// Makes the conversation that the Excel export talks to. Tests install a factory of their
// own; an empty function restores the default (an .xlsx workbook opened by the desktop).
using ExcelConversationFactory = std::function<std::unique_ptr<ExcelConversation>()>;
ExcelConversationFactory setExcelConversationFactory(ExcelConversationFactory factory);
std::unique_ptr<ExcelConversation> createExcelConversation();

// One cell value as a FORMULA macro carries it: text in double quotes with inner quotes
// doubled, or a number as it stands.
struct ExcelCellValue {
    bool isText = true;
    QString text;
};
// Splits the arguments of "[FORMULA(value, "R1C1")]" or "[FORMULA(value)]". None when the
// macro is not a FORMULA command; row and column stay 0 without an address.
struct ExcelFormula {
    ExcelCellValue value;
    int row = 0;
    int column = 0;
};
std::optional<ExcelFormula> parseFormulaMacro(const QString &macro);
