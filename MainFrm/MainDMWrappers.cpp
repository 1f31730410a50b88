// The data module's one-statement wrappers: each runs one named procedure,
// one scalar function or one fixed statement with bound arguments.

#include "MainFrm/MainDM.h"

#include "MainFrm/Common/CommonVar.h"
#include "platform/common/Common.h"

namespace aq {

namespace {

using L = QVariantList;
// Keeps the amount as a Decimal inside the QVariant, which has no constructor of its own for that
// type; the amount is therefore not turned into a double on its way into an argument list.
QVariant dec(Decimal d) { return QVariant::fromValue(d); }

} // namespace

// The macros share one shape: the arguments become a positional list, the server call runs inside
// the lambda given to styleA, and styleA's first argument is the fallback in the method's return
// type. The name has to be a string literal because QStringLiteral accepts nothing else, so a
// method that picks its procedure at run time, such as SetUnPay, spells the call out. This form
// yields the verdict of procedureOk.
#define AQ_OK_PROC(name, ...) styleA(false, [&] { return procedureOk(QStringLiteral(name), L{__VA_ARGS__}); })
// For procedures that hand back a value instead of plain success: conv turns that value into the
// return type. The fallback has to agree with conv, as 0 does with toInt and QString() with
// toText.
#define AQ_PROC(conv, fallback, name, ...) \
    styleA(fallback, [&] { return conv(procedureValue(QStringLiteral(name), L{__VA_ARGS__})); })
// Works like AQ_PROC but asks functionValue, for scalar functions. With nothing after the name, as
// in GetConsignBillNo, the argument list is empty.
#define AQ_FUNC(conv, fallback, name, ...) \
    styleA(fallback, [&] { return conv(functionValue(QStringLiteral(name), L{__VA_ARGS__})); })
// A single update or delete succeeds only when it touched a row: an update
// whose condition matched nothing did not do what the caller asked.
#define AQ_EXEC(statement, ...) \
    styleA(false, [&] { return executeStatement(QStringLiteral(statement), QVariantMap{__VA_ARGS__}) > 0; })

// Checkouts, reading rows and bank runs hold money or its state: they are
// removed by the server's procedures, which check state, company and period.
bool TMainDM::DeleteBalances(qint64 RecNo) { return AQ_OK_PROC("TM_BalancesDelete", RecNo); }

bool TMainDM::GetBalances(const QString& a, const QString& b, const QString& c, const QString& d, const QString& e,
                          const QString& f, int n)
{
    // The session's company goes in as the fourth of eight values, between c and d. The list is
    // matched by position, so its order has to follow the procedure's parameters and not this
    // method's signature.
    return AQ_OK_PROC("TM_GetBalances", a, b, c, m_vars.CurCompCode, d, e, f, n);
}

bool TMainDM::BillCheck(const QString& chargeId, const QString& b, int n)
{
    // The name is sent exactly as spelled, as are CM_DelMaterMeter and TM_SetCancleInvNo further
    // down; changing the spelling on this side alone would ask the server for another procedure.
    return AQ_OK_PROC("spTM_BillChecke", chargeId, loginDateText(), b, n);
}

bool TMainDM::GetCustIsVAT(const QString& customer) { return AQ_FUNC(toBool, false, "CM_GetCustIsVAT", customer); }

// 0 can be a real answer as well as the fallback, so a caller cannot tell the two apart from the
// number. The same holds for the counting wrappers below.
int TMainDM::IniDatasTmp(int n, const QString& a, const QString& b) { return AQ_PROC(toInt, 0, "RE_IniDatasTmp", n, a, b); }

int TMainDM::GetCustCount(const QString& area) { return AQ_FUNC(toInt, 0, "CM_GetCustCount", area); }

int TMainDM::GetCustCount2(const QString& book) { return AQ_FUNC(toInt, 0, "CM_GetCustCount2", book); }

bool TMainDM::SetUserPassword(const QString& userCode, const QString& password)
{
    // The server hashes and stores it; the stored form never travels.
    return AQ_OK_PROC("SY_SetUserPassword", userCode, password);
}

bool TMainDM::LinkSubMeter(const QString& master, const QString& meter, int isLoss)
{
    // Each braced pair contains a comma, which the preprocessor takes for an argument separator;
    // __VA_ARGS__ puts the pieces back together, so the pairs reach QVariantMap whole. Values are
    // bound by name here, so unlike the procedure lists their order does not matter.
    return AQ_EXEC("CM_Meters.linkSub",
                   {QStringLiteral("master"), master}, {QStringLiteral("isLoss"), isLoss},
                   {QStringLiteral("meter"), meter});
}

bool TMainDM::UnlinkSubMeter(const QString& meter)
{
    return AQ_EXEC("CM_Meters.unlinkSub",
                   {QStringLiteral("meter"), meter});
}

bool TMainDM::CalcMasterMeter(const QString& CustID, const QString& YearMonth, const QString& CalcType,
                              const QString& ApportionType)
{
    return AQ_PROC(toBool, false, "CalcMasterMeter", CustID, YearMonth, CalcType, ApportionType);
}

bool TMainDM::DelMasterMeter(const QString& CustID) { return AQ_OK_PROC("CM_DelMaterMeter", CustID); }

bool TMainDM::HasSubReportTypes(int typeId)
{
    return styleA(false, [&] {
        // Just the existence of a row decides; its columns are not read. ReportHasParams works the
        // same way.
        return !select(QStringLiteral("RP_Type.subtypes"), {{QStringLiteral("id"), typeId}}).rows.isEmpty();
    });
}

bool TMainDM::TypeHasGrantedReport(int typeId)
{
    return styleA(false, [&] {
        const DataPacket p = select(QStringLiteral("RP_Reports.funCodesOfType"), {{QStringLiteral("id"), typeId}});
        // The first column of a row is read as a function code, and the first code that
        // HaveFuncCode grants ends the search. A type without rows, or whose codes are all
        // refused, gives false; rows without columns are passed over.
        for (const Row& r : p.rows)
            if (!r.isEmpty() && HaveFuncCode(toInt(r.first())))
                return true;
        return false;
    });
}

bool TMainDM::ReportHasParams(const QString& reportName)
{
    return styleA(false, [&] {
        return !select(QStringLiteral("RP_Params.ofReport"), {{QStringLiteral("name"), reportName}}).rows.isEmpty();
    });
}

int TMainDM::GetArrearageTime(const QString& meter) { return AQ_FUNC(toInt, 0, "CH_GetArrearageTime", meter); }
int TMainDM::GetNoMoveCount(const QString& customer) { return AQ_FUNC(toInt, 0, "CM_GetNoMoveCount", customer); }
bool TMainDM::CalcMonitor(const QString& a, const QString& b) { return AQ_OK_PROC("spRE_Monitor", a, b); }

bool TMainDM::BatChangeMeter(const QString& meter, const QString& reasonIndex, const QString& changeDate,
                             const QString& worker, int n)
{
    // The login date comes before the user code here and in BatRemoveMeter, while the three audit
    // methods below send the user code first. The lists carry no names, so copying one order into
    // the other would put a date where a user code is expected.
    return AQ_OK_PROC("spCM_BatChange", meter, loginDateText(), m_vars.CurUserCode, reasonIndex, changeDate, worker, n);
}

bool TMainDM::BatRemoveMeter(const QString& meter, const QString& removalDate, const QString& worker)
{
    return AQ_OK_PROC("spCM_BatRemove", meter, loginDateText(), m_vars.CurUserCode, removalDate, worker);
}

// This and the next two audit wrappers differ just in the procedure they run: record, user code,
// login date and flag go out in the same order.
bool TMainDM::AuditMeReMove(qint64 RecNo, int flag)
{
    return AQ_OK_PROC("spCM_MeReMove", RecNo, m_vars.CurUserCode, loginDateText(), flag);
}
bool TMainDM::AuditMeChange(qint64 RecNo, int flag)
{
    return AQ_OK_PROC("spCM_MeChange", RecNo, m_vars.CurUserCode, loginDateText(), flag);
}
bool TMainDM::AuditMeReSetup(qint64 RecNo, int flag)
{
    return AQ_OK_PROC("spCM_MeReSetup", RecNo, m_vars.CurUserCode, loginDateText(), flag);
}

bool TMainDM::SetWriteDetail(qint64 RecNo, const QString& orderType, Decimal thisReading, Decimal thisReadingMinus,
                             Decimal addedWater, Decimal initialReading, Decimal initialReadingMinus, Decimal fee,
                             const QString& date, const QString& worker, const QString& remark)
{
    // Eleven values in the order of the signature. The six amounts pass through dec because a
    // QVariantList cannot be built from a bare Decimal.
    return AQ_OK_PROC("spCM_SetWriteDetail", RecNo, orderType, dec(thisReading), dec(thisReadingMinus),
                      dec(addedWater), dec(initialReading), dec(initialReadingMinus), dec(fee), date, worker, remark);
}

// DatasAuditCall builds the call and callOk runs it, so code that takes the prepared call instead
// of running it here gets the same procedure name and arguments. The other methods with a matching
// Call form are split the same way.
bool TMainDM::DatasAudit(qint64 RecNo, int flag) { return callOk(DatasAuditCall(RecNo, flag)); }

QVariant TMainDM::DatasAuditCall(qint64 RecNo, int flag) const
{
    return pageCall(QStringLiteral("RE_DatasAudit"), {RecNo, loginDateText(), m_vars.CurUserCode, flag});
}

bool TMainDM::callOk(const QVariant& call)
{
    // Expects a map with the procedure name under "p" and the argument list under "a". A QVariant
    // that holds no map converts to an empty one, which makes both the name and the list empty.
    const QVariantMap m = call.toMap();
    return styleA(false, [&] {
        return procedureOk(m.value(QStringLiteral("p")).toString(), m.value(QStringLiteral("a")).toList());
    });
}

// Gives 0 when the bill has no row, 3 when the second column is true, 2 when just the first is,
// and 1 when neither is. The second column is tested first, so a row with both true gives 3, not
// 2. The size checks let a shorter row through: a single false column gives 1. Rows after the
// first are ignored.
int TMainDM::GetBillNoState(int billType, const QString& billNo)
{
    return styleA(0, [&] {
        const DataPacket p = select(QStringLiteral("TM_BillDetail.state"),
                                    {{QStringLiteral("billNo"), billNo}, {QStringLiteral("billType"), billType}});
        if (p.rows.isEmpty())
            return 0;
        const Row& r = p.rows.first();
        if (r.size() > 1 && toBool(r[1]))
            return 3;
        if (!r.isEmpty() && toBool(r[0]))
            return 2;
        return 1;
    });
}

Decimal TMainDM::GetLateFees(const QString& a, const QString& b, const QString& c, Decimal principal)
{
    // Sends four values; the overload that takes a company sends it as a fifth to the same server
    // function. GetLateDays and GetWRLFCode come in two lengths in the same manner.
    return AQ_FUNC(toDecimal, Decimal(), "CH_GetLateFees", a, b, c, dec(principal));
}

QString TMainDM::SetUnPay(const QString& chargeId, const QString& text, const QString& flag)
{
    // Exactly "0" selects TM_SetUnPay; other text, including an empty string or "00", selects
    // TM_RedBillDeduct. Both get the same four values in the same order, so the procedures'
    // parameter lists have to stay aligned.
    const QString proc = flag == QLatin1String("0") ? QStringLiteral("TM_SetUnPay") : QStringLiteral("TM_RedBillDeduct");
    return styleA(QString(), [&] {
        return toText(procedureValue(proc, {chargeId, m_vars.CurUserCode, loginDateText(), text}));
    });
}

bool TMainDM::SetCancelInvNo(qint64 RecNo) { return AQ_OK_PROC("TM_SetCancleInvNo", RecNo, m_vars.CurUserCode); }
bool TMainDM::SetEditBillNo(qint64 RecNo, const QString& number) { return AQ_OK_PROC("TM_SetEditBillNo", RecNo, number); }
bool TMainDM::IsLastMonth(const QString& meter, int yearMonth)
{
    // A false can also be the fallback, so by itself it does not show that the server answered no.
    // This applies to the other yes-or-no wrappers built on AQ_FUNC as well.
    return AQ_FUNC(toBool, false, "RE_IsLastMonth", meter, yearMonth);
}
bool TMainDM::GetHaveOther(const QString& customer) { return AQ_FUNC(toBool, false, "CH_GetHaveOther", customer); }
bool TMainDM::IsLastDates(const QString& a, const QString& b) { return AQ_FUNC(toBool, false, "RE_IsLastDates", a, b); }
bool TMainDM::IsLastDatesOfMonth(const QString& a, const QString& b, int n)
{
    return AQ_FUNC(toBool, false, "RE_IsLastDatesOfMonth", a, b, n);
}
bool TMainDM::IsSameDates(const QString& a, const QString& b) { return AQ_FUNC(toBool, false, "RE_IsSameDates", a, b); }
int TMainDM::GetMeterUnpaidCount(const QString& meter) { return AQ_FUNC(toInt, 0, "GetMeterDATACount", meter); }
int TMainDM::GetCustUnpaidCount(const QString& customer) { return AQ_FUNC(toInt, 0, "GetCustDATACount", customer); }
Decimal TMainDM::GetLastAdvance(const QString& customer)
{
    return AQ_FUNC(toDecimal, Decimal(), "OA_GetLastAdvance", customer);
}
QString TMainDM::GetRequistedNo(const QString& a, const QString& b)
{
    return AQ_FUNC(toText, QString(), "PR_GetRequistedNo", a, b);
}

namespace {

// A date as yyyy-mm-dd, from that form or the other forms a workstation
// writes dates in; text that is no date goes as it came.
QString isoDate(const QString& text)
{
    // Trimming has to come before the split at the first space: with a leading space the first
    // section would be empty and no form could match.
    const QString t = text.trimmed();
    // The forms are tried in turn on the part before the first space, so a time of day is dropped:
    // "2024/3/5 14:20" fails both dashed forms, matches the third and becomes "2024-03-05".
    for (const char* f : {"yyyy-MM-dd", "yyyy-M-d", "yyyy/M/d", "yyyy.M.d", "yyyyMMdd"}) {
        const QDate d = QDate::fromString(t.section(u' ', 0, 0), QString::fromLatin1(f));
        if (d.isValid())
            return d.toString(QStringLiteral("yyyy-MM-dd"));
    }
    // When no form matches, the trimmed text is returned whole, including whatever follows its
    // first space.
    return t;
}

} // namespace

QString TMainDM::TollRemitData(const QString& cashier, const QString& chargeDate, const QString& customer,
                               const QString& recNoList, Decimal paidTotal, int payKind, Decimal cashTotal,
                               const QString& chargeKind, const QString& remark, const QString& secondRecNoList,
                               const QString& requestId, const QString& vatShares)
{
    // With neither a request id nor VAT shares the procedure gets ten values. If either is present
    // it gets thirteen: the request id is eleventh, an empty QVariant holds the twelfth place, and
    // the shares are thirteenth. Dropping that placeholder would move the shares into the wrong
    // parameter. When just the shares are given, the request id goes out as an empty string.
    if (requestId.isEmpty() && vatShares.isEmpty())
        return AQ_PROC(toText, QString(), "TM_RemitDATA", cashier, isoDate(chargeDate), customer, recNoList,
                       dec(paidTotal), payKind, dec(cashTotal), chargeKind, remark, secondRecNoList);
    return AQ_PROC(toText, QString(), "TM_RemitDATA", cashier, isoDate(chargeDate), customer, recNoList,
                   dec(paidTotal), payKind, dec(cashTotal), chargeKind, remark, secondRecNoList, requestId, QVariant(),
                   vatShares);
}

bool TMainDM::SetBanked(const QString& company, const QString& customer, int period, const QString& dateText,
                        Decimal advanceBalance, Decimal currentArrears, Decimal fee, Decimal amountToDeduct,
                        const QString& readingList, const QString& sanitationList, int flag)
{
    // dateText is passed on as it came; unlike TollRemitData, nothing here rewrites it to
    // yyyy-mm-dd, so the caller decides its form.
    return AQ_OK_PROC("BK_SetBanked", company, customer, period, dateText, dec(advanceBalance), dec(currentArrears),
                      dec(fee), dec(amountToDeduct), readingList, sanitationList, flag);
}

namespace {

// Joins with a semicolon between parts and none at the end: rows starting with 101 and 102 give
// "101;102". Rows without columns are skipped. No rows give an empty string, which in the two
// methods below looks the same as their fallback.
QString joinFirstColumn(const DataPacket& p)
{
    QStringList parts;
    for (const Row& r : p.rows)
        if (!r.isEmpty())
            parts << TMainDM::toText(r.first());
    return parts.join(u';');
}

} // namespace

QString TMainDM::GetUnpaidReadingRecNos(const QString& customer)
{
    return styleA(QString(), [&] {
        return joinFirstColumn(select(QStringLiteral("RE_Data.unpaidOfCustomer"), {{QStringLiteral("cust"), customer}}));
    });
}

QString TMainDM::GetUnpaidWSRecNos(const QString& customer)
{
    return styleA(QString(), [&] {
        return joinFirstColumn(
            select(QStringLiteral("CH_WSTotail.unpaidOfCustomer"), {{QStringLiteral("cust"), customer}}));
    });
}

bool TMainDM::DatasNovel(qint64 RecNo, int flag) { return callOk(DatasNovelCall(RecNo, flag)); }
QVariant TMainDM::DatasNovelCall(qint64 RecNo, int flag) const
{
    // Record, user code and flag are the whole list; unlike RE_DatasAudit, this procedure gets no
    // login date.
    return pageCall(QStringLiteral("RE_DatasNovel"), {RecNo, m_vars.CurUserCode, flag});
}
bool TMainDM::CancelBanked(const QString& a, const QString& b) { return AQ_OK_PROC("BK_CancleBanked", a, b); }
bool TMainDM::IsLastOne(const QString& a, int n) { return AQ_FUNC(toBool, false, "TM_IsLastOne", a, n); }
QString TMainDM::GetLastChargeID(const QString& a) { return AQ_FUNC(toText, QString(), "TM_GetLastChargeID", a); }

bool TMainDM::BankRemitData(qint64 RecNo, const QString& a, Decimal n, const QString& b, const QString& c,
                            const QString& d, int m, int k)
{
    // The user code is inserted third, so the values after a sit one place later than in this
    // method's signature.
    return AQ_OK_PROC("BK_RemitDATA", RecNo, a, m_vars.CurUserCode, dec(n), b, c, d, m, k);
}

bool TMainDM::IniDatas(int yearMonth, const QString& dateText, const QString& meter, const QString& reader)
{
    return callOk(IniDatasCall(yearMonth, dateText, meter, reader));
}
QVariant TMainDM::IniDatasCall(int yearMonth, const QString& dateText, const QString& meter, const QString& reader)
{
    return pageCall(QStringLiteral("RE_IniDatas"), {yearMonth, dateText, meter, reader});
}

bool TMainDM::DatasCheck(qint64 RecNo) { return callOk(DatasCheckCall(RecNo)); }
QVariant TMainDM::DatasCheckCall(qint64 RecNo) const
{
    return pageCall(QStringLiteral("RE_DatasCheck"), {RecNo, m_vars.CurUserCode});
}

bool TMainDM::DeleteData(qint64 RecNo) { return callOk(DeleteDataCall(RecNo)); }
QVariant TMainDM::DeleteDataCall(qint64 RecNo) { return pageCall(QStringLiteral("RE_DataDelete"), {RecNo}); }

namespace {

// The remark texts of a reading row keep no plain quote: it becomes "‘".
QString noQuote(QString s)
{
    // s is a copy, so the caller's text keeps its quotes. One character replaces one, so the
    // length stays the same: "it's" becomes "it‘s".
    s.replace(u'\'', QChar(0x2018));
    return s;
}

// Lays out the fifteen values that RE_DatasUpdate and RE_DatasRecord both start with. Since the
// lists are positional, adding, removing or moving an entry shifts what follows in DatasUpdate and
// in both DatasRecord overloads, and both procedures would have to change with it.
QVariantList readingArgs(const ReadingValues& v)
{
    return {v.RecNo,       v.LastDate,       v.ThisDate,       dec(v.LastTon),      dec(v.ThisTon),
            dec(v.MinusLastTon), dec(v.MinusThisTon), dec(v.AddTon), dec(v.DerateTon), dec(v.ForfeitTon),
            v.Sources,     v.REState,        noQuote(v.RE_Desc), v.Novel,          noQuote(v.NovelMsg)};
}

} // namespace

bool TMainDM::DatasUpdate(const ReadingValues& v)
{
    return styleA(false, [&] {
        QVariantList args = readingArgs(v);
        // The user code becomes the sixteenth and last value, directly after the shared reading
        // values.
        args << m_vars.CurUserCode;
        return procedureOk(QStringLiteral("RE_DatasUpdate"), args);
    });
}

bool TMainDM::SetInvDatas(const QString& chargeId, int rowsPerBill, int billType, bool isAdd, bool isVAT)
{
    // The flags travel as the Boolean literals 1 and 0.
    return AQ_OK_PROC("TM_SetInvDatas", chargeId, rowsPerBill, billType, BoolToStr(isAdd).toInt(),
                      BoolToStr(isVAT).toInt());
}

bool TMainDM::SetPrinted(const QString& a, int n, int m, const QString& b)
{
    // The user code goes in second, between a and n; ReserveBillNo inserts it at the same place.
    return AQ_OK_PROC("TM_SetPrinted", a, m_vars.CurUserCode, n, m, b);
}

bool TMainDM::ReserveBillNo(const QString& a, int n, int m, const QString& b)
{
    return AQ_OK_PROC("TM_ReserveBillNo", a, m_vars.CurUserCode, n, m, b);
}

// Takes m before n, whereas ReserveBillNo declares n before m. Both are ints, so arguments given
// in the other method's order would still compile.
bool TMainDM::ReleaseBillNo(int m, int n)
{
    return AQ_OK_PROC("TM_ReleaseBillNo", m, n);
}

bool TMainDM::InvIsCreated(const QString& chargeId, int type)
{
    // The answer is the value that the procedure hands back, read as a bool; it is not the success
    // verdict that the AQ_OK_PROC wrappers return.
    return AQ_PROC(toBool, false, "TM_InvIsCreated", chargeId, type);
}

bool TMainDM::DeleteBill(qint64 RecNo) { return AQ_OK_PROC("TM_DeleteBill", RecNo); }
bool TMainDM::DatasMove(qint64 RecNo, int flag) { return callOk(DatasMoveCall(RecNo, flag)); }
QVariant TMainDM::DatasMoveCall(qint64 RecNo, int flag) { return pageCall(QStringLiteral("RE_DatasMove"), {RecNo, flag}); }

QString TMainDM::AddInvDatas(const QString& a, int n)
{
    // Here the login date precedes the user code, the reverse of the order that CalcWSTotail uses
    // for its procedure.
    return AQ_PROC(toText, QString(), "TM_AddInvDatas", a, n, loginDateText(), m_vars.CurUserCode);
}

bool TMainDM::DeleteBankHistory(qint64 RecNo) { return AQ_OK_PROC("BK_HistoryDelete", RecNo); }

bool TMainDM::TollDatasMove(const QString& chargeId, int flag) { return AQ_OK_PROC("TM_DatasMove", chargeId, flag); }
bool TMainDM::SetLateFees(const QString& a, const QString& b, int n) { return AQ_OK_PROC("RE_SetLateFees", a, b, n); }
bool TMainDM::CopyBackCodes(int n, const QString& a, const QString& b, const QString& c)
{
    return AQ_OK_PROC("BK_CopyBackCodes", n, a, b, c);
}
bool TMainDM::IniWSDatas(const QString& meter, int yearMonth)
{
    return AQ_OK_PROC("CH_IniWSDatas", meter, yearMonth, m_vars.CurUserCode);
}
bool TMainDM::DetailMove(const QString& chargeId, int flag) { return AQ_OK_PROC("TM_DetailMove", chargeId, flag); }
bool TMainDM::BillDetailMove(qint64 RecNo, int flag) { return AQ_OK_PROC("TM_BillDetailMove", RecNo, flag); }
bool TMainDM::HistoryMove(qint64 RecNo, int flag) { return AQ_OK_PROC("BK_HistoryMove", RecNo, flag); }
bool TMainDM::WSTotailMove(qint64 RecNo, int flag) { return AQ_OK_PROC("CH_WSTotailMove", RecNo, flag); }
bool TMainDM::LogsDataMove(qint64 RecNo, int flag) { return AQ_OK_PROC("SY_LogsDataMove", RecNo, flag); }
int TMainDM::GetLateDays(const QString& a, const QString& b, const QString& c)
{
    return AQ_FUNC(toInt, 0, "CH_GetLateDays", a, b, c);
}
QString TMainDM::GetWRLFCode(const QString& a) { return AQ_FUNC(toText, QString(), "CH_GetWRLFCode", a); }
QString TMainDM::GetWRLFCode(const QString& kind, const QString& company)
{
    return AQ_FUNC(toText, QString(), "CH_GetWRLFCode", kind, company);
}
QString TMainDM::GetPRLFCode(const QString& kind, const QString& company)
{
    return AQ_FUNC(toText, QString(), "CH_GetPRLFCode", kind, company);
}
int TMainDM::GetLateDays(const QString& a, const QString& b, const QString& c, const QString& company)
{
    return AQ_FUNC(toInt, 0, "CH_GetLateDays", a, b, c, company);
}
Decimal TMainDM::GetLateFees(const QString& a, const QString& b, const QString& c, Decimal principal,
                             const QString& company)
{
    return AQ_FUNC(toDecimal, Decimal(), "CH_GetLateFees", a, b, c, dec(principal), company);
}
// CopyFormatOut takes and sends the same four values; the procedure name alone decides which
// format is copied.
bool TMainDM::CopyFormatIn(int n, const QString& a, const QString& b, int m)
{
    return AQ_OK_PROC("BK_CopyBK_FormatIn", n, a, b, m);
}
bool TMainDM::CopyFormatOut(int n, const QString& a, const QString& b, int m)
{
    return AQ_OK_PROC("BK_CopyBK_FormatOut", n, a, b, m);
}
bool TMainDM::SetVATTotail(qint64 RecNo, Decimal amount) { return AQ_OK_PROC("TM_SetVATTotail", RecNo, dec(amount)); }

bool TMainDM::SetCardNo(const QString& customer)
{
    return AQ_EXEC("CM_Files.setCard", {QStringLiteral("cust"), customer});
}

bool TMainDM::GetCardNo(const QString& customer)
{
    return styleA(false, [&] {
        const DataPacket p = select(QStringLiteral("CM_Files.card"), {{QStringLiteral("cust"), customer}});
        // Reports whether a card number is present, not the number itself. A missing row, a row
        // without columns, and a value that is empty or just spaces each give false; the emptiness
        // checks have to come first because first() needs an element.
        return !p.rows.isEmpty() && !p.rows.first().isEmpty() && !toText(p.rows.first().first()).trimmed().isEmpty();
    });
}

bool TMainDM::GetBillIsCheck(const QString& a) { return AQ_FUNC(toBool, false, "TM_GetBillIsCheck", a); }
bool TMainDM::GetDataIsReturn(const QString& a) { return AQ_FUNC(toBool, false, "TM_GetDATAIsReturn", a); }
bool TMainDM::SetNotifyDetail(const QString& meter, const QString& noticeDate, const QString& worker)
{
    return AQ_OK_PROC("CM_SetNotifyDetail", meter, noticeDate, worker);
}
bool TMainDM::SetLateFeesOne(qint64 RecNo, const QString& a, int n) { return AQ_OK_PROC("RE_SetLateFeesOne", RecNo, a, n); }
bool TMainDM::CalcWSTotail(qint64 RecNo, int flag)
{
    return AQ_OK_PROC("spCH_WSTotail", RecNo, m_vars.CurUserCode, loginDateText(), flag);
}

QString TMainDM::GetServerDate()
{
    // An answer without a row or column gives an empty string, so callers need to allow for one
    // before they parse the result as a date.
    return styleA(QString(), [&] {
        const DataPacket p = select(QStringLiteral("ServerDate"));
        if (p.rows.isEmpty() || p.rows.first().isEmpty())
            return QString();
        const QVariant v = p.rows.first().first();
        // A QDateTime is formatted explicitly so that the result does not depend on how toText
        // writes one. Other types go through text and are cut to ten characters: "2024-03-05
        // 08:30:00" leaves "2024-03-05".
        if (v.metaType().id() == QMetaType::QDateTime)
            return v.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
        return toText(v).left(10);
    });
}

bool TMainDM::SetPayType(const QString& chargeId, int type, Decimal cashPart)
{
    return AQ_OK_PROC("TM_SetPayType", chargeId, type, dec(cashPart));
}

// The caller has to supply ten values, in the procedure's order: the list of forms is fixed at ten
// text entries, whatever the length of tenValues.
bool TMainDM::ImportBankFiles(const QStringList& tenValues)
{
    return styleA(false, [&] {
        QVariantList args;
        for (const auto& v : tenValues)
            args << v;
        return procedureOk(QStringLiteral("BK_ImportFiles"), formArgs(args, QList<ArgForm>(10, ArgForm::Text)));
    });
}

// The procedure returns a value rather than a verdict, and the result is true when that value is
// greater than a default Decimal. Arguments A, B, C and 1 go out as A, C, B and 1.
bool TMainDM::BankHaveData(const QString& a, const QString& b, const QString& c, int n)
{
    // The procedure takes the second and third values the other way round.
    return styleA(false, [&] { return toDecimal(procedureValue(QStringLiteral("BK_HaveData"), {a, c, b, n})) > Decimal(); });
}

namespace {

// Expands runs into one form per value: {{2, T}, {1, N}} gives text, text, number. The callers
// pass the result to formArgs beside their values, so the counts have to add up to the number of
// values; a run with count 0 adds nothing.
QList<ArgForm> forms(std::initializer_list<std::pair<int, ArgForm>> runs)
{
    QList<ArgForm> out;
    for (const auto& [count, form] : runs)
        for (int i = 0; i < count; ++i)
            out << form;
    return out;
}

constexpr ArgForm T = ArgForm::Text;
constexpr ArgForm N = ArgForm::Number;

} // namespace

QString TMainDM::RefundCharge(const QVariantList& values)
{
    return styleA(QString(), [&] {
        // The runs describe 28 values: 1 to 7 are text, 8 to 23 numbers, 24 to 26 text, 27 a
        // number and 28 text. A value inserted in the middle needs its run widened, or the later
        // ones get the wrong form.
        QVariantList args = formArgs(values, forms({{7, T}, {16, N}, {3, T}, {1, N}, {1, T}}));
        // The two invoice codes from the session are appended after the forms are applied, as
        // values 29 and 30; callers do not supply them and the runs above do not count them.
        args << m_vars.CurWRInvCode << m_vars.CurPRInvCode;
        return toText(procedureValue(QStringLiteral("spTM_ReFound"), args));
    });
}

int TMainDM::GetVerType()
{
    return styleA(0, [&] {
        const DataPacket p = select(QStringLiteral("SY_Versions.type"));
        // 0 stands for no row or an empty row, and is the fallback too.
        return p.rows.isEmpty() || p.rows.first().isEmpty() ? 0 : toInt(p.rows.first().first());
    });
}

QString TMainDM::GetAuditNo(const QString& u, const QString& d) { return AQ_FUNC(toText, QString(), "PR_GetAuditNo", u, d); }
QString TMainDM::GetBudgetNo(const QString& u, const QString& d) { return AQ_FUNC(toText, QString(), "PR_GetBudgetNo", u, d); }
QString TMainDM::GetProspectNo(const QString& u, const QString& d)
{
    return AQ_FUNC(toText, QString(), "PR_GetProspectNo", u, d);
}
QString TMainDM::GetInstalleNo(const QString& u, const QString& d)
{
    return AQ_FUNC(toText, QString(), "PR_GetInstalleNo", u, d);
}
QString TMainDM::GetCheckNo(const QString& u, const QString& d) { return AQ_FUNC(toText, QString(), "PR_GetCheckNo", u, d); }
QString TMainDM::GetBalanceNo(const QString& u, const QString& d)
{
    return AQ_FUNC(toText, QString(), "PR_GetBalanceNo", u, d);
}

// BackProject has the same signature and argument order; the two differ just in the procedure,
// spPR_Submit or spPR_Back.
bool TMainDM::SubmitProject(qint64 RecNo, const QString& a, const QString& b, int n, const QString& c, const QString& d)
{
    return AQ_OK_PROC("spPR_Submit", RecNo, a, b, n, c, d);
}
bool TMainDM::BackProject(qint64 RecNo, const QString& a, const QString& b, int n, const QString& c, const QString& d)
{
    return AQ_OK_PROC("spPR_Back", RecNo, a, b, n, c, d);
}

QString TMainDM::ChargeProject(const QVariantList& values)
{
    return styleA(QString(), [&] {
        // The runs cover 19 values: numbers are 3, 4, 6, 10 to 13, 15 and 16, and the rest are
        // text. The order of values has to match spPR_Charging, since nothing is appended or
        // rearranged here.
        const QVariantList args =
            formArgs(values, forms({{2, T}, {2, N}, {1, T}, {1, N}, {3, T}, {4, N}, {1, T}, {2, N}, {3, T}}));
        return toText(procedureValue(QStringLiteral("spPR_Charging"), args));
    });
}

bool TMainDM::DeleteProject(qint64 RecNo, const QString& a, const QString& b) { return AQ_OK_PROC("spPR_Deleteing", RecNo, a, b); }
QString TMainDM::GetMaterialNo(int type) { return AQ_FUNC(toText, QString(), "PR_GetMaterialNo", type); }

// Extends the list that DatasUpdate sends: fifteen reading values, the user code as the sixteenth,
// then fourteen ratios and quantities as 17 to 30.
bool TMainDM::DatasRecord(const ReadingValues& v, const ReadingRatios& r)
{
    return styleA(false, [&] {
        QVariantList args = readingArgs(v);
        args << m_vars.CurUserCode;
        // The order of this list is the order of the procedure's parameters: six ratios, the two
        // totals, then six quantities. All are Decimal, so a swapped pair would compile and be
        // stored under the wrong heading. The other overload repeats the list and has to be kept
        // in step.
        for (Decimal d : {r.WRRatio, r.WRRatio4, r.WRRatio5, r.PRRatio, r.PRRatio4, r.PRRatio5, r.RecordTon, r.CountTon,
                          r.WRTon, r.WRTon4, r.WRTon5, r.PRTon, r.PRTon4, r.PRTon5})
            args << dec(d);
        return procedureOk(QStringLiteral("RE_DatasRecord"), args);
    });
}

bool TMainDM::DatasRecord(const ReadingValues& v, const ReadingRatios& r, const QString& recorder, int rowVersion)
{
    return styleA(false, [&] {
        QVariantList args = readingArgs(v);
        args << m_vars.CurUserCode;
        for (Decimal d : {r.WRRatio, r.WRRatio4, r.WRRatio5, r.PRRatio, r.PRRatio4, r.PRRatio5, r.RecordTon, r.CountTon,
                          r.WRTon, r.WRTon4, r.WRTon5, r.PRTon, r.PRTon4, r.PRTon5})
            args << dec(d);
        // The recorder and the row version follow as values 31 and 32. The shorter overload calls
        // the same procedure without them, so it has to accept both lengths.
        args << recorder << rowVersion;
        return procedureOk(QStringLiteral("RE_DatasRecord"), args);
    });
}

bool TMainDM::BatEditFiles(const QString& a, const QString& b, const QString& c, const QString& d)
{
    return AQ_OK_PROC("CM_BatEditFiles", a, b, c, d);
}
QString TMainDM::GetConsignBillNo() { return AQ_FUNC(toText, QString(), "TM_GetConsignBillNo"); }
QString TMainDM::GetAdvBillMasterNo(const QString& a) { return AQ_FUNC(toText, QString(), "CK_GetAdvBillMasterNo", a); }
// The server function has no "In" in its name, unlike the Move and Out counterparts, whose names
// match their methods.
QString TMainDM::GetInBillMasterNo(const QString& a) { return AQ_FUNC(toText, QString(), "CK_GetBillMasterNo", a); }
QString TMainDM::GetMoveBillMasterNo(const QString& a) { return AQ_FUNC(toText, QString(), "CK_GetMoveBillMasterNo", a); }
QString TMainDM::GetOutBillMasterNo(const QString& a) { return AQ_FUNC(toText, QString(), "CK_GetOutBillMasterNo", a); }
bool TMainDM::DelData(const QString& table, const QString& key) { return AQ_OK_PROC("SY_DelDATA", table, key); }

QString TMainDM::SetConsignBill(const QVariantList& values)
{
    return styleA(QString(), [&] {
        // The runs cover 12 values: 2, 3, 7 and 11 are numbers and the others text.
        const QVariantList args = formArgs(values, forms({{1, T}, {2, N}, {3, T}, {1, N}, {3, T}, {1, N}, {1, T}}));
        return toText(procedureValue(QStringLiteral("TM_SetConsignBill"), args));
    });
}

bool TMainDM::SetConsignFlag(const QString& a, const QString& b, const QString& c, int n, const QString& d,
                             const QString& e)
{
    return AQ_OK_PROC("TM_SetConsignFlag", a, b, c, n, d, e);
}
bool TMainDM::SetConsignCancel(qint64 RecNo) { return AQ_OK_PROC("TM_SetConsignCancel", RecNo); }
bool TMainDM::AddBillCancel(const QString& a, const QString& b, const QString& c, const QString& d, const QString& e,
                            int n, const QString& f)
{
    return AQ_OK_PROC("TM_AddBillCancel", a, b, c, d, e, n, f);
}
bool TMainDM::EditFilesToller(const QString& customer, const QString& toller)
{
    return AQ_OK_PROC("CM_EditFiles_Toller", customer, toller);
}
bool TMainDM::SetEditBillCode(qint64 RecNo, const QString& code) { return AQ_OK_PROC("TM_SetEditBillCode", RecNo, code); }
Decimal TMainDM::GetDealTotal(const QString& customer)
{
    return AQ_FUNC(toDecimal, Decimal(), "CM_GetDealTotailByCustID", customer);
}
int TMainDM::GetCurrMonth(const QString& companyCode) { return AQ_FUNC(toInt, 0, "SY_GetCurrMonth", companyCode); }

bool TMainDM::SetMonthCheck(const QString& companyCode, int yearMonth, int flag)
{
    // Sends the login date at midnight, not the current time: a login on 5 March 2024 gives
    // "2024-03-05 00:00". In the format, MM is the month and mm the minutes. An invalid login date
    // gives an empty string.
    const QString when = QDateTime(m_vars.LoginDate, QTime(0, 0)).toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    return AQ_OK_PROC("SY_SetMonthCheck", companyCode, yearMonth, m_vars.CurUserCode, when, flag);
}

} // namespace aq
