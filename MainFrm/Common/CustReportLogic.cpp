/*
 * Takes a stored report from its definition to a filled dataset. Loading the report sets the name
 * that the parameter query, the list procedure and the run procedure all send, so it comes first.
 * Loading the parameters then fills the list that collecting the inputs walks by index. In
 * between, each parameter yields its input kind, its list entries and its starting value for a
 * window to show. The collected values keep the parameter order and go to the server as positional
 * arguments after the report name. The footer rules work on a result column's definition alone and
 * need no loaded report.
 */
#include "MainFrm/Common/CustReportLogic.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"

namespace aq {

namespace {

// Field names are compared without regard to case and the first match wins; -1 means the packet
// has no such column.
int fieldAt(const DataPacket& p, const char* name)
{
    for (int i = 0; i < p.fields.size(); ++i)
        if (p.fields[i].name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A missing column and a row shorter than the field list both read as a null variant, so callers
// convert the result without checking first.
QVariant valueOf(const DataPacket& p, const Row& r, const char* name)
{
    const int i = fieldAt(p, name);
    return i < 0 || i >= r.size() ? QVariant() : r[i];
}

QString textOf(const DataPacket& p, const Row& r, const char* name) { return TMainDM::toText(valueOf(p, r, name)); }


} // namespace

// Only the three exact names, after trimming, choose a type. Empty or unknown text falls through
// to Text, so a definition with an odd type still gets an input.
ReportParamType ReportParam::typeOf(const QString& text)
{
    const QString t = text.trimmed();
    if (t == QStringLiteral("日期型"))
        return ReportParamType::Date;
    if (t == QStringLiteral("数值型"))
        return ReportParamType::Number;
    if (t == QStringLiteral("布尔型"))
        return ReportParamType::Bool;
    return ReportParamType::Text;
}

// The select flag turns a date into a date box and a number or text into a list; a Bool ignores
// it. collect() calls this again to know which part of an input to read, so the window must build
// its inputs from the same answer.
ReportInput ReportParam::input() const
{
    switch (type) {
    case ReportParamType::Bool: return ReportInput::Radio;
    case ReportParamType::Date: return select ? ReportInput::DateBox : ReportInput::Edit;
    case ReportParamType::Number:
    case ReportParamType::Text: return select ? ReportInput::List : ReportInput::Edit;
    }
    return ReportInput::Edit;
}

CustReportLogic::CustReportLogic(TMainDM& dm) : m_dm(dm) {}

QString CustReportLogic::formName() const
{
    // The record number keeps the names of different reports apart: record 12 gives
    // "RP_CustReportsFrm12".
    return QStringLiteral("RP_CustReportsFrm") + QString::number(m_recNo);
}

// Returns false for an unknown name before any member changes, so the report loaded earlier stays
// in place. Server errors are not caught here and reach the caller. The parameters are not touched
// either; loadParams() has to follow.
bool CustReportLogic::loadReport(const QString& name)
{
    const DataPacket p = m_dm.select(QStringLiteral("RP_Reports.byName"), {{QStringLiteral("name"), name}});
    if (p.rows.isEmpty())
        return false;
    const Row& r = p.rows.first();
    m_name = textOf(p, r, "rptName");
    m_recNo = TMainDM::toText(valueOf(p, r, "RecNo")).trimmed().toLongLong();
    // The type as the report centre shows it: the name of its type row.
    m_type = textOf(p, r, "rptType").trimmed();
    // The text from the report row stands when the type id is null or its type row is not found.
    const QVariant typeId = valueOf(p, r, "rptTypeid");
    if (!typeId.isNull()) {
        const DataPacket t = m_dm.select(QStringLiteral("RP_Type.name"), {{QStringLiteral("id"), TMainDM::toInt(typeId)}});
        if (!t.rows.isEmpty() && !t.rows.first().isEmpty())
            m_type = TMainDM::toText(t.rows.first().value(0)).trimmed();
    }
    m_desc = textOf(p, r, "rptDesc");
    return true;
}

// The old list is cleared before the query, so a failed load leaves no parameters of another
// report behind. The row order of the query becomes the index order used by collect() and the
// argument order of run().
bool CustReportLogic::loadParams()
{
    m_params.clear();
    DataPacket p;
    try {
        p = m_dm.select(QStringLiteral("V_RP_Params.ofReport"), {{QStringLiteral("name"), m_name}});
    } catch (const ServerError& e) {
        ShowHintError(m_dm.messages(), e.message());
        return false;
    }
    for (const Row& r : p.rows) {
        ReportParam param;
        param.seq = TMainDM::toInt(valueOf(p, r, "rpParamSeq"));
        param.name = textOf(p, r, "rpParamsName").trimmed();
        param.title = textOf(p, r, "rpParamTitle").trimmed();
        param.defaultValue = textOf(p, r, "rpDefaultValue").trimmed();
        param.type = ReportParam::typeOf(textOf(p, r, "pParamType"));
        param.select = TMainDM::toBool(valueOf(p, r, "pParamSelect"));
        param.formula = textOf(p, r, "pParamFormula").trimmed();
        param.desc = textOf(p, r, "pDesc");
        param.required = TMainDM::toBool(valueOf(p, r, "rpMustAValue"));
        m_params << param;
    }
    return true;
}

// A formula with a semicolon is a fixed list: "A; B;" gives the entries A and B, each serving as
// both value and text, and empty pieces are dropped. Any other non-empty formula is left to the
// server. On a server error the list comes back empty and the message goes to error, which may be
// null.
QList<ReportListEntry> CustReportLogic::listEntries(const ReportParam& param, QString* error) const
{
    QList<ReportListEntry> out;
    if (param.formula.isEmpty())
        return out;
    if (param.formula.contains(u';')) {
        for (const QString& piece : param.formula.split(u';')) {
            if (!piece.trimmed().isEmpty())
                out.append({piece.trimmed(), piece.trimmed()});
        }
        return out;
    }
    // A statement: the server runs the stored text, never one sent from here.
    const CommonVar& v = m_dm.vars();
    // Year and month as one number: a login date in March 2024 gives 2024 * 100 + 3 = 202403.
    // Without a valid login date it is 0.
    const int yearMonth = v.LoginDate.isValid() ? v.LoginDate.year() * 100 + v.LoginDate.month() : 0;
    try {
        const CallResult r = m_dm.connection().callProcedure(QStringLiteral("RP_GetParamList"),
                                                             {m_name, param.name, v.CurCompCode, yearMonth});
        // The first column is the value passed to the report, the second the text shown.
        for (const Row& row : r.data.rows)
            out.append({TMainDM::toText(row.value(0)), TMainDM::toText(row.value(1))});
    } catch (const ServerError& e) {
        if (error)
            *error = e.message();
    }
    return out;
}

// The semicolon test comes first because a fixed list is never run as a statement, even if it
// mentions the table name.
bool CustReportLogic::listsCompanies(const ReportParam& param)
{
    return !param.formula.contains(u';') && param.formula.contains(QLatin1String("SY_Company"), Qt::CaseInsensitive);
}

bool CustReportLogic::namesCompany(const ReportParam& param) { return param.title.contains(QStringLiteral("公司")); }

bool CustReportLogic::companyLocked() const { return m_dm.vars().CompParentNo != 0; }

// All values are tried before any text. With the entries (value 2, text 1) and (value 1, text 2),
// a default of 1 selects index 1, not 0. A company list starts at the session's company whatever
// its default says; -1 means nothing is preselected.
int CustReportLogic::initialEntry(const ReportParam& param, const QList<ReportListEntry>& entries) const
{
    const QString wanted = listsCompanies(param) ? m_dm.vars().CurCompCode : param.defaultValue;
    if (wanted.isEmpty())
        return -1;
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].value.trimmed() == wanted.trimmed())
            return i;
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].text.trimmed() == wanted.trimmed())
            return i;
    return -1;
}

