/*
 * Stands between the windows and the server connection: it forwards procedure, function, select
 * and page calls, and keeps the operator's function codes for the rights checks. Rights come in
 * through loadRights, which fills a set and a dataset from the same packet, and go out through
 * clearRights; until they are loaded, only codes of zero or less pass. Around this sit helpers
 * that turn server values into plain types, put database messages into Chinese, drive the display
 * on the com port and print bills. Errors of the forwarded calls pass on to the caller, except
 * while writing the log entry of a refused row.
 */
#include "MainFrm/MainDM.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/TM_PrintComDlgFrm.h"
#include "platform/common/Common.h"
#include "platform/report/ReportPrinter.h"

namespace aq {

namespace {

const QString kCaption = QStringLiteral("系统提示");
const QString kNoRight = QStringLiteral("当前操作员没有此权限,请与管理员联系!");

} // namespace

TMainDM::TMainDM(CommonVar& vars, MessageSeam& messages, ConnectionFactory factory, QObject* parent)
    : QObject(parent), CB_SY(std::move(factory)), reportPrinter(std::make_shared<report::QtReportPrinter>()),
      m_vars(vars), m_msg(messages)
{
    setObjectName(QStringLiteral("MainDM"));
    createDataSets();
    DataModuleCreate();
}

void TMainDM::DataModuleCreate()
{
    // The module starts disconnected, even if the connection was already open when it was built.
    if (CB_SY.connected())
        CB_SY.disconnect();
}

// Turns a "name|pattern|name|pattern" list into Qt's form: "Excel|*.xls;*.xlsx|All|*.*" becomes
// "Excel (*.xls *.xlsx);;All (*)".
QString FileDialogSettings::qtFilter() const
{
    const QStringList parts = filter.split(u'|');
    QStringList out;
    // Parts are taken in pairs; a last name without a pattern is dropped, and an empty filter
    // gives an empty result.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = QString(parts[i + 1]).replace(u';', u' ');
        if (pattern == QLatin1String("*.*"))
            pattern = QStringLiteral("*"); // every file, also those without a dot
        out << parts[i] + QStringLiteral(" (") + pattern + u')';
    }
    return out.join(QStringLiteral(";;"));
}

TMainDM::~TMainDM()
{
    ComPort.close(m_vars);
}

void TMainDM::showPlainError(const QString& text)
{
    m_msg.showMessage(QString(), text, MsgIcon::Error);
}

// ---------------------------------------------------------------- rights

void TMainDM::loadRights(const DataPacket& rights)
{
    // The new set is filled completely before it replaces the old one, so an error on the way
    // leaves the previous rights in force.
    auto set = std::make_unique<QSet<int>>();
    int col = -1;
    for (int i = 0; i < rights.fields.size(); ++i)
        if (rights.fields[i].name.compare(QLatin1String("sfFunCode"), Qt::CaseInsensitive) == 0)
            col = i;
    // A packet without a column of that name is read by its first column. With no columns at all
    // col stays -1 and the set ends up empty.
    if (col < 0 && !rights.fields.isEmpty())
        col = 0;
    for (const Row& r : rights.rows)
        if (col >= 0 && col < r.size() && !r[col].isNull())
            set->insert(r[col].toInt());
    m_rights = std::move(set);
    loadRightsDataSet(rights);
}

void TMainDM::clearRights()
{
    // A null set means that no rights are loaded. The dataset is emptied as well, so that both
    // hold the same state.
    m_rights.reset();
    loadRightsDataSet(DataPacket{});
}

QSet<int> TMainDM::grantedCodes() const
{
    return m_rights ? *m_rights : QSet<int>();
}

bool TMainDM::HaveFuncCode(int code) const
{
    // Zero or a negative code marks something that needs no right, so it passes even before a
    // login.
    if (code <= 0)
        return true;
    return m_rights && m_rights->contains(code);
}

bool TMainDM::CheckFuncCode(int code)
{
    // The silent test comes first; only a refusal shows a box. Code that merely enables or hides
    // controls should call HaveFuncCode instead.
    if (HaveFuncCode(code))
        return true;
    m_msg.showMessage(kCaption, kNoRight, MsgIcon::Information);
    return false;
}

// ---------------------------------------------------------------- messages

