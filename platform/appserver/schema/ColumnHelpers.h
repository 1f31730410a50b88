/*
 * Turns short calls into the column and table descriptions that schema steps hand to a Migration,
 * and seeds menu rights. The typed builders go through col(), which fills a ColumnDef; table()
 * gathers those columns with key lists made by k(). Nothing here touches the database except
 * seedAdminFunction, which runs its SQL through the step's MigrationContext.
 */
#pragma once
// Short builders for the table descriptions the migrations create, and the
// seeding shared by their steps. Internal to schema/: include only from the
// files that describe tables.

#include "platform/appserver/schema/Migrator.h"
#include "platform/appserver/schema/Schema.h"

#include <initializer_list>
#include <utility>

namespace aq::server::columns {

// Texts without a stated width are 20 characters wide.
inline constexpr int kDefaultText = 20;

// Names and defaults are read as Latin-1, so they must stay plain ASCII. A default is passed on as
// written: a text default brings its own SQL quotes, as in "'0'", and a null pointer becomes a
// null QString, meaning no default.
inline ColumnDef col(const char* n, ColKind kind, int size = 0, int precision = 0, int scale = 0,
                     bool notNull = false, const char* def = nullptr) {
    // The values are matched to ColumnDef by position, so its members and this list must keep the
    // same order.
    return {QString::fromLatin1(n),
            kind,
            size,
            precision,
            scale,
            notNull,
            def ? QString::fromLatin1(def) : QString()};
}
inline ColumnDef code(const char* n, int size = kDefaultText, const char* def = nullptr) {
    return col(n, ColKind::Code, size, 0, 0, false, def);
}
inline ColumnDef codeNN(const char* n, int size = kDefaultText) {
    return col(n, ColKind::Code, size, 0, 0, true);
}
inline ColumnDef text(const char* n, int size = kDefaultText) {
    return col(n, ColKind::Text, size);
}
inline ColumnDef textNN(const char* n, int size) {
    return col(n, ColKind::Text, size, 0, 0, true);
}
inline ColumnDef integer(const char* n, const char* def = nullptr) {
    return col(n, ColKind::Int, 0, 0, 0, false, def);
}
inline ColumnDef integerNN(const char* n) {
    return col(n, ColKind::Int, 0, 0, 0, true);
}
inline ColumnDef smallint(const char* n) {
    return col(n, ColKind::SmallInt);
}
inline ColumnDef autoinc(const char* n) {
    return col(n, ColKind::AutoInc, 0, 0, 0, true);
}
// Unlike the other builders this one has a default, 0, unless the caller gives another; the column
// still accepts an explicit null.
inline ColumnDef boolean(const char* n, const char* def = "0") {
    return col(n, ColKind::Bool, 0, 0, 0, false, def);
}
// Precision 19 with scale 4 leaves 15 digits before the decimal point.
inline ColumnDef money(const char* n) {
    return col(n, ColKind::Money, 0, 19, 4);
}
inline ColumnDef numeric(const char* n, int p, int s, bool notNull = false) {
    return col(n, ColKind::Numeric, 0, p, s, notNull);
}
inline ColumnDef datetime(const char* n, bool notNull = false) {
    return col(n, ColKind::DateTime, 0, 0, 0, notNull);
}
inline ColumnDef blob(const char* n) {
    return col(n, ColKind::Blob);
}

inline TableDef table(const char* name, QList<ColumnDef> cols, QStringList primaryKey,
                      QList<QStringList> uniques = {}) {
    TableDef t;
    t.name = QString::fromLatin1(name);
    t.columns = std::move(cols);
    t.primaryKey = std::move(primaryKey);
    t.uniques = std::move(uniques);
    return t;
}

/// A key or unique column list.
inline QStringList k(std::initializer_list<const char*> names) {
    QStringList out;
    for (const char* n : names)
        out << QString::fromLatin1(n);
    return out;
}

/// Adds a function (menu right) below `top` unless it exists, and grants it to
/// the administrators' group.
inline void seedAdminFunction(MigrationContext& ctx, int code, const char16_t* name, int top) {
    const QVariantMap p{{QStringLiteral("c"), code},
                        {QStringLiteral("n"), QString::fromUtf16(name)},
                        {QStringLiteral("t"), top},
                        {QStringLiteral("g"), QString::fromLatin1(kAdminGroup)}};
    // An existing function keeps its name and parent, so changing a caption in a step does not
    // rename a row already there. The casts give the bound values a type, since a SELECT without a
    // table offers no column to take it from.
    ctx.exec(QStringLiteral("INSERT INTO SY_Func (sfFunCode, sfFunName, sfTopFunCode, sfIsFunction, sfDesc) "
                            "SELECT CAST(:c AS INTEGER), CAST(:n AS VARCHAR(50)), CAST(:t AS INTEGER), 1, '' "
                            "WHERE NOT EXISTS (SELECT 1 FROM SY_Func WHERE sfFunCode = :c)"),
             p);
    // Checked apart from the function itself: a function that already existed still gets its
    // grant, and a second run adds nothing.
    ctx.exec(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) "
                            "SELECT CAST(:g AS VARCHAR(10)), CAST(:c AS INTEGER) WHERE NOT EXISTS "
                            "(SELECT 1 FROM SY_GroupFunc WHERE sgfGroupCode = :g AND sgfFunCode = :c)"),
             p);
}

} // namespace aq::server::columns
