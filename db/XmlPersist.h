#pragma once

#include <QIODevice>
#include <QString>

#include <functional>

namespace db
{

class Recordset;

// Writes a recordset in ADO's XML persistence format: the rowset schema, then one
// z:row element per visible record (null values are left out of a row). The progress
// function hears of every row written; when it returns false the writing stops there and
// the function returns false. Throws DbException when the device refuses the text.
bool saveRecordsetXml(const Recordset &recordset, QIODevice &device,
                      const std::function<bool(qint64 rows)> &progress = {});
// The same into a file, replacing it. Throws DbException when the file cannot be written.
void saveRecordsetXmlFile(const Recordset &recordset, const QString &path);
// The XML text itself.
QByteArray recordsetToXml(const Recordset &recordset);

} // namespace db
