/*
 * Groups ticked rows into posting entries, reads balances and the VAT choice from the server,
 * checks the criteria and adds up bill amounts. buildQueue sets each entry to its full amount, and
 * useAdvance can then replace the paid part using a balance such as advancesOf returns. Nothing is
 * kept between calls. Server lookups fall back to a default on ordinary errors but pass a lost
 * connection on.
 */
#include "MainFrm/counter/BatchChargeLogic.h"

#include "MainFrm/MainDM.h"
#include "platform/common/ProviderConnection.h"
#include "platform/money/Exact.h"
#include "platform/money/Money.h"

namespace aq {

namespace {

// A Decimal is taken as it is; other values are parsed from their text and rounded to the Decimal
// scale. Text that does not parse counts as zero.
Decimal batchDecimalOf(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>();
    const auto e = Exact::parse(v.toString().trimmed());
    return e ? money::roundDecimal(*e, Decimal::kScale) : Decimal();
}

} // namespace

namespace batch {

QList<QueueEntry> buildQueue(const QList<TickedRow>& rows, const QString& tollType, int payKind) {
    QList<QueueEntry> queue;
    QString previous;
    for (const TickedRow& r : rows) {
        const QString cust = r.custId.trimmed();
        // Only neighbours are merged: customers A, A, B, A give three entries, so the rows must
        // arrive sorted by customer. The isEmpty test also covers a first row with a blank number,
        // which would equal the empty previous and call last() on an empty list.
        if (!queue.isEmpty() && cust == previous) {
            QueueEntry& e = queue.last();
            // Rows 101 with 10.00 and 102 with 5.50 become "101;102" with 15.50 due.
            e.recNoList += u';' + r.recNo.trimmed();
            e.due += r.sumTotail;
            e.paid += r.sumTotail;
        } else {
            queue.append(QueueEntry{cust, r.recNo.trimmed(), r.sumTotail, r.sumTotail, payKind, tollType});
        }
        previous = cust;
    }
    // The advance pays: nothing is taken in.
    if (tollType == QStringLiteral("005"))
        for (QueueEntry& e : queue)
            e.paid = Decimal();
    return queue;
}

void useAdvance(QueueEntry& entry, Decimal balance, const counter::Rules& rules) {
    if (entry.tollType == QStringLiteral("005"))
        return;
    // Only paid is replaced; due keeps the full sum of the rows.
    entry.paid = counter::propose(entry.due, balance, rules).paid;
}

QMap<QString, Decimal> advancesOf(TMainDM& dm, const QStringList& custIds) {
    QMap<QString, Decimal> out;
    try {
        const DataPacket p =
            dm.connection().callProcedure(QStringLiteral("OA_GetLastAdvances"), {custIds.join(u';')}).data;
        // Should a customer come back twice, the later row wins.
        for (const Row& r : p.rows)
            out.insert(r.value(0).toString().trimmed(), TMainDM::toDecimal(r.value(1)));
    } catch (const ConnectionLost&) {
        // Handled before std::exception, so that a lost connection is not taken for zero balances.
        throw;
    } catch (const std::exception&) {
    }
    return out;
}

bool customerTakesVat(TMainDM& dm, const QString& custId) {
    try {
        return TMainDM::toBool(dm.functionValue(QStringLiteral("CM_GetCustIsVAT"), {custId.trimmed()}));
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception&) {
        // A server without the customers' VAT lookup: no VAT invoice rows.
        return false;
    }
}

QString checkCriteria(const QString& tollType, const QString& bankCode, const QString& consignNo) {
    if (tollType.trimmed().isEmpty())
        return QStringLiteral("请选择缴费类型!");
    if (tollType.trimmed() == QStringLiteral("003") && bankCode.trimmed().isEmpty())
        return QStringLiteral("请选择银行代码!");
    if (tollType.trimmed() == QStringLiteral("006")) {
        if (consignNo.trimmed().isEmpty())
            return QStringLiteral("请输入托收单号!");
        bool ok = false;
        // toInt also fails above 2147483647, so a longer number gets the digits-only refusal.
        consignNo.trimmed().toInt(&ok);
        if (!ok)
            return QStringLiteral("请输入托收单号,请输入纯数字!");
    }
    return QString();
}

} // namespace batch

namespace handinv {

Faces faceAmounts(const QVariantMap& row, bool vat, const QList<bool>& itemOn, const QList<int>& itemKind) {
    // Finds a field by name without regard to case; a missing field counts as zero.
    const auto f = [&row](const QString& name) {
        for (auto it = row.begin(); it != row.end(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                return Exact(batchDecimalOf(it.value()));
        return Exact(0);
    };
    // With WRTotail 100, WRLFTotail 5 and ForfeitTotail 2, water starts at 107 without VAT. With
    // VAT it starts at 7 and the 100 becomes the VAT face.
    Exact water = f(QStringLiteral("WRLFTotail")) + f(QStringLiteral("ForfeitTotail"));
    if (!vat)
        water += f(QStringLiteral("WRTotail"));
    Exact admin = f(QStringLiteral("PRTotail")) + f(QStringLiteral("PRLFTotail"));
    Exact pub(0);
    for (int i = 0; i < 10; ++i) {
        if (!itemOn.value(i))
            continue;
        const Exact amount = f(QStringLiteral("ARTotail%1").arg(i + 1));
        // value() gives 0 past the end of the list, so an item that is on but has no kind goes to
        // water. Kinds other than 0, 1 and 2 enter no face.
        switch (itemKind.value(i)) {
        case 0:
            water += amount;
            break;
        case 1:
            admin += amount;
            break;
        case 2:
            pub += amount;
            break;
        default:
            break;
        }
    }
    // Sums stay exact until here, so each face is rounded once and not per item.
    const auto d = [](const Exact& e) { return money::roundDecimal(e, Decimal::kScale); };
    return Faces{d(water), d(admin), d(pub), vat ? d(f(QStringLiteral("WRTotail"))) : Decimal()};
}

} // namespace handinv

} // namespace aq
