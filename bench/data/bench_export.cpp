// Exports a million rows of six mixed columns, fetched from the stand-in server, as the user's
// exports write them: to delimited text ("Save To File": header, TAB, CR LF) against the rate
// of a bare ODBC fetch of the same rows, and to an .xlsx through the Excel conversation
// against a bare libxlsxwriter loop writing the same cells, with the peak memory each export
// adds at a tenth of the rows and at all of them.
//
//   QT_QPA_PLATFORM=offscreen bench_data_export [rows] [text|xlsx]   (both by default)

#include "bench/db/BenchRows.h"
#include "db/Connection.h"
#include "db/ConnectionString.h"
#include "db/Drivers.h"
#include "platform/XlsxConversation.h"
#include "standin/StandinServer.h"
#include "workbench/data/excel/ExcelExport.h"
#include "workbench/data/export/DataExport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cstdio>

namespace
{

struct Run {
    double seconds = 1e9;
    qint64 peakKb = 0;
    qint64 bytes = 0;
};

// The delimited export of every shown row, as the dialog runs it (progress after each row).
Run exportDelimited(const db::Recordset &rs, const QString &path)
{
    Run run;
    DelimitedExport options;
    options.header = true;
    resetPeak();
    const qint64 before = statusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    qint64 seen = 0;
    writeFileWhole(path, [&](QIODevice &out) {
        return ExportDataSetDelimited(out, rs, options, [&](qint64 rows) {
            seen = rows;
            return true;
        });
    });
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.peakKb = statusKb("VmHWM:") - before;
    run.bytes = QFileInfo(path).size();
    if (seen != rs.recordCount())
        std::fprintf(stderr, "delimited export wrote %lld rows\n", static_cast<long long>(seen));
    return run;
}

// The Excel export through the conversation that writes an .xlsx in constant memory.
Run exportXlsx(const db::Recordset &rs, const QString &folder)
{
    Run run;
    QString file;
    resetPeak();
    const qint64 before = statusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    {
        auto conversation = std::make_unique<XlsxConversation>(folder, [&](const QString &path) {
            file = path;
            return true;
        });
        ExcelExportHooks hooks;
        hooks.message = [](const QString &text) { std::fprintf(stderr, "excel: %s\n", qPrintable(text)); };
        ExportDataSetToExcel(rs, {}, std::move(conversation), hooks);
    }
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.peakKb = statusKb("VmHWM:") - before;
    run.bytes = QFileInfo(file).size();
    QFile::remove(file);
    return run;
}

// The same cells written straight into libxlsxwriter in constant-memory mode: what the
// library allows.
Run bareXlsx(const db::Recordset &rs, const QString &folder)
{
    Run run;
    const QString path = folder + QStringLiteral("/bare.xlsx");
    const QByteArray name = QFile::encodeName(path);
    const QByteArray tmp = QFile::encodeName(folder);
    resetPeak();
    const qint64 before = statusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char *>(tmp.constData());
    lxw_workbook *book = workbook_new_opt(name.constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    for (int r = 0; r < rs.recordCount(); ++r) {
        for (int c = 0; c < rs.fieldCount(); ++c) {
            if (rs.isNullAt(r, c))
                continue;
            if (isNumericType(rs.fieldInfos()[c].type))
                worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), rs.valueAt(r, c).toDouble(),
                                       nullptr);
            else
                worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c),
                                       rs.textAt(r, c).toUtf8().constData(), nullptr);
        }
    }
    workbook_close(book);
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.peakKb = statusKb("VmHWM:") - before;
    run.bytes = QFileInfo(path).size();
    QFile::remove(path);
    return run;
}

// Shows only the first `rows` rows of the recordset (all of them with -1).
void limitRows(db::Recordset &rs, int rows)
{
    if (rows < 0) {
        rs.setFiltered(false);
        return;
    }
    rs.setFilterFunction([rows](const db::Recordset &, db::Recordset::Bookmark row) { return row < rows; });
    rs.setFiltered(true);
}

