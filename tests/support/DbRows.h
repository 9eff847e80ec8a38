#pragma once

#include "database/SqlAccess.h"

#include <QPair>
#include <QString>
#include <QVariant>

#include <initializer_list>

// Arranging rows for the database tests.
namespace zax::testsupport {

using Columns = std::initializer_list<QPair<QString, QVariant>>;

// Inserts one row into `table`, the values bound. A null QVariant stores NULL.
void insertRow(SqlConnection &sql, const QString &table, Columns columns);

// A ZAXClient row of an enabled, running, available port of `portClass`, idle, with a
// watchdog and activity of `time` and periods of an hour; `overrides` replace or add columns.
void insertClient(SqlConnection &sql, const QString &device, const QString &portClass, Columns overrides = {});

} // namespace zax::testsupport
