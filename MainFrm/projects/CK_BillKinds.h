#pragma once
// The four stock bills as the windows know them: one descriptor per kind
// (stock-in, stock-out, transfer, stocktaking) naming its function code,
// captions, statements, key and fields. The list (TCK_BillFrm) and the
// dialog (TCK_BillDlgFrm) are one class each, driven by the descriptor.

#include "platform/common/Decimal.h"

#include <QString>
#include <QVariant>

namespace aq {

enum class StockBill { In, Out, Move, Adv };

struct StockBillDef {
    StockBill kind;
    QString infix;        ///< "In", "Out", "Move", "Adv"
    int code;             ///< 8010 .. 8013
    QString listName;     ///< "CK_InBillFrm"
    QString listCaption;  ///< "入库单"
    QString dlgName;      ///< "CK_InBillDlgFrm"
    QString dlgCaption;   ///< "材料入库单"
    QString listStatement, billStatement, linesStatement;
    QString master;       ///< CK_InBillMaster
    QString key;          ///< InBillNo
    QString numberLabel;  ///< the label of the list's first field: 单号 / 出库单号
    QString noLabel;      ///< the query box: 入库单号:
    QString dateLabel;    ///< 入库日期从:
    QString auditProc;    ///< spCK_InBillAudit
    QString prompt;       ///< the dialog's prompt line

    QString f(const char* rest) const { return infix + QString::fromLatin1(rest); } ///< f("BillDate")
    bool hasType() const { return kind == StockBill::In || kind == StockBill::Out; }
};

const StockBillDef& stockBillDef(StockBill kind);

/// A quantity or price field's value as a decimal (null and text alike; 0 for nothing).
Decimal decimalOf(const QVariant& v);
/// a x b as a decimal value (amounts shown in the stock windows).
QVariant decimalProduct(const QVariant& a, const QVariant& b);

} // namespace aq
