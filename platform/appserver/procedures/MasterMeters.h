#pragma once
// Master meters: the apportionment of a master customer's period between its
// own reading rows and the rows of its sub meters, callable inside another
// procedure's transaction (the batch run on books, the entry grid).

#include "platform/appserver/procedures/Registry.h"

namespace aq::server {

/// Apportions the period `yearMonth` (yyyymm) of the master customer
/// `custId` and re-saves every reading row of the master and of its sub
/// meters through RE_DatasUpdate, inside the caller's transaction.
///
/// `calcType` "0": the master bears the difference (sub rows get DerateTon 0,
/// the master rows share the sub meters' use S); "1": the sub meters share
/// the loss D = M - S (the master rows get DerateTon = their RecordTon, each
/// sub row -share). `apportionType` "0" equal shares, any other proportional.
/// Shares come from money::apportion at SY_Params.wQtyScale, the last row the
/// remainder, so they sum exactly to S (type 0) or D (type 1).
///
/// Answers false, writing nothing, when the master or its sub meters have
/// no row in the period or `calcType` is neither "0" nor "1"; true after
/// rewriting. Every check runs, under row locks, before the first write: it
/// throws Error(auth) for a master or row of a company the session does not
/// work in, Error(args) for a malformed period, and Error(proc) with the
/// refusal's text for an unknown customer, a closed period, a charged or
/// bank-held row, an issued row, or (the checked side: the sub rows with
/// type 1, the master rows with type 0) an unread row. A refusal therefore
/// leaves the caller's transaction untouched (the rows stay locked until it
/// ends); unread rows of the side not checked are rewritten and stay unread;
/// an error after the first
/// write (a database error) must roll the caller's transaction back.
/// Rights are the caller's to check (the procedure checks 3015 or 3012).
bool calcMasterMeter(ProcContext& ctx, const QString& custId, int yearMonth, const QString& calcType,
                     const QString& apportionType);

} // namespace aq::server
