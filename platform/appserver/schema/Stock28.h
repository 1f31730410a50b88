#pragma once
// Migration 28: the stock - materials, warehouses, the stock on hand per
// warehouse and material, and the four stock bills (in, out, transfer,
// stocktaking) with their lines; the guards that keep audited bills as they
// were audited, and the stock windows' commands.

#include "platform/appserver/schema/Schema.h"

#include <QList>

namespace aq::server {

Migration stockMigration();

/// One kind of stock bill as the server knows it.
struct StockBillKind {
    const char* infix;     ///< "In", "Out", "Move", "Adv"
    const char* master;    ///< CK_InBillMaster ..
    const char* details;   ///< CK_InBillDetails ..
    const char* key;       ///< InBillNo ..
    const char* company;   ///< InBillCompcode ..
    const char* prefix;    ///< the number's letters: RK, CK, DB, PD
    int functionCode;      ///< 8010 .. 8013; commands ×1000 + 1 add .. 5 unaudit
};
const QList<StockBillKind>& stockBillKinds();

} // namespace aq::server
