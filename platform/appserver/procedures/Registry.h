#pragma once
// Server procedures and scalar functions, registered by name. A name may be
// registered several times with different argument counts (the client calls
// some procedures with more or fewer values); -1 accepts any count. Each call
// runs in one transaction that is rolled back unless the body returns.

#include "platform/appserver/ServerError.h"
#include "platform/appserver/db/Dialect.h"
#include "platform/common/DataPacket.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantMap>
#include <functional>

namespace aq::server {

class KeptStatements;

/// What a procedure body may use: the connection inside its transaction, the
/// session's operator and helpers that bind every value.
class ProcContext {
public:
    ProcContext(QSqlDatabase db, const Dialect& dialect, QString operatorCode)
        : m_db(db), m_dialect(dialect), m_operator(std::move(operatorCode)) {}
    QSqlDatabase db() const { return m_db; }
    const Dialect& dialect() const { return m_dialect; }
    /// The logged-in operator of the calling session.
    const QString& operatorCode() const { return m_operator; }

    /// The statements the connection keeps prepared (KeptStatements) and the
    /// client access the connection is under while the body runs; without
    /// them every statement is prepared anew.
    void setKeptStatements(KeptStatements* kept, Dialect::ClientAccess access) {
        m_kept = kept;
        m_access = access;
    }

    /// Runs a statement with `:name` parameters; throws Error(db). The
    /// query holds all its rows (PostgreSQL) or steps through them
    /// (SQLite); another statement may run while it is read.
    QSqlQuery exec(const QString& sql, const QVariantMap& params = {}) const;
    /// Runs a select and returns all its rows with field metadata.
    DataPacket select(const QString& sql, const QVariantMap& params = {}) const;
    /// The first column of the first row, or null.
    QVariant scalar(const QString& sql, const QVariantMap& params = {}) const;
    /// Whether `operatorCode` holds the function code (granted to the
    /// operator or to one of the operator's groups; codes <= 0 always).
    /// Answers are kept for the call (rights do not change within its
    /// transaction): a page of rows asks once.
    bool hasRight(const QString& operatorCode, int functionCode) const;
    /// Throws Error(auth) unless the session's operator holds the code.
    void requireRight(int functionCode) const;

    /// How the session decides which companies it works in (set by the
    /// provider layer; without one no company passes). The empty company
    /// passes only a session that works in every company.
    void setCompanyCheck(std::function<bool(const QString&)> check) { m_companyCheck = std::move(check); }
    /// Whether the session works in the company (its own, its list, or any
    /// for an operator of the head company).
    bool companyAllowed(const QString& company) const { return m_companyCheck && m_companyCheck(company); }
    /// Whether the session works in every company (an operator of the head
    /// company): what belongs to no one company (shared print layouts) is its.
    bool worksInEveryCompany() const { return m_companyCheck && m_companyCheck(QString()); }
    /// Throws Error(auth) unless the session works in the company.
    void requireCompany(const QString& company) const;

    /// Runs a statement an administrator stored (a report's, a pick list's)
    /// read only under the stored statements' rules (docs/server.md);
    /// `bindsCompany`: a company value among `values` was checked.
    /// `keepCursor`: the rest of the rows wait in a fetch cursor.
    using StoredRunner = std::function<DataPacket(const QString& sql, const QVariantMap& values, bool bindsCompany,
                                                  bool keepCursor)>;
    void setStoredRunner(StoredRunner runner) { m_stored = std::move(runner); }
    DataPacket runStored(const QString& sql, const QVariantMap& values, bool bindsCompany, bool keepCursor) const;

    /// The session's own company and business date (the database server's
    /// date at login, `LoginDate`), set by the provider layer. A procedure
    /// stamps what it writes with these, never with dates or operators a
    /// client sends.
    void setSession(QString company, QDate businessDate, QString sessionId = QString()) {
        m_company = std::move(company);
        m_businessDate = businessDate;
        m_sessionId = std::move(sessionId);
    }
    const QString& sessionCompany() const { return m_company; }

    /// The session's workstation (name and address), set by the provider layer.
    void setWorkstation(QString site, QString ip) {
        m_site = std::move(site);
        m_ip = std::move(ip);
    }
    /// Writes an operation log entry (SY_Logs) of the session's operator and
    /// workstation in the call's own transaction: kind 0 an entry, 1 an error.
    void log(int kind, int functionCode, const QString& text) const;
    /// The session's id (SY_Online.SessionID); empty outside a session.
    const QString& sessionId() const { return m_sessionId; }
    /// The business date; the database server's current date when the
    /// provider layer set none (procedures called outside a session).
    QDate businessDate() const;

