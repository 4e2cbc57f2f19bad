#pragma once

#include <QIODevice>
#include <QString>

namespace db
{

class Recordset;

// Writes a recordset in ADO's XML persistence format: the rowset schema, then one
// z:row element per visible record (null values are left out of a row).
void saveRecordsetXml(const Recordset &recordset, QIODevice &device);
// The same into a file, replacing it. Throws DbException when the file cannot be written.
void saveRecordsetXmlFile(const Recordset &recordset, const QString &path);
// The XML text itself.
QByteArray recordsetToXml(const Recordset &recordset);

} // namespace db