QString TMainDM::TranslateRangeMessage(const QString& message, const QString& marker)
{
    if (!message.contains(marker))
        return message;
    // The field's quoted name with its leading blank: from the first " '"
    // up to and including the quote of the first "'.".
    const int from = message.indexOf(QLatin1String(" '"));
    // The search starts behind the opening quote, so that quote cannot be taken for the closing
    // one.
    const int to = message.indexOf(QLatin1String("'."), from < 0 ? 0 : from + 2);
    const int range = message.indexOf(QLatin1String("range is "));
    if (from < 0 || to < 0 || range < 0)
        return message;
    // "150 is not a valid value for field 'Qty'. The allowed range is 1 to 100" becomes "
    // 'Qty'输入无效，输入范围是 1 至 100.": the quoted name, the fixed text, then what follows the nine
    // characters of "range is ".
    QString out = message.mid(from, to - from + 1);
    out += QStringLiteral("输入无效，输入范围是 ");
    out += message.mid(range + 9);
    out += u'.';
    // Replaced in the whole result, so a field name containing " to " would change as well.
    out.replace(QLatin1String(" to "), QStringLiteral(" 至 "));
    return out;
}

QString TMainDM::TranslateDbMessage(const QString& message, int firstRow, int lastRow)
{
    struct RowDef {
        QStringList contains;
        QString becomes;
    };
    // The order is part of the interface: callers choose rows by number, counted from 1, so a new
    // entry in the middle would shift their ranges.
    static const QList<RowDef> rows = {
        {{QStringLiteral("not a valid timestamp")}, QStringLiteral("无效的时间标记，请重新输入！")},
        {{QStringLiteral("not a valid date")}, QStringLiteral("日期输入错误，请重新输入！")},
        {{QStringLiteral("Cannot perform this operation on an empty dataset")}, QStringLiteral("已经没有数据，不能删除！")},
        {{QStringLiteral("not a valid floating point value")}, QStringLiteral("数据输入错误，请重输！")},
        {{QStringLiteral("Invalid input value.  Use escape key to abandon changes")},
         QStringLiteral("数据输入错误，请按Esc键后重输！")},
        {{QStringLiteral("Key violation"), QStringLiteral("重复键")}, QStringLiteral("已有相同的记录，不能保存！")},
        {{QStringLiteral("Field value required")}, QStringLiteral("字段不能为空，请重新输入！")},
        {{QStringLiteral("I/O error 21")}, QStringLiteral("驱动器未准备好，无法访问！")},
        {{QStringLiteral("read-only dataset")}, QStringLiteral("只读数据集，不能修改！")},
    };
    // The bounds are cut to 1 to 10, and the first row that matches wins. Rows 1 to 9 are the
    // table; row 10 is the range message, which needs its own rewriting. A range of 3 to 5 tests
    // only those three, and a message that matches none comes back unchanged.
    for (int i = std::max(1, firstRow); i <= std::min(lastRow, 10); ++i) {
        if (i == 10)
            return TranslateRangeMessage(message, QStringLiteral("is not a valid value"));
        const auto& r = rows[i - 1];
        for (const auto& c : r.contains)
            if (message.contains(c))
                return r.becomes;
    }
    return message;
}

void TMainDM::cdsFuncReconcileError(const QString& message)
{
    QString text = message;
    text.replace(u'\'', u'"');
    // The entry goes to the server, so without a live connection the message is dropped silently.
    if (!m_vars.IsConnected || !CB_SY.connected())
        return;
    try {
        QString logged = QStringLiteral("错误信息:[") + text + u']';
        logged.replace(u'\'', QChar(0x2018));
        callMethod(QStringLiteral("AddSysLogs"),
                   {1, m_vars.CurUserCode, QStringLiteral("0"), m_vars.CurIP, m_vars.CurPCName, logged});
    } catch (...) {
        // The log of a refused row must never become a second error.
    }
}

// ---------------------------------------------------------------- display

void TMainDM::OpenScreen()
{
    QString error;
    if (!ComPort.open(m_vars, &error))
        showPlainError(error);
}

void TMainDM::ShowScreen(const QString& name, const QString& amount)
{
    ComPort.show(m_vars, name, amount);
}

void TMainDM::CloseScreen()
{
    ComPort.close(m_vars);
}

