#pragma once
// How the server turns a declared statement and what a client sent with it
// (bound values, a row condition, an order) into SQL it runs. Nothing from
// the client becomes SQL text: field names are checked against the
// statement's result columns, operators come from a fixed list and every
// value is bound.

#include "platform/appserver/db/Dialect.h"
#include "platform/catalog/StatementCatalog.h"
#include "platform/common/Condition.h"

#include <QSqlDatabase>
#include <QStringList>
#include <QVariantMap>
#include <functional>

namespace aq::server {

/// The column of a table or view that names its rows' company (CompCode,
/// CompanyCode, suComanyCode), empty when it has none or is not in the schema.
QString companyColumnOf(const QString& table);

/// Checks the catalogue's company rule against the schema, once per process;
/// throws std::logic_error (a definition to mend, see Catalogue::checkCompanyRules).
void checkCatalogueCompanyRules();

/// The declared statement of that name and kind; throws Error(args) for an
/// unknown name (the client names only what the catalogue holds).
const statements::Statement& declaredStatement(const QString& name, statements::Kind kind);

/// The client's values for a statement's parameters, each converted to its
/// declared type; company parameters must pass `companyAllowed`. A missing
/// or undeclared parameter, or a value of the wrong type, throws Error(args);
/// a company the session may not use throws Error(auth).
QVariantMap bindDeclared(const statements::Statement& statement, const QVariantMap& values,
                         const std::function<bool(const QString&)>& companyAllowed);

/// The result columns of a select (described once per backend and cached).
QList<FieldDef> resultColumns(QSqlDatabase db, const Dialect& dialect, const statements::Statement& statement);

/// The statement's SQL with the client's condition and order (or its
/// declared order) applied; the condition's values are added to `bound`;
/// `lookup` lets a text index find its keys first (Dialect::textMatchSql).
/// Throws Error(args) for a field that is not a result column, a malformed
/// condition or one beyond the size limits.
QString composeSelect(const Dialect& dialect, const statements::Statement& statement, const RowQuery& query,
                      const QList<FieldDef>& columns, QVariantMap& bound, const Dialect::KeyLookup& lookup = {});

/// A value converted to a field type; throws Error(args) naming `what`.
QVariant convertValue(const QVariant& value, FieldType type, const QString& what);

} // namespace aq::server