    /** What a procedure looked up and may take again for the rest of the
     *  call (a parameter, a bank's fee, the period it locked shared):
     *  `read` runs when nothing is remembered under `key`, and its answer is
     *  remembered. The rows of a page look such things up once. A page
     *  forgets all of it when a row is rolled back (the locks the row took
     *  go with it) and before a call of another procedure than the last
     *  (which might change what was remembered). */
    QVariant remembered(const QString& key, const std::function<QVariant()>& read) const;
    void forgetRemembered() const { m_remembered.clear(); }

private:
    bool holdsRight(const QString& operatorCode, int functionCode) const;

    QSqlDatabase m_db;
    const Dialect& m_dialect;
    QString m_operator;
    KeptStatements* m_kept = nullptr;
    Dialect::ClientAccess m_access = Dialect::ClientAccess::None;
    std::function<bool(const QString&)> m_companyCheck;
    StoredRunner m_stored;
    QString m_company;
    QDate m_businessDate;
    QString m_site;
    QString m_ip;
    mutable QHash<QPair<QString, int>, bool> m_rights;
    mutable QHash<QString, QVariant> m_remembered;
    QString m_sessionId;
};

using Procedure = std::function<CallResult(ProcContext&, const QVariantList&)>;
/// Work on a procedure's arguments before its transaction opens: what must
/// not hold the database (a password hashed, say), after the checks that
/// make a refused call cost nothing (rights, reads only). Throws Error to refuse.
using BeforeTransaction = std::function<void(ProcContext&, QVariantList&)>;
using ScalarFunction = std::function<QVariant(ProcContext&, const QVariantList&)>;

class Registry {
public:
    void addProcedure(const QString& name, int argCount, Procedure body, BeforeTransaction before = {});
    /// A procedure that only reads (a list, a tree, a check): it runs in a
    /// read-only transaction (PostgreSQL: READ ONLY; SQLite: a deferred
    /// transaction on the reader connection under the authorizer's read
    /// access, which refuses every write), so it can neither write nor hold
    /// up writers. Whether a procedure only reads is declared here, where it
    /// is registered, and nowhere else.
    void addReadProcedure(const QString& name, int argCount, Procedure body);
    bool isReadProcedure(const QString& name, int argCount) const;
    void addFunction(const QString& name, int argCount, ScalarFunction body);
    /// A function that only reads, run as a read procedure is.
    void addReadFunction(const QString& name, int argCount, ScalarFunction body);
    bool isReadFunction(const QString& name, int argCount) const;
    /// The body for a name (case-insensitive, a leading "dbo." ignored) and
    /// argument count; nullptr when none fits.
    const Procedure* procedure(const QString& name, int argCount) const;
    /// The procedure's step before its transaction, or nullptr.
    const BeforeTransaction* beforeTransaction(const QString& name, int argCount) const;
    const ScalarFunction* function(const QString& name, int argCount) const;
    bool knowsProcedure(const QString& name) const;
    bool knowsFunction(const QString& name) const;

    /// One registered body: a procedure or a function, by its name (lower
    /// case, as looked up) and argument count (-1: any).
    struct Entry {
        QString name;
        int argCount = 0;
        bool function = false;
    };
    /// Every registered body, by kind, name and argument count.
    QList<Entry> entries() const;

    /// The registry with every procedure and function of the server.
    static const Registry& standard();