// ---------------------------------------------------------------- calls

QVariant TMainDM::callMethod(const QString& name, const QVariantList& args, QVariantList* outputs)
{
    return connection().callMethod(name, args, outputs);
}

QVariant TMainDM::procedureValue(const QString& name, const QVariantList& args)
{
    const CallResult r = connection().callProcedure(name, args);
    // The first cell of the first row is the answer when the procedure returns rows; otherwise its
    // return value is.
    if (!r.data.rows.isEmpty() && !r.data.rows.first().isEmpty())
        return r.data.rows.first().first();
    return r.returnValue;
}

bool TMainDM::procedureOk(const QString& name, const QVariantList& args)
{
    // The result is not looked at: true means only that the call came back without throwing, so a
    // failure reaches the caller as an exception.
    connection().callProcedure(name, args);
    return true;
}

QVariant TMainDM::pageCall(const QString& procedure, const QVariantList& args)
{
    // A page call is a map with the name under "p" for a procedure or "f" for a function, and the
    // arguments under "a" in both cases.
    return QVariantMap{{QStringLiteral("p"), procedure}, {QStringLiteral("a"), args}};
}

QVariant TMainDM::pageFunction(const QString& function, const QVariantList& args)
{
    return QVariantMap{{QStringLiteral("f"), function}, {QStringLiteral("a"), args}};
}

QVariant TMainDM::pageAnswer(int call)
{
    return QVariantMap{{QStringLiteral("answerOf"), call}};
}

QList<PageAnswer> TMainDM::runPage(int functionCode, const QList<PageRow>& rows)
{
    QVariantList sent;
    // The log travels as a list when the row has log parts and as one text otherwise; the parts
    // win when both are set.
    for (const PageRow& r : rows)
        sent << QVariantMap{{QStringLiteral("c"), r.calls},
                            {QStringLiteral("l"), r.logParts.isEmpty() ? QVariant(r.log) : QVariant(r.logParts)},
                            {QStringLiteral("f"), r.failLog}};
    // All rows go to the server in a single call, along with the function code.
    const CallResult answer = connection().callProcedure(QStringLiteral("SY_RunPage"), {functionCode, sent});
    // One entry for each row sent, in the same order, so callers can index the result like their
    // own list. A row the server does not answer keeps the default PageAnswer.
    QList<PageAnswer> out(rows.size());
    for (const Row& r : answer.data.rows) {
        // Column 0 is the index of the row sent, then come success, message and value. The index
        // decides the place, so answers may arrive in another order, and one outside the list is
        // ignored.
        const int i = r.value(0).toInt();
        if (i >= 0 && i < out.size())
            out[i] = PageAnswer{r.value(1).toBool(), r.value(2).toString(), r.value(3)};
    }
    // Each failed row gets its own error box, but the failed entries stay in the result for the
    // caller to check.
    for (const PageAnswer& a : out)
        if (!a.ok)
            showPlainError(a.message);
    return out;
}

QVariant TMainDM::functionValue(const QString& name, const QVariantList& args)
{
    return connection().callFunction(name, args);
}

DataPacket TMainDM::select(const QString& statement, const QVariantMap& params, const RowQuery& query)
{
    return connection().open(statement, params, -1, query);
}

qint64 TMainDM::executeStatement(const QString& statement, const QVariantMap& params)
{
    return connection().execute(statement, params);
}

QVariantList TMainDM::formArgs(const QVariantList& values, const QList<ArgForm>& forms)
{
    // Values and forms are matched by position, so a differing count is refused before anything is
    // converted.
    if (values.size() != forms.size())
        throw ServerError(QStringLiteral("参数个数不符: 需要 %1 个, 给出 %2 个").arg(forms.size()).arg(values.size()),
                          QStringLiteral("args"));
    QVariantList out;
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        if (forms[i] == ArgForm::Text) {
            // A null text argument is sent as an empty string, not as null.
            out << (v.isNull() ? QString() : v.toString());
            continue;
        }
        if (v.metaType() == QMetaType::fromType<Decimal>()) {
            out << v;
            continue;
        }
        // A bool has to be caught before the parsing below, because its text is "true" or "false"
        // and not a number; it is sent as 1 or 0.
        if (v.metaType().id() == QMetaType::Bool) {
            out << QVariant::fromValue(Decimal(v.toBool() ? 1 : 0));
            continue;
        }
        // Everything else goes through its text: " 12.50 " is trimmed and parsed, while "abc"
        // throws and no argument list is returned.
        const auto d = Decimal::parse(v.toString().trimmed());
        if (!d)
            throw ServerError(QStringLiteral("'%1' 不是有效的数值").arg(v.toString()), QStringLiteral("args"));
        out << QVariant::fromValue(*d);
    }
    return out;
}

