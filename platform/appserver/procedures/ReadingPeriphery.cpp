// The periphery of meter reading kept by the server: monitored (flow) meters
// and their readings, the reading progress of a period, the supply
// statistics and the customers' payment notices. Every call checks the
// session's rights and the company of what it touches; flow readings are
// stored only through the flow rule (platform/money/Flow.h).

#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/appserver/procedures/Registry.h"
#include "platform/money/Flow.h"

#include <QDateTime>
#include <QRegularExpression>

namespace aq::server {
namespace {
namespace reading_periphery_cpp {

using namespace proc;

// These numbers are passed to ctx.requireRight inside the handlers. The handlers that do no such
// check are wrapped in needsRight at registration, where the codes are written as plain numbers,
// so a change to kRealTime has to be repeated there for RE_IsLastDates.
constexpr int kProgress = 3011;      // 抄表进度
constexpr int kNotify = 3018;        // 通知单打印
constexpr int kMonitorAdd = 3019001; // 增加监控水表
constexpr int kMonitorDel = 3019002; // 删除监控水表
constexpr int kRealTime = 3021;      // 实时流量分析

// A company counts as the head company when its coParentNo is 0. When the session's company has no
// row in SY_Company the answer is false, so its operator is treated as a branch's.
bool isHeadCompany(ProcContext& ctx) {
    const QVariant parent = ctx.scalar(QStringLiteral("SELECT coParentNo FROM SY_Company WHERE coCompanyCode = :c"),
                                       p({{"c", ctx.sessionCompany()}}));
    return parent.isValid() && parent.toInt() == 0;
}

// The company comes from the customer file behind the meter and not from an argument, so callers
// can hand the result straight to requireCompany. An unknown meter is refused here, which means
// callers need no existence check of their own.
QString meterCompany(ProcContext& ctx, const QString& meter) {
    const QVariant c = ctx.scalar(
        QStringLiteral("SELECT f.CompCode FROM CM_Meters m JOIN CM_Files f ON f.CustID = m.CustID WHERE m.MeterNo = :m"),
        p({{"m", meter}}));
    if (!c.isValid())
        refuse(QStringLiteral("水表[%1]不存在!").arg(meter.left(30)));
    return c.toString().trimmed();
}

// Accepts a date, a date with time (the time is dropped) or text. A missing argument arrives as an
// invalid QVariant, becomes empty text, matches no format and ends in the error below. `what` is
// the UTF-8 label shown to the user.
QDate argDate(const QVariantList& a, int i, const char* what) {
    const QVariant v = a.value(i);
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    const QString t = v.toString().trimmed();
    // Each format has to match the whole text, so "2024-03-05 14:20:00" fails the first, matches
    // the second and yields 2024-03-05. Text with a year before 1900 is treated as unreadable.
    for (const char* f : {"yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss"}) {
        const QDateTime d = QDateTime::fromString(t, QString::fromLatin1(f));
        if (d.isValid() && d.date().year() >= 1900)
            return d.date();
    }
    throw Error(err::kArgs, QStringLiteral("%1的日期格式不正确: %2").arg(QString::fromUtf8(what), t.left(40)));
}

qint64 argWhole(const QVariantList& a, int i, const char* what) {
    const QVariant v = a.value(i);
    const std::optional<Decimal> d = Decimal::parse(v.toString().trimmed());
    if (!d || d->units() % Decimal::kOne != 0 || d->abs() >= Decimal(int64_t(1000000000)))
        throw Error(err::kArgs,
                    QStringLiteral("%1必须是整数: %2").arg(QString::fromUtf8(what), v.toString().left(40)));
    return d->toInt64();
}

// ---------------------------------------------------------------- monitored meters

// spRE_Monitor(meter, flag): "1" puts the meter under monitoring with its
// current totals, "0" takes it off (its flow readings stay).
CallResult monitorMeter(ProcContext& ctx, const QVariantList& a) {
    const QString meter = argText(a, 0).trimmed();
    const QString flag = argText(a, 1).trimmed();
    if (flag != u"1" && flag != u"0")
        throw Error(err::kArgs, QStringLiteral("监控标志必须是1或0"));
    // Adding and removing are separate rights, so the flag has to be validated before this line;
    // any other text would otherwise be checked as a removal.
    ctx.requireRight(flag == u"1" ? kMonitorAdd : kMonitorDel);
    ctx.requireCompany(meterCompany(ctx, meter));
    if (flag == u"1") {
        // NOT EXISTS makes a repeated "1" harmless: a meter already monitored keeps its row, whose
        // totals monitorDataSave has moved forward since. Starting values come from CM_Meters with
        // NULL quantities as 0, so a meter taken off and put back starts from the CM_Meters totals
        // and not from its last flow reading.
        ctx.exec(QStringLiteral("INSERT INTO RE_Monitor (MeterNo, CurrState, ReadDate, ReadQty, MinusQty) "
                                "SELECT MeterNo, CurrState, ReadDate, CAST(COALESCE(ReadQty, 0) AS INTEGER), "
                                "CAST(COALESCE(MinusQty, 0) AS INTEGER) FROM CM_Meters m WHERE MeterNo = :m "
                                "AND NOT EXISTS (SELECT 1 FROM RE_Monitor r WHERE r.MeterNo = :m)"),
                 p({{"m", meter}}));
    } else {
        // Removing a meter that is not monitored deletes nothing and still answers done.
        ctx.exec(QStringLiteral("DELETE FROM RE_Monitor WHERE MeterNo = :m"), p({{"m", meter}}));
    }
    return done();
}

// True when no flow reading of the meter is dated after `date`.
bool lastDate(ProcContext& ctx, const QString& meter, const QDate& date, int exceptRecNo = 0) {
    // The comparison is strict, so other readings on the same day do not matter: with readings on
    // 3 and 5 March, 5 March gives true and 4 March gives false. Both sides are ISO date text,
    // which sorts in date order. exceptRecNo leaves one row out of the count, so a reading just
    // stored is not weighed against itself.
    return ctx
               .scalar(QStringLiteral("SELECT COUNT(*) FROM RE_Monitor_DATA WHERE MeterNo = :m AND RecNo <> :r "
                                      "AND date_text(ThisDate) > :d"),
                       p({{"m", meter}, {"r", exceptRecNo}, {"d", date.toString(Qt::ISODate)}}))
               .toInt() == 0;
}

// RE_IsLastDates(meter, date): true when `date` is the meter's last reading date.
QVariant isLastDates(ProcContext& ctx, const QVariantList& a) {
    const QString meter = argText(a, 0).trimmed();
    ctx.requireCompany(meterCompany(ctx, meter));
    // A meter without any flow reading answers true for every date, because there is nothing later
    // to count.
    return lastDate(ctx, meter, argDate(a, 1, "抄表日期"));
}

// A stored flow reading may still change: not audited, not booked, the meter's last.
QVariantList changeableReading(ProcContext& ctx, int recNo, bool deleting) {
    // Shared gate of saving and deleting; `deleting` only selects the wording of the refusal. The
    // row is read without a lock, so both callers repeat the Audited and Checked conditions in
    // their own statement and look at the number of rows it touched. Callers rely on the column
    // order of this SELECT: element 0 of the returned row is the meter number.
    const QList<QVariantList> r =
        rows(ctx, QStringLiteral("SELECT MeterNo, CompCode, Audited, Checked, date_text(ThisDate) FROM RE_Monitor_DATA "
                                 "WHERE RecNo = :r"),
             p({{"r", recNo}}));
    if (r.isEmpty())
        refuse(QStringLiteral("流量数据[%1]不存在!").arg(recNo));
    const QVariantList& row = r.first();
    // The company is checked before the row's state, so an operator without access to it learns
    // nothing about whether the reading is audited or booked.
    ctx.requireCompany(row[1].toString().trimmed());
    if (row[2].toInt() != 0)
        refuse(deleting ? QStringLiteral("已经审核不能删除!") : QStringLiteral("已经审核不能再修改!"));
    if (row[3].toInt() != 0)
        refuse(deleting ? QStringLiteral("已经入帐不能删除!") : QStringLiteral("已经入帐不能再修改!"));
    // The row is tested against its own date, and since lastDate looks only for later dates the
    // row does not block itself. Two readings of one meter on the same last day can therefore both
    // still be changed.
    if (!lastDate(ctx, row[0].toString().trimmed(), QDate::fromString(row[4].toString(), Qt::ISODate)))
        refuse(deleting ? QStringLiteral("不是最后一笔数据，不能删除!") : QStringLiteral("不是最后一笔数据，不能修改!"));
    return row;
}

// RE_MonitorDataSave(recNo, meter, date, time, lastTon, thisTon, minusLastTon,
// minusThisTon, addTon, wrCode, prCode, sourceCode, note): stores a flow
// reading (recNo 0: a new one) and answers its RecNo. The meter must be
// monitored and of the session's own company; prices come from the
// company's kinds, quantities and amounts from the flow rule.
CallResult monitorDataSave(ProcContext& ctx, const QVariantList& a) {
    ctx.requireRight(kRealTime);
    const int recNo = argInt(a, 0);
    const QString meter = argText(a, 1).trimmed();
    // A stored reading that may no longer change is refused before anything else.
    QVariantList stored;
    if (recNo != 0) {
        stored = changeableReading(ctx, recNo, false);
        // The UPDATE below does not write MeterNo, while the multiplier is looked up by the meter
        // passed in. Allowing another meter here would store amounts worked out for one meter in
        // the row of another.
        if (stored[0].toString().trimmed().compare(meter, Qt::CaseInsensitive) != 0)
            refuse(QStringLiteral("流量数据的水表编号不能修改!"));
    }
    const QDate date = argDate(a, 2, "抄表日期");
    const QString time = flow::normalTime(argText(a, 3));
    // normalTime answers an empty string for a time it cannot accept; otherwise its normalised
    // text is what gets stored.
    if (time.isEmpty())
        refuse(QStringLiteral("抄表时间输入错误，请核对后重新输入!"));
    flow::Reading in;
    // The readings and the added quantity are taken from the call as whole numbers. The multiplier
    // and the prices are filled in further down from the database, so the caller cannot supply
    // them.
    in.lastTon = argWhole(a, 4, "昨日示值");
    in.thisTon = argWhole(a, 5, "今日示值");
    in.minusLastTon = argWhole(a, 6, "逆向昨日示值");
    in.minusThisTon = argWhole(a, 7, "逆向今日示值");
    in.addTon = argWhole(a, 8, "追补水量");
    const QString wrCode = argText(a, 9).trimmed();
    const QString prCode = argText(a, 10).trimmed();
    const QString source = argText(a, 11).trimmed();
    const QString note = argText(a, 12).trimmed();
    // The test is for any value other than 0, so a negative correction needs a reason just as a
    // positive one does. The note was trimmed before, so blanks do not count as a reason.
    if (in.addTon != 0 && note.isEmpty())
        refuse(QStringLiteral("追补水量不等于0时，必须在备注中输入追补原因!"));
    if (note.size() > 100)
        throw Error(err::kArgs, QStringLiteral("备注不能超过100个字符"));
    // Only the water kind and the source are mandatory. An empty sewage kind is allowed and leads
    // to a sewage price of zero below.
    if (wrCode.isEmpty() || source.isEmpty())
        refuse(QStringLiteral("用水性质和供水来源不能为空!"));

    // One row supplies the customer details copied into the reading, the company (index 6), the
    // multiplier (7) and the previous reading date (8). The indexes used below follow this column
    // order, so a column inserted in the middle shifts them all.
    const QList<QVariantList> m = rows(
        ctx,
        QStringLiteral("SELECT CustID, FullName, Address, Phone, FixAddr, CaliberCode, CompanyCode, Multiple, ReadDate "
                       "FROM V_Monitor WHERE MeterNo = :m"),
        p({{"m", meter}}));
    if (m.isEmpty())
        refuse(QStringLiteral("未找到编号为：%1的用户资料，请核对后重新输入!").arg(meter.left(30)));
    const QString company = m[0][6].toString().trimmed();
    // Another company's meter is refused even for an operator of the head company.
    if (company.compare(ctx.sessionCompany().trimmed(), Qt::CaseInsensitive) != 0)
        refuse(QStringLiteral("水表编号为：%1的用户不是本公司的，您没有权限编辑,请核对后重新输入!").arg(meter.left(30)));
    ctx.requireCompany(company);
    if (!ctx.scalar(QStringLiteral("SELECT 1 FROM RE_Sources WHERE CompCode = :c AND SourceCode = :s"),
                    p({{"c", company}, {"s", source}}))
             .isValid())
        refuse(QStringLiteral("供水来源[%1]不存在!").arg(source.left(30)));
    // Kinds are looked up by company and code together, because each company keeps its own price
    // for a code. No row means an unknown kind and is refused, whereas a row with a NULL price
    // passes and counts as zero in dec.
    const QVariant wrPrice = ctx.scalar(
        QStringLiteral("SELECT WRPrice FROM CH_WRKinds WHERE CompCode = :c AND WRCode = :k"), p({{"c", company}, {"k", wrCode}}));
    if (!wrPrice.isValid())
        refuse(QStringLiteral("用水性质[%1]不存在!").arg(wrCode.left(30)));
    // Stays invalid when no sewage kind is given; dec then turns it into zero, so the reading
    // carries no sewage price.
    QVariant prPrice;
    if (!prCode.isEmpty()) {
        prPrice = ctx.scalar(QStringLiteral("SELECT PRPrice1 FROM CH_PRKinds WHERE CompCode = :c AND PRCode = :k"),
                             p({{"c", company}, {"k", prCode}}));
        if (!prPrice.isValid())
            refuse(QStringLiteral("污水性质[%1]不存在!").arg(prCode.left(30)));
    }
    // Turns a database value into a Decimal by way of its text, with NULL and unset values
    // becoming zero.
    auto dec = [](const QVariant& v) {
        return v.isNull() || !v.isValid() ? Decimal() : Exact::fromText(v.toString().trimmed()).toDecimal();
    };
    in.wrPrice = dec(wrPrice);
    in.prPrice = dec(prPrice);
    // A missing multiplier means 1. Passing NULL through dec would give 0 instead, a factor that
    // stands for no quantity at all.
    in.multiple = m[0][7].isNull() ? Decimal(1) : dec(m[0][7]);
    const flow::Result out = flow::compute(in);

    // One set of values serves both the INSERT and the UPDATE, so a placeholder renamed in either
    // statement must be renamed here too. The UPDATE uses only part of them and adds "r" for the
    // row number. Multiplier, prices and amounts are bound as text to keep them out of floating
    // point.
    QVariantMap v = p({{"m", meter},
                       {"cust", m[0][0]},
                       {"name", m[0][1]},
                       {"addr", m[0][2]},
                       {"phone", m[0][3]},
                       {"fix", m[0][4]},
                       {"cal", m[0][5]},
                       {"co", company},
                       {"rec", ctx.operatorCode()},
                       {"d", date.startOfDay()},
                       {"t", time},
                       {"ld", m[0][8]},
                       {"lt", in.lastTon},
                       {"tt", in.thisTon},
                       {"mlt", in.minusLastTon},
                       {"mtt", in.minusThisTon},
                       {"mul", in.multiple.toString(4)},
                       {"add", in.addTon},
                       {"rt", out.recordTon},
                       {"src", source},
                       {"wr", wrCode},
                       {"pr", prCode},
                       {"wp", in.wrPrice.toString(4)},
                       {"pp", in.prPrice.toString(4)},
                       {"wt", out.wrTotail.toString(4)},
                       {"pt", out.prTotail.toString(4)},
                       {"note", note},
                       {"vc", out.verifyCode},
                       {"now", QDateTime::currentDateTime()}});
    // Names the stored row for the lastDate test further down, which must leave this very row out.
    // A new reading may be dated before existing ones: stored for 3 March while one for 5 March
    // exists, it is kept, but the totals in RE_Monitor stay those of 5 March.
    int saved = recNo;
    if (recNo == 0) {
        // A new reading starts as recorded, not audited and not booked, which is the state
        // changeableReading accepts. The operator is stored as both Recorder and UpdateUser.
        ctx.exec(QStringLiteral(
                     "INSERT INTO RE_Monitor_DATA (MeterNo, CustID, FullName, Address, Phone, FixAddr, CaliberCode, "
                     "CompCode, Recorder, ThisDate, ThisTime, LastDate, LastTon, ThisTon, MinusLastTon, MinusThisTon, "
                     "Multiple, AddTon, RecordTon, SourceCode, WRCode, PRCode, WRPrice, PRPrice, WRTotail, PRTotail, "
                     "MrDesc, VerifyCode, Recorded, Audited, Checked, UpdateDate, UpdateUser) VALUES (:m, :cust, :name, "
                     ":addr, :phone, :fix, :cal, :co, :rec, :d, :t, :ld, :lt, :tt, :mlt, :mtt, :mul, "
                     ":add, :rt, :src, :wr, :pr, :wp, :pp, "
                     ":wt, :pt, :note, :vc, 1, 0, 0, :now, :rec)"),
                 v);
        // Finds the number of the row just inserted as the highest for this meter and operator,
        // which relies on RecNo growing with each insert. Filtering by the operator keeps out a
        // row that somebody else stored for the same meter.
        saved = ctx.scalar(QStringLiteral("SELECT MAX(RecNo) FROM RE_Monitor_DATA WHERE MeterNo = :m AND UpdateUser = :rec"),
                           p({{"m", meter}, {"rec", ctx.operatorCode()}}))
                    .toInt();
    } else {
        v.insert(QStringLiteral("r"), recNo);
        // Customer details, company, Recorder and LastDate are left as first stored; only the
        // reading, its kinds, prices and amounts are replaced. Prices are looked up again on each
        // save, so editing an old reading moves it to the current prices of its kinds.
        if (ctx.exec(QStringLiteral(
                     "UPDATE RE_Monitor_DATA SET ThisDate = :d, ThisTime = :t, LastTon = :lt, ThisTon = :tt, "
                     "MinusLastTon = :mlt, MinusThisTon = :mtt, Multiple = :mul, AddTon = :add, "
                     "RecordTon = :rt, SourceCode = :src, WRCode = :wr, PRCode = :pr, WRPrice = :wp, "
                     "PRPrice = :pp, WRTotail = :wt, "
                     "PRTotail = :pt, MrDesc = :note, VerifyCode = :vc, UpdateDate = :now, "
                     "UpdateUser = :rec WHERE RecNo = :r AND Audited = 0 AND Checked = 0"),
                 v)
                .numRowsAffected() != 1)
            refuse(QStringLiteral("已经审核不能再修改!")); // audited or booked since it was checked
    }
    // The monitored meter's totals follow its latest reading, so the next
    // reading starts from them.
    if (lastDate(ctx, meter, date, saved))
        ctx.exec(QStringLiteral("UPDATE RE_Monitor SET ReadDate = :d, ReadQty = :tt, MinusQty = :mtt WHERE MeterNo = :m"),
                 p({{"d", date.startOfDay()}, {"tt", in.thisTon}, {"mtt", in.minusThisTon}, {"m", meter}}));
    // The RecNo is returned for edits as well as for new readings, so a caller can handle both the
    // same way.
    CallResult r = done();
    r.returnValue = saved;
    return r;
}

// RE_MonitorDataDelete(recNo): removes a flow reading that may still change.
CallResult monitorDataDelete(ProcContext& ctx, const QVariantList& a) {
    ctx.requireRight(kRealTime);
    const int recNo = argInt(a, 0);
    // Called only for its refusals; the returned row is not needed here.
    changeableReading(ctx, recNo, true);
    if (ctx.exec(QStringLiteral("DELETE FROM RE_Monitor_DATA WHERE RecNo = :r AND Audited = 0 AND Checked = 0"),
                 p({{"r", recNo}}))
            .numRowsAffected() != 1)
        refuse(QStringLiteral("已经审核不能删除!")); // audited or booked since it was checked
    return done();
}

// ---------------------------------------------------------------- reading progress

// The rows of a period in scope: a book ("area-book"), an area, a company
// (level 0 or an empty code: the given company) or a reader's books.
struct Scope {
    // Contains only fixed SQL text with placeholders, never the caller's code itself. A query that
    // embeds it must name RE_DATA with the alias D.
    QString where; // over RE_DATA D
    // Selects the same scope as `where`, but through the customer file, so that meters without a
    // reading row yet can be found too. It needs the alias F.
    QString meterWhere; // over CM_Files F (meters due)
    // Holds the value behind :scope or :reader, which both conditions share. Callers copy it and
    // add their own placeholders before running the query.
    QVariantMap values;
};

// A reader takes precedence over everything else, and company, code and level are then ignored. In
// each branch the company that owns the reader, book or area is looked up and checked, so a code
// of a company closed to the session is refused even though the caller named it.
Scope progressScope(ProcContext& ctx, const QString& company, const QString& code, const QString& reader, int level) {
    Scope s;
    if (!reader.isEmpty()) {
        const QVariant rc = ctx.scalar(QStringLiteral("SELECT suComanyCode FROM SY_Users WHERE suUserCode = :u"),
                                       p({{"u", reader}}));
        if (!rc.isValid())
            refuse(QStringLiteral("抄表员[%1]不存在!").arg(reader.left(30)));
        ctx.requireCompany(rc.toString().trimmed());
        const QString books = QStringLiteral("(SELECT AreaBook FROM V_AreaBooks WHERE EmpCode = :reader)");
        s.where = QStringLiteral("D.AreaBook IN ") + books;
        s.meterWhere = QStringLiteral("F.AreaBook IN ") + books;
        s.values.insert(QStringLiteral("reader"), reader);
        return s;
    }
    QString c = company;
    // The order of these tests decides how a code is understood. At level 0 it is a company code
    // even with a dash in it. Otherwise "0101-03" is a book at any level, while "0101" is a book
    // at level 2 and an area at the remaining levels.
    if (level == 0 || code.isEmpty()) {
        if (!code.isEmpty())
            c = code;
        ctx.requireCompany(c);
        s.where = QStringLiteral("D.CompCode = :scope");
        s.meterWhere = QStringLiteral("F.CompCode = :scope");
        s.values.insert(QStringLiteral("scope"), c);
    } else if (level == 2 || code.contains(u'-')) {
        const QVariant bc = ctx.scalar(QStringLiteral("SELECT CompanyCode FROM V_AreaBooks WHERE AreaBook = :b"),
                                       p({{"b", code}}));
        if (!bc.isValid())
            refuse(QStringLiteral("抄表册[%1]不存在!").arg(code.left(30)));
        ctx.requireCompany(bc.toString().trimmed());
        s.where = QStringLiteral("D.AreaBook = :scope");
        s.meterWhere = QStringLiteral("F.AreaBook = :scope");
        s.values.insert(QStringLiteral("scope"), code);
    } else {
        const QVariant ac =
            ctx.scalar(QStringLiteral("SELECT CompCode FROM CM_Area WHERE AreaCode = :a"), p({{"a", code}}));
        if (!ac.isValid())
            refuse(QStringLiteral("区域[%1]不存在!").arg(code.left(30)));
        ctx.requireCompany(ac.toString().trimmed());
        const QString books = QStringLiteral("(SELECT AreaBook FROM V_AreaBooks WHERE AreaCode = :scope)");
        s.where = QStringLiteral("D.AreaBook IN ") + books;
        s.meterWhere = QStringLiteral("F.AreaBook IN ") + books;
        s.values.insert(QStringLiteral("scope"), code);
    }
    return s;
}

// Live meters of the scope whose cycle reads in the period's month.
QString dueMetersSql(const Scope& s) {
    // Begins at FROM so that callers can put a count or a column list in front, and they must bind
    // :mpat. All three flags must be 0 for a meter to count, Enabled included. The LEFT JOIN keeps
    // meters without a cycle, which are due every month, as are cycles with no months listed.
    // notCompletes searches this text for "LEFT JOIN RE_Cycle", so that wording has to stay.
    return QStringLiteral("FROM CM_Meters M JOIN CM_Files F ON F.CustID = M.CustID "
                          "LEFT JOIN RE_Cycle C ON C.CycleCode = M.Cycle "
                          "WHERE F.DelFlag = 0 AND F.Enabled = 0 AND M.ReMove = 0 AND ") +
           s.meterWhere +
           QStringLiteral(" AND (C.CycleMonth IS NULL OR C.CycleMonth = '' OR C.CycleMonth LIKE :mpat)");
}

// The step flags of a reading row: read (Recorded 1); approved (Novel 1, or
// issued); abnormal (Novel 2, not issued); issued (Audited 1) and returned
// (Audited 2) among the approved; billed (Charged) among the issued.
const char* const kApproved = "(D.Recorded = 1 AND (D.Novel = 1 OR D.Audited = 1))";
// Excluding issued rows keeps this disjoint from kApproved: a row with Novel 2 and Audited 1
// counts as approved only. recordPlan depends on that when it subtracts both from the rows read.
// The outer brackets let callers put NOT or AND around either condition.
const char* const kAbnormal = "(D.Recorded = 1 AND D.Novel = 2 AND D.Audited <> 1)";

// RE_RecordPlan(company, period, areaBook, reader, level): one row of counts.
CallResult recordPlan(ProcContext& ctx, const QVariantList& a) {
    ctx.requireRight(kProgress);
    const QString company = argText(a, 0).trimmed();
    const int period = argInt(a, 1);
    const Scope s = progressScope(ctx, company.isEmpty() ? ctx.sessionCompany() : company, argText(a, 2).trimmed(),
                                  argText(a, 3).trimmed(), argInt(a, 4));
    QVariantMap v = s.values;
    v.insert(QStringLiteral("ym"), period);
    // Period 202403 gives the pattern "%03;%", which finds the month in a list such as
    // "03;06;09;12;". The padding to two digits matters: an unpadded "1;" for January would also
    // match "11;".
    v.insert(QStringLiteral("mpat"), QStringLiteral("%%1;%").arg(period % 100, 2, 10, QLatin1Char('0')));
    const QString approved = QString::fromLatin1(kApproved);
    // The due meters are counted in a subquery of their own, because they include meters that have
    // no row in RE_DATA. The arg call applies only to the literal directly before it, so the scope
    // conditions joined on either side are not searched for %1 and %2.
    const QString sql =
        QStringLiteral("SELECT (SELECT COUNT(*) ") + dueMetersSql(s) +
        QStringLiteral(") AS due, COUNT(*) AS ini, "
                       "SUM(CASE WHEN D.Recorded = 1 THEN 1 ELSE 0 END) AS rd, "
                       "SUM(CASE WHEN %1 THEN 1 ELSE 0 END) AS ok, "
                       "SUM(CASE WHEN %2 THEN 1 ELSE 0 END) AS bad, "
                       "SUM(CASE WHEN %1 AND D.Audited = 1 THEN 1 ELSE 0 END) AS iss, "
                       "SUM(CASE WHEN %1 AND D.Audited = 2 THEN 1 ELSE 0 END) AS ret, "
                       "SUM(CASE WHEN %1 AND D.Audited = 1 AND D.Charged <> 0 THEN 1 ELSE 0 END) AS billed "
                       "FROM RE_DATA D WHERE D.YearMonth = :ym AND ")
            .arg(approved, QString::fromLatin1(kAbnormal)) +
        s.where;
    const QList<QVariantList> r = rows(ctx, sql, v);
    const QVariantList c = r.value(0);
    // SUM over no rows is NULL, so a period that is not initialised yet would come back with empty
    // columns; here they become 0.
    auto n = [&](int i) { return c.value(i).isNull() ? 0 : c.value(i).toInt(); };
    const int due = n(0), ini = n(1), rd = n(2), ok = n(3), bad = n(4), iss = n(5), ret = n(6), billed = n(7);
    DataPacket d;
    // The names pair with the values of the row below by position, so both lists must change
    // together.
    const char* const names[] = {"应抄表数", "初始化数", "未初始化表数", "已抄表数", "未抄表数", "通过表数", "异常表数",
                                 "未审表数", "已签表数", "退签表数", "未签表数", "已收表数", "未收表数"};
    for (const char* name : names)
        d.fields.append(FieldDef{QString::fromUtf8(name), FieldType::Integer});
    // With due 100, ini 90, rd 80, ok 70, bad 4, iss 50, ret 5 and billed 30, the row reads 100,
    // 90, 10, 80, 10, 70, 4, 6, 50, 5, 15, 30, 20. qMax guards the third value, since reading rows
    // may outnumber the meters due now, for instance after a meter was removed.
    d.rows.append(Row{due, ini, qMax(0, due - ini), rd, ini - rd, ok, bad, rd - ok - bad, iss, ret, ok - iss - ret,
                      billed, iss - billed});
    CallResult out = done();
    out.data = std::move(d);
    return out;
}

// RE_NotCompletes(period, reader, areaBook, kind, by, level): what is still
// undone at step `kind` (0 initialisation ... 4 billing), by book (by 0) or
// by reader (by 1).
CallResult notCompletes(ProcContext& ctx, const QVariantList& a) {
    ctx.requireRight(kProgress);
    const int period = argInt(a, 0);
    const QString reader = argText(a, 1).trimmed();
    const QString book = argText(a, 2).trimmed();
    const int kind = argInt(a, 3);
    const int by = argInt(a, 4);
    // Needed because the last branch of the condition below takes every kind other than 1, 2 and 3
    // as billing.
    if (kind < 0 || kind > 4)
        throw Error(err::kArgs, QStringLiteral("清单类别 %1 无效").arg(kind));
    // Only the argument that `by` selects is passed on. Without blanking the reader, progressScope
    // would prefer it even for a list by book. If the selected argument is empty, the scope widens
    // to the session's whole company.
    const Scope s = progressScope(ctx, ctx.sessionCompany(), by == 1 ? QString() : book, by == 1 ? reader : QString(),
                                  argInt(a, 5));
    QVariantMap v = s.values;
    v.insert(QStringLiteral("ym"), period);
    QString sql;
    // Step 0 starts from the meters, since what is missing is the reading row itself. Values that
    // only a reading could supply are given as NULL or 0, so this list has the same columns in the
    // same order as the other steps.
    if (kind == 0) {
        v.insert(QStringLiteral("mpat"), QStringLiteral("%%1;%").arg(period % 100, 2, 10, QLatin1Char('0')));
        // The calibre join is slipped in before the cycle join because dueMetersSql already ends
        // in its WHERE conditions, where no further join can follow. If the searched text were not
        // found, K.CaliberName would refer to a table that is not in the query.
        sql = QStringLiteral("SELECT M.MeterNo AS \"水表编号\", F.CustID AS \"用户编号\", F.FullName AS \"用户名称\", "
                             "F.Address AS \"用户地址\", F.Phone AS \"用户电话\", M.ReadDate AS \"上期抄表日期\", "
                             "CAST(NULL AS TIMESTAMP) AS \"抄表日期\", M.ReadQty AS \"上期行度\", 0 AS \"本期行度\", "
                             "K.CaliberName AS \"水表口径\", 0 AS \"应收水量\", 0 AS \"应收金额\" ") +
              dueMetersSql(s).replace(QStringLiteral("LEFT JOIN RE_Cycle"),
                                      QStringLiteral("LEFT JOIN CM_Caliber K ON K.CaliberCode = M.CaliberCode "
                                                     "LEFT JOIN RE_Cycle")) +
              QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM RE_DATA D WHERE D.MeterNo = M.MeterNo AND D.YearMonth = :ym) "
                             "ORDER BY M.MeterNo");
    } else {
        const QString approved = QString::fromLatin1(kApproved);
        // Each step lists rows that passed the step before but not this one, matching the counts
        // of recordPlan. Step 2 covers abnormal rows and those not judged yet (rd - ok), step 3
        // includes returned rows as well as those never issued (ok - iss), and step 4 is issued
        // but not billed (iss - billed).
        const QString cond = kind == 1   ? QStringLiteral("D.Recorded = 0")
                             : kind == 2 ? QStringLiteral("D.Recorded = 1 AND NOT ") + approved
                             : kind == 3 ? approved + QStringLiteral(" AND D.Audited <> 1")
                                         : approved + QStringLiteral(" AND D.Audited = 1 AND D.Charged = 0");
        sql = QStringLiteral("SELECT D.MeterNo AS \"水表编号\", D.CustID AS \"用户编号\", D.FullName AS \"用户名称\", "
                             "D.Address AS \"用户地址\", D.Phone AS \"用户电话\", D.LastDate AS \"上期抄表日期\", "
                             "D.ThisDate AS \"抄表日期\", D.LastTon AS \"上期行度\", D.ThisTon AS \"本期行度\", "
                             "K.CaliberName AS \"水表口径\", D.CountTon AS \"应收水量\", D.SumTotail AS \"应收金额\" "
                             "FROM RE_DATA D LEFT JOIN CM_Caliber K ON K.CaliberCode = D.CaliberCode "
                             "WHERE D.YearMonth = :ym AND ") +
              s.where + QStringLiteral(" AND ") + cond + QStringLiteral(" ORDER BY D.AreaBook, D.MeterNo");
    }
    CallResult out = done();
    out.data = ctx.select(sql, v);
    return out;
}

// ---------------------------------------------------------------- statistics and notices

// The company of a statistics call: a branch's operator always its own; an
// empty company (every company) only for the head company's operators.
QString statsCompany(ProcContext& ctx, const QString& given) {
    // An empty result stands for all companies, and the caller must then leave out its company
    // filter. A company named explicitly goes through requireCompany, for head company and branch
    // operators alike.
    if (given.isEmpty()) {
        if (!isHeadCompany(ctx))
            return ctx.sessionCompany().trimmed();
        return QString();
    }
    ctx.requireCompany(given);
    return given;
}

// RE_WaterCount(company, period, key): the supply quantity of the period
// grouped by one of ten keys (0 company ... 9 the ten largest meters).
CallResult waterCount(ProcContext& ctx, const QVariantList& a) {
    const QString company = statsCompany(ctx, argText(a, 0).trimmed());
    const int period = argInt(a, 1);
    const int key = argInt(a, 2);
    // `item` serves as both the selected and the grouped expression, `join` supplies the alias X
    // it may use, and `top` marks the keys cut to the ten largest.
    struct Key {
        const char* item;
        const char* join;
        bool top;
    };
    // The position in the table is the key sent by the caller, so entries must not be reordered.
    // COALESCE falls back to the plain code when no name is found, so that quantity still counts.
    // Kinds and sub-areas are joined by company too; a code used by several companies would
    // otherwise multiply the rows and inflate the sums.
    static const Key keys[] = {
        {"COALESCE(X.coCompanyName, D.CompCode)", "LEFT JOIN SY_Company X ON X.coCompanyCode = D.CompCode", false},
        {"D.AreaBook", "", false},
        {"COALESCE(X.CaliberName, D.CaliberCode)", "LEFT JOIN CM_Caliber X ON X.CaliberCode = D.CaliberCode", false},
        {"COALESCE(X.WRName, D.WRCode)", "LEFT JOIN CH_WRKinds X ON X.WRCode = D.WRCode AND X.CompCode = D.CompCode",
         false},
        {"COALESCE(X.AreaName, D.SubArea)", "LEFT JOIN CM_SubArea X ON X.AreaCode = D.SubArea AND X.CompCode = D.CompCode",
         false},
        {"CAST(D.BillKind AS VARCHAR(10))", "", false},
        {"COALESCE(X.StateName, D.REState)", "LEFT JOIN RE_States X ON X.StateCode = D.REState", false},
        {"COALESCE(X.suUserName, D.Recorder)", "LEFT JOIN SY_Users X ON X.suUserCode = D.Recorder", false},
        {"D.CustID", "", true},
        {"D.MeterNo", "", true},
    };
    // Has to come before the table is indexed, and its upper bound must follow the number of
    // entries.
    if (key < 0 || key > 9)
        throw Error(err::kArgs, QStringLiteral("统计类型 %1 无效").arg(key));
    const Key& k = keys[key];
    QString sql = QStringLiteral("SELECT %1 AS sItem, SUM(D.CountTon) AS iCount FROM RE_DATA D %2 WHERE D.YearMonth = :ym")
                      .arg(QString::fromLatin1(k.item), QString::fromLatin1(k.join));
    QVariantMap v = p({{"ym", period}});
    if (!company.isEmpty()) {
        sql += QStringLiteral(" AND D.CompCode = :co");
        v.insert(QStringLiteral("co"), company);
    }
    // Ordering goes by column position: the ranking keys sort by the sum, largest first, with the
    // item breaking ties so the cut at ten is stable. Grouping is by the displayed text, so two
    // codes with the same name end up in one line.
    sql += QStringLiteral(" GROUP BY %1 ORDER BY %2").arg(QString::fromLatin1(k.item),
                                                           k.top ? QStringLiteral("2 DESC, 1") : QStringLiteral("1"));
    if (k.top)
        sql += QStringLiteral(" LIMIT 10");
    CallResult out = done();
    out.data = ctx.select(sql, v);
    return out;
}

// RE_WaterYearCount(itemID, year): the monthly values of one yearly item of
// the session's company. The value column is the item's own (characters 3
// and 4 of ItemID name Item01..Item20); an item naming no column is refused.
CallResult waterYearCount(ProcContext& ctx, const QVariantList& a) {
    const QString company = ctx.sessionCompany().trimmed();
    const QString item = argText(a, 0).trimmed();
    const int year = argInt(a, 1);
    // The item must be defined for the session's own company; there is no way to ask for another
    // company's figures here.
    if (!ctx.scalar(QStringLiteral("SELECT 1 FROM RPT_WaterItem WHERE CompCode = :c AND ItemID = :i"),
                    p({{"c", company}, {"i", item}}))
             .isValid())
        refuse(QStringLiteral("统计项目[%1]不存在!").arg(item.left(30)));
    static const QRegularExpression twoDigits(QStringLiteral("^[0-9]{2}$"));
    const QString nn = item.mid(2, 2);
    // A column name cannot be bound as a value, so it is built from a number that was checked
    // first. "0107" yields "07" and column Item07; "010" leaves just "0", fails the two-digit
    // pattern, becomes 0 and is refused.
    const int column = twoDigits.match(nn).hasMatch() ? nn.toInt() : 0;
    if (column < 1 || column > 20)
        refuse(QStringLiteral("统计项目[%1]没有对应的数据列!").arg(item.left(30)));
    const QString sql = QStringLiteral("SELECT YearMonth AS sItem, Item%1 AS iCount FROM RPT_WaterMonth "
                                       "WHERE CompCode = :c AND YearMonth BETWEEN :y1 AND :y2 ORDER BY YearMonth")
                            .arg(column, 2, 10, QLatin1Char('0'));
    CallResult out = done();
    // Year 2024 gives the range 202401 to 202412. A month without a stored row is simply absent
    // from the answer and not shown as 0.
    out.data = ctx.select(sql, p({{"c", company}, {"y1", year * 100 + 1}, {"y2", year * 100 + 12}}));
    return out;
}

// RE_SetNotifyDetail(company, period, reader, book, customer, showZeros):
// the payment notices of the period for a reader's books (one book when
// given) or one customer; rows without anything due only with showZeros.
CallResult setNotifyDetail(ProcContext& ctx, const QVariantList& a) {
    ctx.requireRight(kNotify);
    const QString company = argText(a, 0).trimmed();
    const int period = argInt(a, 1);
    const QString reader = argText(a, 2).trimmed();
    const QString book = argText(a, 3).trimmed();
    const QString cust = argText(a, 4).trimmed();
    const QString zeros = argText(a, 5).trimmed().toLower();
    // Accepts the usual spellings of true, in any letter case; everything else, including an empty
    // argument, means false.
    const bool showZeros = zeros == u"true" || zeros == u"1" || zeros == u"-1";
    // Without this the query would be limited only by company and period, or by a single book.
    if (reader.isEmpty() && cust.isEmpty())
        refuse(QStringLiteral("  请选择抄表员或用户编号!  "));
    ctx.requireCompany(company);
    // Arrears are summed by meter over rows not yet charged. The water and sewage arrears take
    // earlier periods only: 30 unpaid for 202401 and 20 for 202402 show as 50 on the 202403
    // notice. The overall debt also includes the notice's own period. All lookups are LEFT JOINs,
    // so a missing name never drops a notice, and the customer's balance repeats on the row of
    // each of their meters.
    QString sql = QStringLiteral(
        "SELECT COALESCE(T.TollKinds, D.PayKind) AS \"缴费方式\", D.YearMonth AS \"年月\", D.CustID AS \"用户编号\", "
        "D.MeterNo AS \"表号\", D.FullName AS \"用户名称\", D.Address AS \"地址\", D.Phone AS \"电话\", "
        "D.MeterName AS \"表名\", COALESCE(U.suUserName, D.Recorder) AS \"抄表员\", K.CaliberName AS \"型号\", "
        "D.LastTon AS \"上期行度\", D.ThisTon AS \"本期行度\", D.MinusLastTon AS \"逆向上期\", "
        "D.MinusThisTon AS \"逆向本期\", D.LastDate AS \"上期抄表日期\", D.ThisDate AS \"抄表日期\", "
        "D.AddTon AS \"加用水量\", D.CountTon AS \"应收水量\", (COALESCE(D.WRTon4, 0) + COALESCE(D.WRTon5, 0)) AS \"分流水量\", "
        "W.WRName AS \"用水性质\", D.WRTon AS \"基本水量\", D.WRPrice AS \"基本单价\", "
        "D.WRCode1 AS \"阶梯一\", D.WRTon1 AS \"阶梯一水量\", D.WRPrice1 AS \"阶梯一单价\", "
        "D.WRCode2 AS \"阶梯二\", D.WRTon2 AS \"阶梯二水量\", D.WRPrice2 AS \"阶梯二单价\", "
        "D.WRCode3 AS \"阶梯三\", D.WRTon3 AS \"阶梯三水量\", D.WRPrice3 AS \"阶梯三单价\", "
        "D.WRTotail AS \"水费金额\", "
        "(SELECT COALESCE(SUM(O.WRTotail), 0) FROM RE_DATA O WHERE O.MeterNo = D.MeterNo AND O.YearMonth < D.YearMonth "
        "AND O.Charged = 0) AS \"积欠水费\", D.WRLFTotail AS \"水费滞纳金\", "
        "P.PRName AS \"污水性质\", D.PRRatio AS \"污水比率\", D.PRTon AS \"污水量\", D.PRPrice AS \"污水单价\", "
        "D.PRTotail AS \"污水费\", "
        "(SELECT COALESCE(SUM(O.PRTotail), 0) FROM RE_DATA O WHERE O.MeterNo = D.MeterNo AND O.YearMonth < D.YearMonth "
        "AND O.Charged = 0) AS \"积欠污水费\", D.PRLFTotail AS \"污水滞纳金\", D.LFDays AS \"滞纳金天数\", "
        "D.LFDate AS \"滞纳金日期\", D.WSTotail AS \"环卫费\", "
        "(COALESCE(D.ARTotail1, 0) + COALESCE(D.ARTotail2, 0) + COALESCE(D.ARTotail3, 0) + COALESCE(D.ARTotail4, 0)) "
        "AS \"附加费\", D.ForfeitTotail AS \"罚款\", F.Advance AS \"上期结余\", D.RE_Desc AS \"备注\", "
        "D.AuditUser AS \"复核人\", D.AuditUser AS \"签发人\", "
        "(SELECT COALESCE(SUM(O.SumTotail), 0) FROM RE_DATA O WHERE O.MeterNo = D.MeterNo AND O.YearMonth <= D.YearMonth "
        "AND O.Charged = 0) AS \"欠费合计\" "
        "FROM RE_DATA D LEFT JOIN CM_Files F ON F.CustID = D.CustID "
        "LEFT JOIN TM_Toll T ON T.TollCode = D.PayKind "
        "LEFT JOIN SY_Users U ON U.suUserCode = D.Recorder "
        "LEFT JOIN CM_Caliber K ON K.CaliberCode = D.CaliberCode "
        "LEFT JOIN CH_WRKinds W ON W.WRCode = D.WRCode AND W.CompCode = D.CompCode "
        "LEFT JOIN CH_PRKinds P ON P.PRCode = D.PRCode AND P.CompCode = D.CompCode "
        "WHERE D.YearMonth = :ym AND D.CompCode = :co");
    QVariantMap v = p({{"ym", period}, {"co", company}});
    // The filters add up, so a customer together with a reader is found only within that reader's
    // books. Each value is bound only when its condition is appended, which keeps placeholders and
    // values in step.
    if (!cust.isEmpty()) {
        sql += QStringLiteral(" AND D.CustID = :cust");
        v.insert(QStringLiteral("cust"), cust);
    }
    if (!reader.isEmpty()) {
        sql += QStringLiteral(" AND D.AreaBook IN (SELECT AreaBook FROM V_AreaBooks WHERE EmpCode = :reader)");
        v.insert(QStringLiteral("reader"), reader);
    }
    if (!book.isEmpty()) {
        sql += QStringLiteral(" AND D.AreaBook = :book");
        v.insert(QStringLiteral("book"), book);
    }
    // Looks at the total of this period's row alone, so a meter with nothing charged this period
    // is left out even when it has older arrears.
    if (!showZeros)
        sql += QStringLiteral(" AND D.SumTotail <> 0");
    sql += QStringLiteral(" ORDER BY D.AreaBook, D.CustID, D.MeterNo");
    CallResult out = done();
    out.data = ctx.select(sql, v);
    return out;
}

} // namespace reading_periphery_cpp
} // namespace

