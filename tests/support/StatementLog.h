#pragma once

#include "database/SqlAccess.h"

#include <QList>
#include <QString>
#include <QStringList>

// The statements a gateway runs, in order, as its statement observer sees them:
//     gateway.database().setStatementObserver(statements.observer());
// and the queries among them asked again with the same values although no statement in
// between wrote to what they read (a table they read from with an insert or a delete, or
// a column they name with an update): their answers cannot have changed.
namespace zax::testsupport {

class StatementLog {
public:
    StatementObserver observer();
    void record(const QString &portable, const SqlParams &params);
    void clear() { statements_.clear(); }

    qsizetype count() const { return statements_.size(); }
    // The statements whose text begins with `start`.
    qsizetype count(const QString &start) const;
    // The queries that read `table` with `value` among their values.
    qsizetype queriesOf(const QString &table, const QString &value) const;
    // Each query asked again although nothing it reads was written since it was last asked,
    // as "<statement> [<values>]", once per repeat.
    QStringList needlessRepeats() const;

private:
    struct Statement {
        QString text;
        QStringList values;
    };
    QList<Statement> statements_;
};

} // namespace zax::testsupport