QString TMainDM::loginDateText() const
{
    return m_vars.LoginDate.toString(QStringLiteral("yyyy-MM-dd"));
}

bool TMainDM::toBool(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return false;
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return !v.value<Decimal>().isZero();
    // QVariant itself takes any text other than empty, "0" and "false" as true, so "0.00" would
    // count as true. Here the text is read as a number: "0.00" is false, "2" is true, and "yes" is
    // false because it is no number.
    if (v.metaType().id() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        bool ok = false;
        const double d = s.toDouble(&ok);
        return ok && d != 0;
    }
    return v.toBool();
}

int TMainDM::toInt(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return 0;
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return int(v.value<Decimal>().toInt64());
    bool ok = false;
    const int i = v.toInt(&ok);
    if (ok)
        return i;
    // Text with decimals fails the integer conversion and lands here: "3.7" becomes 3, cut and not
    // rounded. Text that is no number gives 0.
    return int(v.toString().trimmed().toDouble());
}

Decimal TMainDM::toDecimal(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return Decimal();
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>();
    // Floating point values are converted directly; everything else goes through its text, and
    // text that does not parse gives a default Decimal instead of an error.
    if (v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float)
        return Decimal::fromDouble(v.toDouble());
    return Decimal::parse(v.toString().trimmed()).value_or(Decimal());
}

QString TMainDM::toText(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return QString();
    // Decimal and date are handled before the general conversion, the date to keep the fixed
    // yyyy-MM-dd form.
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>().toString();
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return v.toString();
}

// ---------------------------------------------------------------- bills

bool TMainDM::PrintBill(const QString& chargeId, const QString& recNo)
{
    // A billPrinter that is set replaces the dialog completely, and its result is returned as it
    // is; ReprintBillDialog does the same with billReprinter.
    if (billPrinter)
        return billPrinter(chargeId, recNo);
    // The bill dialog, never shown, freed whatever happens.
    TTM_PrintComDlgFrm dialog(*this, m_msg);
    return dialog.PrintBillRows(chargeId, recNo);
}

bool TMainDM::ReprintBillDialog(const QString& recNo)
{
    if (billReprinter)
        return billReprinter(recNo);
    TTM_PrintComDlgFrm dialog(*this, m_msg);
    return dialog.RePrintBillRow(recNo);
}

// ---------------------------------------------------------------- parts

QString TMainDM::MaxPartName(Decimal n1, Decimal n2, Decimal n3)
{
    QString name = QStringLiteral("N1");
    Decimal best = n1;
    // On a tie the later part wins: 5, 5, 3 gives N2, and three equal values give N3. Signs count
    // here, unlike in MinPartName.
    if (n2 >= best) {
        name = QStringLiteral("N2");
        best = n2;
    }
    if (n3 >= best)
        name = QStringLiteral("N3");
    return name;
}

QString TMainDM::MinPartName(Decimal n1, Decimal n2, Decimal n3)
{
    // Stays empty when all three parts are zero, so callers must expect an empty name.
    QString name;
    // Starting limit for the case that n1 is zero: a later part is then taken only if its size
    // does not exceed this value.
    Decimal least = Decimal::fromString(u"999999999.0000");
    if (!n1.isZero()) {
        name = QStringLiteral("N1");
        least = n1.abs();
    }
    // Zero parts are left out and sizes are compared without the sign, with ties going to the
    // later part: -2, 0, 2 gives N3, and 3, -1, 0 gives N2.
    if (!n2.isZero() && n2.abs() <= least) {
        name = QStringLiteral("N2");
        least = n2.abs();
    }
    if (!n3.isZero() && n3.abs() <= least)
        name = QStringLiteral("N3");
    return name;
}

} // namespace aq
