#pragma once

#include <QString>
#include <QStringList>

namespace zax {

class SqlConnection;

// The statements of an SQL script: split at each ";" that is outside a quoted text,
// a quoted name and a comment; comments dropped, empty statements left out.
QStringList splitSqlScript(const QString &script);

// Runs every statement of an SQL file, in order, as it stands. Throws ZaxError naming the
// file and the failing statement.
void runSqlFile(SqlConnection &connection, const QString &path);

} // namespace zax
