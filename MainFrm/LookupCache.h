#pragma once
// The operator's lookup cache: the lookup tables that pick lists and edit
// dialogs read, fetched once at login and kept as client-dataset files
// (binary form) under Comm/<operator>/. Every path goes through
// AppPaths::commFile, so ".Dat" and ".dat" spellings find the same file.
// The files are removed when the operator leaves the program regularly; the
// folder stays, so the operator remains in the login's pick list.

#include <QList>
#include "platform/common/Condition.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace aq {

class ClientDataSet;
class TMainDM;
struct CommonVar;

/// One cache file and the statement that fills it.
struct CacheStatement {
    int row = 0;       ///< its place in the login's order (1 rights, 2 companies, 3 area tree, ...)
    QString fileName;  ///< e.g. "V_Recorder_01.Dat"
    QString progress;  ///< the login's progress text before it (empty: none)
    QString procedure; ///< a procedure's name, or empty for a select
    QVariantList args; ///< the procedure's arguments
    QString statement; ///< the declared select, or empty for a procedure
    QVariantMap params;
    Condition where;   ///< the company filter of a branch company's files
};

class LookupCache {
public:
    LookupCache(QString appPath, QString operatorCode);

    /// The one path of a cache file (empty when the operator code cannot name a folder).
    QString path(const QString& fileName) const;
    QString folder() const;
    /// Creates the operator's folder when missing.
    bool ensureFolder() const;

    static QString rightsFileName(const QString& operatorCode);
    static QString companyFileName() { return QStringLiteral("SY_Company.Dat"); }
    static QString areaBookFileName(const QString& company) {
        return QStringLiteral("AreaBook_") + company + QStringLiteral(".Dat");
    }
    static QString rangeFileName(const QString& company) {
        return QStringLiteral("V_RE_Range_") + company + QStringLiteral(".Dat");
    }

    /** The statements of the files after the rights and the company file
     *  (rows 3 to 28), in the login's order.
     *  @param[in] headCompany the session company is the head company
     *             (CompParentNo 0): operators, kinds, sub-areas and books of
     *             every company instead of its own */
    static QList<CacheStatement> loginStatements(const QString& company, const QString& operatorCode,
                                                 bool headCompany);
    /// The statement of one file by its row (3 and 13 are rewritten by windows).
    static CacheStatement statement(int row, const QString& company, const QString& operatorCode,
                                    bool headCompany);

    /** Writes one file: closes the scratch dataset, opens it with the
     *  statement, saves it (binary) and closes it again. Errors pass on. */
    void write(TMainDM& dm, ClientDataSet& scratch, const CacheStatement& statement) const;
    /** Rewrites one file of the session's operator and company (the area
     *  tree after the area or book window, the reading ranges after the
     *  range window). Errors pass on. */
    static void rewrite(TMainDM& dm, const CommonVar& vars, int row);
    /// Saves an open dataset as the file.
    void save(const ClientDataSet& dataSet, const QString& fileName) const;
    /// Loads the file into a dataset; throws the dataset's file error when it is missing.
    void load(ClientDataSet& dataSet, const QString& fileName) const;

    /// Deletes every file of the operator's folder; the folder stays.
    void clear() const;
    /// Removes the operator's folder; only an empty folder goes. True when it went.
    static bool removeOperator(const QString& appPath, const QString& operatorCode);
    /// The operators with a cache folder (the login's pick list).
    static QStringList operators(const QString& appPath);

private:
    QString m_appPath;
    QString m_operator;
};

} // namespace aq