    static QString normalizedName(const QString& name);

private:
    QHash<QString, QHash<int, Procedure>> m_procedures;
    QHash<QString, QHash<int, BeforeTransaction>> m_before;
    QHash<QString, QHash<int, ScalarFunction>> m_functions;
    QHash<QString, QSet<int>> m_readOnly;
    QHash<QString, QSet<int>> m_readOnlyFunctions;
};

/// Registers the administration procedures (SY_...).
void registerAdministration(Registry& registry);
/// Registers the tree and to-do list procedures (read only).
void registerTrees(Registry& registry);
/// Registers the data dictionary, print template, stock bill and log history procedures.
void registerMaintenance(Registry& registry);
/// Registers the bill procedures (TM_ReserveBillNo, TM_ReleaseBillNo, TM_SetPrinted, TM_GetLastChargeID).
void registerBills(Registry& registry);
/// Registers the custom report procedures (RP_RunReport, RP_GetParamList).
void registerReports(Registry& registry);
/// Registers the posting procedures (TM_RemitDATA).
void registerPostings(Registry& registry);
/// Registers the bill rows of a charge (TM_SetInvDatas, TM_InvIsCreated; InvDatas.cpp).
void registerInvDatas(Registry& registry);
/// Registers the administration tools (SY_ClearLogs, SY_SetClientLock, SY_DelClient, SY_AddCompany).
void registerAdminTools(Registry& registry);
/// Registers the customer files' numbering, counts and default meter (CustFiles.cpp).
void registerCustFiles(Registry& registry);
/// Registers the meter files manager's recycle bin, move, batch edits, history and counts (CustBatch.cpp).
void registerCustBatch(Registry& registry);
/// Registers the project number, list and node engine procedures (PR_..., spPR_...).
void registerProjects(Registry& registry);
/// Registers the audit procedures of the customer change orders (spCM_EditInfo, spCM_BillChanges, spCM_KindChanges).
void registerCustOrders(Registry& registry);
/// Registers the closing, transfer, change, removal and re-installation orders and the field work (MeterOrders.cpp).
void registerMeterOrders(Registry& registry);
/// Registers the field crews' task procedures (batch audit list, reading write-back).
void registerCustTasks(Registry& registry);
/// Registers the tariff codes, kind moves and late-fee functions (CH_..., Tariffs.cpp).
/// Registers the meter reading base data procedures (ReadingBase.cpp).
void registerTariffs(Registry& registry);
/// Registers the reading row procedures (RE_DatasUpdate, RE_DatasRecord, RE_IniDatasTmp, RE_IsLastDatesOfMonth).
void registerReading(Registry& registry);
void registerReadingBase(Registry& registry);
/// Registers the handheld round (RE_IniDatas, RE_DatasDwon, CM_UpdateState, RE_DatasUpload).
void registerHandheld(Registry& registry);
/// Registers the reading workflow and charges (RE_DatasAudit, RE_DatasCheck, RE_DatasNovel, RE_DataDelete, ...).
void registerReadingCharges(Registry& registry);
/// Registers the flow meter, reading progress, statistics and notice procedures (ReadingPeriphery.cpp).
void registerReadingPeriphery(Registry& registry);
/// Registers the adjustment documents' audit procedures (spCH_Forfeit, spCH_BadRecord, spCH_LFDerates, spCH_Other).
void registerAdjustments(Registry& registry);
/// Registers the copies of bank layouts and answer codes (BK_CopyBK_FormatOut, BK_CopyBK_FormatIn, BK_CopyBackCodes).
void registerBankFiles(Registry& registry);
/// Registers the bank collection and return runs, the collection history and its reports
/// (BK_Out_Sum, BK_SetBanked, BK_ImportFiles, BK_RemitDATA, BK_CancleBanked, ...; BankRuns.cpp).
void registerBankRuns(Registry& registry);
/// Month periods: start, close with its checks, reopen (MonthEnd.cpp).
void registerMonthEnd(Registry& registry);
/// Registers the master meters' apportionment and removal (CalcMasterMeter, CM_DelMaterMeter).
void registerMasterMeters(Registry& registry);

/// Registers the late-fee run and the arrears list (RE_SetLateFees, RE_SetLateFeesOne, CH_QueryDATA,
/// CH_GetWRLFCode, CH_GetPRLFCode; LateFees.cpp).
void registerLateFees(Registry& registry);
/// Registers the counter's lookup, VAT share and VAT range procedures (TM_QueryDATA, TM_WsQueryDATA,
/// CH_GetHaveOther, TM_SetVATTotail, TM_SetComZZInvNo, TM_SetCurrZZInvNo; Counter.cpp).
void registerCounter(Registry& registry);
/// Registers the stock numbers and the stock bills' audits (PR_GetMaterialNo, CK_Get...BillMasterNo, spCK_...BillAudit).
void registerStock(Registry& registry);
void registerProjectsII(Registry& registry);
/// Registers the follow-ups of a charge: reversal, return to unpaid, pay kind, refunds and the history reads
/// (TM_RedBillDeduct, TM_SetUnPay, TM_SetPayType, spTM_ReFound, TM_HistoryDetails, ...; ChargeFollowUps.cpp).
void registerChargeFollowUps(Registry& registry);
/// Registers the checkout, its undo and audit, and the counter's detail lists (Checkout.cpp).
void registerCheckout(Registry& registry);
/// Registers the batch-charge listing (TM_BatQueryDATA; BatchCharge.cpp).
void registerBatchCharge(Registry& registry);
/// Registers the sanitation-fee procedures (CH_IniWSDatas, spCH_WSTotail, CH_WSTotailQuery, CH_ImportWSPrice,
/// CH_WSTotailDelete, CH_WSTotailClear, spCH_WSDerates; Sanitation.cpp).
void registerSanitation(Registry& registry);
/// Registers the bill office: voids, reissues, renumbering, deletes, blank voids, statistics, void requests (BillMng.cpp).
void registerBillMng(Registry& registry);
void registerAdvance(Registry& registry);
/// Registers the consignment bills (Consign.cpp) and the bank-service request audits (BankRequests.cpp).
void registerConsign(Registry& registry);
void registerBankRequests(Registry& registry);
/// Registers the pages of the batch windows (SY_RunPage; Pages.cpp).
void registerPages(Registry& registry);

/// Argument helpers for procedure bodies: throw Error(args) on a bad value.
QString argText(const QVariantList& args, int index);
int argInt(const QVariantList& args, int index);

} // namespace aq::server
