#include "MainFrm/Common/BillPrintLogic.h"

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "platform/common/BillKinds.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"

namespace aq {

namespace {

// Printed bills are logged under this function code.
const QString kLogCode = QStringLiteral("5003004");

BillKindRule makeRule(int type, const char16_t* name, int CommonVar::* current, int CommonVar::* begin,
                      int CommonVar::* end, QString CommonVar::* code)
{
    BillKindRule r;
    r.type = type;
    r.title = bills::templateTitle(type);
    r.hint = QStringLiteral("正在打印") + r.title + QStringLiteral("......");
    r.current = current;
    r.begin = begin;
    r.end = end;
    r.code = code;
    r.logName = QString::fromUtf16(name);
    return r;
}

const QList<BillKindRule>& rules()
{
    using V = CommonVar;
    static const QList<BillKindRule> list = {
        makeRule(0, u"打印水费发票", &V::WRInvCurr, &V::WRInvBegin, &V::WRInvEnd, &V::CurWRInvCode),
        makeRule(1, u"打印水费收据", &V::WRBillCurr, &V::WRBillBegin, &V::WRBillEnd, &V::CurWRInvCode),
        makeRule(3, u"打印预付款收据", nullptr, nullptr, nullptr, nullptr),
        makeRule(4, u"打印行政事业票据", &V::PRInvCurr, &V::PRInvBegin, &V::PRInvEnd, &V::CurPRInvCode),
        makeRule(5, u"打印公用事业票据", &V::WSInvCurr, &V::WSInvBegin, &V::WSInvEnd, nullptr),
        // Project and other-charges bills share one stock of numbers.
        makeRule(6, u"打印工程收费票据", &V::OTInvCurr, &V::OTInvBegin, &V::OTInvEnd, nullptr),
        makeRule(7, u"打印其它收费票据", &V::OTInvCurr, &V::OTInvBegin, &V::OTInvEnd, nullptr),
    };
    return list;
}

/// The template fields a bill kind keeps in memory, between the remembered
/// template and a template row (both ways).
template <class To, class From>
void copyTemplateFields(To& to, const From& from)
{
    to.id = from.id;
    to.formName = from.formName;
    to.title = from.title;
    to.company = from.company;
    to.showProgress = from.showProgress;
    to.showPrintDialog = from.showPrintDialog;
    to.preview = from.preview;
    to.isSaveDB = from.isSaveDB;
}

} // namespace

BillPrintLogic::BillPrintLogic(TMainDM& dm, ClientDataSet& bills, AppSettings& settings)
    : m_dm(dm), m_bills(bills), m_settings(settings)
{
}

const BillKindRule* BillPrintLogic::rule(int billType)
{
    for (const BillKindRule& r : rules())
        if (r.type == billType)
            return &r;
    return nullptr;
}

QString BillPrintLogic::logText(const BillKindRule& kind, const QString& chargeId, int number, const QString& amount)
{
    QString t = kind.logName + QStringLiteral(",流水号:[") + chargeId;
    if (kind.numbered())
        t += QStringLiteral("],票号:[") + QString::number(number);
    return t + QStringLiteral("],金额:[") + amount + u']';
}

QString BillPrintLogic::text(const char* field)
{
    const int i = m_bills.fieldIndex(QString::fromLatin1(field));
    return i < 0 ? QString() : m_bills.field(i).asString();
}

int BillPrintLogic::integer(const char* field)
{
    const int i = m_bills.fieldIndex(QString::fromLatin1(field));
    return i < 0 ? 0 : TMainDM::toInt(m_bills.field(i).value());
}

QString BillPrintLogic::amountText()
{
    const int i = m_bills.fieldIndex(QStringLiteral("SumTotail"));
    return i < 0 ? QStringLiteral("0") : TMainDM::toDecimal(m_bills.field(i).value()).toString();
}

bool BillPrintLogic::amountIsZero()
{
    for (const char* f : {"SumTotail", "ATotail9"}) {
        const int i = m_bills.fieldIndex(QString::fromLatin1(f));
        if (i >= 0 && !TMainDM::toDecimal(m_bills.field(i).value()).isZero())
            return false;
    }
    return true;
}

void BillPrintLogic::storeCounters() { m_settings.SaveInvNoSet(); }

bool BillPrintLogic::openRows(const QString& chargeId, const QString& recNo, bool unprintedOnly)
{
    QList<Condition> parts;
    if (unprintedOnly)
        parts << Condition::eq(QStringLiteral("Printed"), 0);
    if (!chargeId.trimmed().isEmpty())
        parts << Condition::eq(QStringLiteral("ChargeID"), chargeId.trimmed());
    if (!recNo.isEmpty()) {
        bool ok = false;
        const qint64 n = recNo.trimmed().toLongLong(&ok);
        if (!ok) {
            ShowPlain(m_dm.messages(), QStringLiteral("“%1”不是有效的票据记录号。").arg(recNo));
            return false;
        }
        parts << Condition::eq(QStringLiteral("RecNo"), n);
    }
    m_bills.close();
    m_bills.setConnection(&m_dm.connection());
    m_bills.setWhere(Condition::all(parts));
    try {
        m_bills.open();
    } catch (const ServerError& e) {
        ShowPlain(m_dm.messages(), e.message());
        return false;
    }
    return true;
}

bool BillPrintLogic::templateFor(const QString& title, TemplateRow& row)
{
    CommonVar& v = m_dm.vars();
    BillTemplateMemory mem = v.BillTemplates.value(title);
    if (!mem.valid()) {
        // LoadBillStyle: the session company's template of the title, else the shared one.
        if (FindReport(m_dm, bills::templateForm(), title).rows.isEmpty()) {
            ShowHint(m_dm.messages(), QStringLiteral(" 未定义票据打印样式! "));
            return false;
        }
        copyTemplateFields(mem, PrintTemplateLogic(m_dm).currentRow());
        v.BillTemplates.insert(title, mem);
    }
    row = TemplateRow{};
    copyTemplateFields(row, mem);
    return true;
}

bool BillPrintLogic::printCurrent(const BillKindRule& kind)
{
    TemplateRow row;
    if (!templateFor(kind.title, row))
        return false;
    if (m_hint)
        m_hint(kind.hint);
    const bool printed = m_printer && m_printer(row);
    if (m_hint)
        m_hint(QString());
    return printed;
}

bool BillPrintLogic::numbersManaged()
{
    ClientDataSet* params = m_dm.SY_Params;
    try {
        if (!params->isActive())
            params->open();
        return !params->isEmpty() && TMainDM::toInt(params->fieldByName(QStringLiteral("TM_InvMng")).value()) != 0;
    } catch (const std::exception&) {
        return true; // unknown: the counters as before
    }
}

bool BillPrintLogic::numberInRange(const BillKindRule& kind, int number)
{
    const CommonVar& v = m_dm.vars();
    const int end = v.*(kind.end);
    if (end > 0 && number > end) {
        ShowHint(m_dm.messages(), QStringLiteral("%1的票号已用完(%2-%3),请重新登记票号!")
                                      .arg(kind.title)
                                      .arg(v.*(kind.begin))
                                      .arg(end));
        return false;
    }
    return true;
}

void BillPrintLogic::setLocalBillNo(int number, const QString& code)
{
    // The paper shows the number and the invoice code; the row itself is
    // written by the server once the bill printed.
    const bool sameCode = code.isEmpty() || text("String8").trimmed() == code;
    if (integer("BillNo") == number && sameCode)
        return;
    m_bills.edit();
    m_bills.fieldByName(QStringLiteral("BillNo")).setValue(number);
    if (!sameCode)
        m_bills.fieldByName(QStringLiteral("String8")).setValue(code);
    m_bills.post();
    m_bills.mergeChangeLog();
}

bool BillPrintLogic::printFirst(const BillKindRule& kind, const QString& charge, int rowNumber)
{
    CommonVar& v = m_dm.vars();
    const int recNo = integer("RecNo");
    const QString code = kind.code ? v.*(kind.code) : QString();
    // A row numbered already prints and is recorded with its own number; the
    // counter is for the others.
    if (!kind.numbered()) {
        // The advance receipt: no number, nothing to reserve.
        if (!printCurrent(kind) || !m_dm.SetPrinted(charge, 0, recNo, code))
            return false;
        AddLog(m_dm, kLogCode, logText(kind, charge, 0, amountText()));
        return true;
    }
    const bool own = rowNumber != 0;
    // Without bill-number management a counter the operator never set does
    // not stop printing: the system numbers the bill (the next free number
    // of the company, kind and code) and the counter stays. A range that was
    // set and is used up is still told.
    const bool systemNumber = !own && v.*(kind.current) <= 0 && !numbersManaged();
    int number = own ? rowNumber : v.*(kind.current);
    if (systemNumber) {
        number = reserveNextNumber(charge, recNo, code);
        if (number <= 0)
            return false;
    } else if (!own) {
        if (!numberInRange(kind, number))
            return false;
        // The number is the bill's on the server before any paper shows it:
        // of two cashiers given the same stock only one gets a number, and
        // the other is told before printing.
        if (!m_dm.ReserveBillNo(charge, number, recNo, code))
            return false;
    }
    const int shownBefore = integer("BillNo");
    setLocalBillNo(number, code);
    if (!printCurrent(kind)) {
        // Nothing printed: the number goes back and the counter stays.
        if (!own) {
            m_dm.ReleaseBillNo(recNo, number);
            setLocalBillNo(shownBefore, QString());
        }
        return false;
    }
    // A refused record leaves the reservation on the row: its paper exists.
    if (!m_dm.SetPrinted(charge, number, recNo, code))
        return false;
    AddLog(m_dm, kLogCode, logText(kind, charge, number, amountText()));
    // The counter moves past the number it gave, also when an interrupted
    // print had left it reserved on this bill.
    if (!systemNumber && (!own || number == v.*(kind.current)))
        ++(v.*(kind.current));
    return true;
}

int BillPrintLogic::reserveNextNumber(const QString& charge, int recNo, const QString& code)
{
    try {
        return TMainDM::toInt(m_dm.procedureValue(QStringLiteral("TM_ReserveBillNo"),
                                                  {charge, m_dm.vars().CurUserCode, 0, recNo, code}));
    } catch (const ServerError& e) {
        ShowHintError(m_dm.messages(), e.message());
        return 0;
    }
}

bool BillPrintLogic::PrintBillRows(const QString& chargeId, const QString& recNo)
{
    if (!openRows(chargeId, recNo, true))
        return false;
    if (m_bills.isEmpty()) {
        AddLog(m_dm, QStringLiteral("0"),
               QStringLiteral("打印时流水号:[") + chargeId + QStringLiteral("]的发票信息为空"));
        return true;
    }
    for (m_bills.first(); !m_bills.eof(); m_bills.next()) {
        if (const BillKindRule* kind = rule(integer("BillType")); kind && !amountIsZero())
            printFirst(*kind, text("ChargeID").trimmed(), integer("BillNo"));
        storeCounters();
    }
    return true;
}

bool BillPrintLogic::RePrintBillRow(const QString& recNo)
{
    if (!openRows(QString(), recNo, false))
        return false;
    CommonVar& v = m_dm.vars();
    for (m_bills.first(); !m_bills.eof(); m_bills.next()) {
        if (amountIsZero()) {
            storeCounters();
            continue;
        }
        const int type = integer("BillType");
        const QString charge = text("ChargeID").trimmed();
        const int number = integer("BillNo");
        const int row = integer("RecNo");
        if (type == bills::kVatInvoice) {
            // The VAT invoice is printed elsewhere; the reprint is only recorded.
            if (m_dm.SetPrinted(charge, number, row, QString()))
                AddLog(m_dm, kLogCode,
                       QStringLiteral("使用增值税发票,流水号:[") + charge + QStringLiteral("],票号:[") +
                           QString::number(number) + QStringLiteral("],金额:[") + amountText() + u']');
        } else if (const BillKindRule* kind = rule(type)) {
            if (integer("Printed") == 0) {
                // Never printed: it prints as a first print does.
                printFirst(*kind, charge, number);
            } else {
                const QString code = kind->code ? v.*(kind->code) : QString();
                // The bill keeps its number; the log names that number.
                if (printCurrent(*kind) && m_dm.SetPrinted(charge, kind->numbered() ? number : 0, row, code))
                    AddLog(m_dm, kLogCode, logText(*kind, charge, number, amountText()));
            }
        }
        storeCounters();
    }
    return true;
}

} // namespace aq