QDate CustReportLogic::initialDate(const ReportParam& param) const
{
    // Cutting to ten characters drops a time part: "2024-03-05 00:00:00" reads as 2024-03-05.
    const QDate d = QDate::fromString(param.defaultValue.left(10), QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? d : m_dm.vars().LoginDate;
}

QString CustReportLogic::initialText(const ReportParam& param) const
{
    return namesCompany(param) ? m_dm.vars().CurCompCode : param.defaultValue;
}

// inputs and entries run parallel to m_params. A shorter list is tolerated, since value(i) yields
// a default element past its end. The first bad input ends the walk with its index and message,
// and the values gathered so far are cleared so that no partial set can be run.
CustReportLogic::Values CustReportLogic::collect(const QList<ReportInputValue>& inputs,
                                                 const QList<QList<ReportListEntry>>& entries) const
{
    Values out;
    const QDate business = m_dm.vars().LoginDate;
    auto fail = [&out](int index, const QString& message) {
        out.failed = index;
        out.message = message;
        out.values.clear();
        return out;
    };
    for (int i = 0; i < m_params.size(); ++i) {
        const ReportParam& p = m_params[i];
        const ReportInputValue in = inputs.value(i);
        const QList<ReportListEntry> list = entries.value(i);
        const ReportInput kind = p.input();
        // An index left over from a longer list counts as no choice, which keeps the access to
        // list in bounds.
        const QString empty = p.title + QStringLiteral("参数不能为空！");
        // The chosen entry's value, else the text as shown.
        const bool chosen = kind == ReportInput::List && in.listIndex >= 0 && in.listIndex < list.size();
        const QString text = (chosen ? list[in.listIndex].value : in.text).trimmed();
        switch (p.type) {
        case ReportParamType::Number: {
            if (text.isEmpty()) {
                if (p.required)
                    return fail(i, empty);
                // An optional number left empty still has to fill its argument position, and -1
                // does so; a typed -1 arrives the same way.
                out.values << QVariant::fromValue(Decimal(-1));
                break;
            }
            const auto n = Decimal::parse(text);
            if (!n)
                return fail(i, p.title + QStringLiteral("参数必须是数值！"));
            out.values << QVariant::fromValue(*n);
            break;
        }
        case ReportParamType::Bool:
            out.values << (in.yes ? 1 : 0);
            break;
        case ReportParamType::Date: {
            QDate d;
            if (kind == ReportInput::DateBox) {
                d = in.date;
            } else if (!text.isEmpty()) {
                d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
                // The second pattern accepts months and days without a leading zero, such as
                // 2024-3-5.
                if (!d.isValid())
                    d = QDate::fromString(text, QStringLiteral("yyyy-M-d"));
                if (!d.isValid())
                    return fail(i, p.title + QStringLiteral("参数必须是日期(yyyy-mm-dd)！"));
            }
            if (!d.isValid()) {
                if (p.required)
                    return fail(i, empty);
                // An optional date left empty becomes the session's login date.
                d = business;
            }
            out.values << QVariant(d);
            break;
        }
        case ReportParamType::Text:
            if (kind == ReportInput::List) {
                if (p.required && in.text.trimmed().isEmpty() && !chosen)
                    return fail(i, empty);
                out.values << (chosen ? list[in.listIndex].value : QString());
            } else {
                if (p.required && in.text.trimmed().isEmpty())
                    return fail(i, empty);
                // The text is sent as entered, outer spaces included; trimming serves only the
                // check for emptiness.
                out.values << in.text;
            }
            break;
        }
    }
    return out;
}

// The values must come in parameter order, as collect() returns them, because the procedure
// receives them by position. The call and the fetching of the remaining rows finish before result
// is touched, so a failure in either leaves its earlier rows in place.
bool CustReportLogic::run(const QVariantList& values, ClientDataSet& result, QString* error) const
{
    QVariantList args{m_name};
    args << values;
    try {
        const CallResult r = m_dm.connection().callProcedure(QStringLiteral("RP_RunReport"), args);
        // A stored statement's rows come in packets: the rest are fetched.
        const DataPacket rows = fetchRest(m_dm.connection(), r.data);
        result.close();
        // Columns differ from report to report, so the old field definitions go before the new
        // packet brings its own.
        result.clearFields();
        result.openFromPacket(rows);
        return true;
    } catch (const ServerError& e) {
        if (error)
            *error = e.message();
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
    }
    return false;
}

// The first column always carries the row count, whatever its type. Other columns are judged by
// type and then by words in their name: a decimal "单价" gets no footer, a decimal "金额" is summed.
ReportFooter CustReportLogic::footerFor(const FieldDef& field, bool firstColumn)
{
    if (firstColumn)
        return ReportFooter::Count;
    const QString n = field.name;
    const QString lower = n.toLower();
    switch (field.type) {
    case FieldType::Decimal:
    case FieldType::Float:
        // Prices and rates are not added up.
        if (n.contains(QStringLiteral("价")) || n.contains(QStringLiteral("率")) ||
            lower.contains(QLatin1String("price")) || lower.contains(QLatin1String("ratio")))
            return ReportFooter::None;
        return ReportFooter::DecimalSum;
    case FieldType::Integer:
        // Numbers, meter positions and readings are not quantities.
        if (n.contains(QStringLiteral("编号")) || n.contains(QStringLiteral("行度")) ||
            n.contains(QStringLiteral("读数")))
            return ReportFooter::None;
        return ReportFooter::IntegerSum;
    default:
        return ReportFooter::None;
    }
}

QString CustReportLogic::footerFormat(ReportFooter footer)
{
    switch (footer) {
    case ReportFooter::Count: return QStringLiteral("共:0 笔");
    case ReportFooter::DecimalSum: return QStringLiteral("0.00");
    case ReportFooter::IntegerSum: return QStringLiteral("0");
    case ReportFooter::None: break;
    }
    return QString();
}

} // namespace aq