// Peak growth can read slightly below zero when the allocator gave pages back meanwhile.
double mb(qint64 kb)
{
    return qMax<qint64>(kb, 0) / 1024.0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qint64 count = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    const QByteArray only = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    const bool runText = only.isEmpty() || only == "text";
    const bool runXlsx = only.isEmpty() || only == "xlsx";

    Standin::Server server(BenchRows::scenario(count));
    QString error;
    if (!server.start(0, &error)) {
        std::fprintf(stderr, "stand-in server: %s\n", qPrintable(error));
        return 1;
    }
    const QString ado = QStringLiteral("Provider=SQLOLEDB;Data Source=127.0.0.1,%1;User ID=sa;Password=pw")
                            .arg(server.port());
    db::ConnectionString::OdbcOptions odbc;
    odbc.driver = db::freeTdsDriver();
    const QString odbcText = db::ConnectionString(ado).toOdbc(odbc);
    QTemporaryDir dir;

    // The fetch: the bare loop and the recordset, best of three each.
    BenchRows::BareResult bare;
    bare.seconds = 1e9;
    double layerSeconds = 1e9;
    db::Connection conn;
    conn.open(ado);
    db::RecordsetPtr rs;
    for (int round = 0; round < 3; ++round) {
        const BenchRows::BareResult b = BenchRows::bareFetch(odbcText);
        if (b.seconds < bare.seconds)
            bare = b;
        rs.reset();
        QElapsedTimer timer;
        timer.start();
        rs = conn.openQuery(QString::fromLatin1(BenchRows::Query), 0);
        layerSeconds = qMin(layerSeconds, timer.nsecsElapsed() / 1e9);
    }
    const qint64 rows = rs->recordCount();
    const double bareRate = bare.rows / bare.seconds;

    std::printf("rows: %lld (bare fetch %lld); locale %s, dates as \"%s\"\n", static_cast<long long>(rows),
                static_cast<long long>(bare.rows), qPrintable(QLocale().name()),
                qPrintable(QLocale().dateFormat(QLocale::ShortFormat)));
    std::printf("fetch: bare ODBC %.0f rows/s (%.2f s); recordset %.0f rows/s (%.2f s)\n", bareRate,
                bare.seconds, rows / layerSeconds, layerSeconds);

    if (runText) {
        // Delimited text: best of three.
        Run text;
        for (int round = 0; round < 3; ++round) {
            const Run r = exportDelimited(*rs, dir.filePath(QStringLiteral("export.txt")));
            if (r.seconds < text.seconds)
                text = r;
        }
        const double textRate = rows / text.seconds;
        std::printf("delimited export: %.0f rows/s (%.2f s, %.1f MB written, peak +%.1f MB)\n", textRate,
                    text.seconds, text.bytes / 1048576.0, mb(text.peakKb));
        std::printf("ratio delimited export / bare fetch: %.2f (goal >= 0.8)\n", textRate / bareRate);
    }

    if (runXlsx) {
        // .xlsx at a tenth of the rows and at all of them.
        limitRows(*rs, int(rows / 10));
        const Run xlsxTenth = exportXlsx(*rs, dir.path());
        const Run bareTenth = bareXlsx(*rs, dir.path());
        limitRows(*rs, -1);
        const Run xlsx = exportXlsx(*rs, dir.path());
        const Run bareAll = bareXlsx(*rs, dir.path());
        std::printf(".xlsx export: %.0f rows/s (%.2f s, %.1f MB); bare libxlsxwriter %.0f rows/s (%.2f s); "
                    "ratio %.2f\n",
                    rows / xlsx.seconds, xlsx.seconds, xlsx.bytes / 1048576.0, rows / bareAll.seconds,
                    bareAll.seconds, bareAll.seconds / xlsx.seconds);
        std::printf(".xlsx peak memory added: %.1f MB at %lld rows, %.1f MB at %lld rows (bare library: %.1f "
                    "and %.1f MB); goal: bounded, not growing with rows\n",
                    mb(xlsxTenth.peakKb), static_cast<long long>(rows / 10), mb(xlsx.peakKb),
                    static_cast<long long>(rows), mb(bareTenth.peakKb), mb(bareAll.peakKb));
    }
    server.stop();
    return 0;
}
