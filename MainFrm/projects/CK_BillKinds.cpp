/*
 * Holds the fixed table of descriptors that drives the stock bill list and dialog, and the decimal
 * helpers for their quantities and prices. The windows look up a descriptor by kind and keep the
 * reference. The helpers turn a field value of whatever form into a decimal, with 0 for anything
 * that gives no number, so amounts can be worked out without checking each field first.
 */
#include "MainFrm/projects/CK_BillKinds.h"

namespace aq {

const StockBillDef& stockBillDef(StockBill kind) {
    // Built on the first call and kept until the program ends, which is why callers may hold the
    // returned reference.
    static const StockBillDef defs[] = {
        {StockBill::In, QStringLiteral("In"), 8010, QStringLiteral("CK_InBillFrm"), QStringLiteral("入库单"),
         QStringLiteral("CK_InBillDlgFrm"), QStringLiteral("材料入库单"), QStringLiteral("CK.inBillList"),
         QStringLiteral("CK.inBill"), QStringLiteral("CK.inBillLines"), QStringLiteral("CK_InBillMaster"),
         QStringLiteral("InBillNo"), QStringLiteral("单号"), QStringLiteral("入库单号:"), QStringLiteral("入库日期从:"),
         QStringLiteral("spCK_InBillAudit"), QStringLiteral("材料入库，请输入入库日期仓库、收货人、入库品种")},
        {StockBill::Out, QStringLiteral("Out"), 8011, QStringLiteral("CK_OutBillFrm"), QStringLiteral("出库单"),
         QStringLiteral("CK_OutBillDlgFrm"), QStringLiteral("材料出库单"), QStringLiteral("CK.outBillList"),
         QStringLiteral("CK.outBill"), QStringLiteral("CK.outBillLines"), QStringLiteral("CK_OutBillMaster"),
         QStringLiteral("OutBillNo"), QStringLiteral("出库单号"), QStringLiteral("出库单号:"),
         QStringLiteral("出库日期从:"), QStringLiteral("spCK_OutBillAudit"),
         QStringLiteral("材料出库，请输入出库日期仓库、收货人、出库品种")},
        {StockBill::Move, QStringLiteral("Move"), 8012, QStringLiteral("CK_MoveBillFrm"), QStringLiteral("调拨单"),
         QStringLiteral("CK_MoveBillDlgFrm"), QStringLiteral("调拨单"), QStringLiteral("CK.moveBillList"),
         QStringLiteral("CK.moveBill"), QStringLiteral("CK.moveBillLines"), QStringLiteral("CK_MoveBillMaster"),
         QStringLiteral("MoveBillNo"), QStringLiteral("单号"), QStringLiteral("调拨单号:"), QStringLiteral("调拨日期从:"),
         QStringLiteral("spCK_MoveBillAudit"), QStringLiteral("材料调拨，请输入调拨日期\\仓库、经手人、调拨品种")},
        {StockBill::Adv, QStringLiteral("Adv"), 8013, QStringLiteral("CK_AdvBillFrm"), QStringLiteral("盘点单"),
         QStringLiteral("CK_AdvBillDlgFrm"), QStringLiteral("仓库盘点单"), QStringLiteral("CK.advBillList"),
         QStringLiteral("CK.advBill"), QStringLiteral("CK.advBillLines"), QStringLiteral("CK_AdvBillMaster"),
         QStringLiteral("AdvBillNo"), QStringLiteral("单号"), QStringLiteral("盘点单号:"), QStringLiteral("盘点日期从:"),
         QStringLiteral("spCK_AdvBillAudit"), QStringLiteral("材料盘点，请输入盘点日期仓库、收货人、盘点品种")},
    };
    // The enum value is the index, so the rows must stand in the order In, Out, Move, Adv. A new
    // kind needs its row at the matching place.
    return defs[int(kind)];
}

// Never fails: null, empty and unreadable values all come back as Decimal's default, so a caller
// cannot tell them from a real zero.
Decimal decimalOf(const QVariant& v) {
    if (v.isNull())
        return Decimal();
    // canConvert alone also accepts types that merely convert to Decimal; the type comparison
    // limits this branch to values that already hold one, which are returned without a detour
    // through text.
    if (v.canConvert<Decimal>() && v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>();
    return Decimal::parse(v.toString().trimmed()).value_or(Decimal());
}

// Values "2.5" and "4" give 10; if either side is null the product is 0, not null.
QVariant decimalProduct(const QVariant& a, const QVariant& b) {
    return QVariant::fromValue(decimalOf(a) * decimalOf(b));
}

} // namespace aq