void registerReadingPeriphery(Registry& r) {
    using namespace reading_periphery_cpp;
    // The number after each name is the argument count and must agree with the indexes the handler
    // reads, such as 0 to 12 for RE_MonitorDataSave. Handlers wrapped in needsRight make no right
    // check themselves; registering one without the wrapper would drop the check. The calls that
    // change data use addProcedure, the others the read variants.
    r.addProcedure(QStringLiteral("spRE_Monitor"), 2, monitorMeter);
    r.addReadFunction(QStringLiteral("RE_IsLastDates"), 2, proc::needsRight({3020, 3021}, isLastDates));
    r.addProcedure(QStringLiteral("RE_MonitorDataSave"), 13, monitorDataSave);
    r.addProcedure(QStringLiteral("RE_MonitorDataDelete"), 1, monitorDataDelete);
    r.addReadProcedure(QStringLiteral("RE_RecordPlan"), 5, recordPlan);
    r.addReadProcedure(QStringLiteral("RE_NotCompletes"), 6, notCompletes);
    r.addReadProcedure(QStringLiteral("RE_WaterCount"), 3, proc::needsRight({99}, waterCount));
    r.addReadProcedure(QStringLiteral("RE_WaterYearCount"), 2, proc::needsRight({99}, waterYearCount));
    r.addReadProcedure(QStringLiteral("RE_SetNotifyDetail"), 6, setNotifyDetail);
}

} // namespace aq::server
