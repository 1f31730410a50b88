#pragma once
// The money side of reading rows (procedures/ReadingCharges.cpp): pricing a
// stored row from its kinds and price level, used by the reading procedures
// after they store the quantities.

#include "platform/appserver/procedures/Registry.h"
#include "platform/money/Reading.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <optional>
#include <QString>

namespace aq::server {

/// One abnormality of a reading row: its kind code (RE_Novels) and reason.
struct ReadingFinding {
    QString code;
    QString reason;
};

/// What the server finds abnormal in a reading row by the settings: the band
/// around AvgTon (RE_Except: 01 above, 02 below), a reading below the
/// previous one, a rollover or a meter fault (RE_Except1: 03), an abnormal
/// meter state (RE_Except3: 04). `r` holds the row's state, RecordTon,
/// CountTon and AvgTon. Storing a reading and the check of a stored row
/// both decide by it.
QList<ReadingFinding> readingFindings(const reading::Row& r, const reading::Params& p);

/// What a file of readings stored in one call (RE_DatasUpload) reads once
/// for all its rows instead of once a row: the settings, the reading states
/// found, and the periods found started and open (read FOR SHARE, so they
/// stay so until the call's transaction ends). Only for rows stored in one
/// transaction without savepoints between them.
struct ReadingLookups {
    std::optional<reading::Params> params;
    std::optional<bool> except2;
    QSet<QString> states;
    QSet<QPair<QString, int>> openPeriods;
    // Pricing (priceStoredRow): the scales and extra items of SY_Params, and
    // the kinds and price levels by company and code, as read.
    std::optional<QList<QVariantList>> priceParams;
    QHash<QPair<QString, QString>, QList<QVariantList>> wrKinds, prKinds, levels;
};

/// RE_DatasUpdate's body (the same checks, values and answer) with the
/// look-ups of `memo` shared by the rows of one call.
CallResult storeReading(ProcContext& ctx, const QVariantList& a, ReadingLookups& memo);

/// Prices the row `recNo` (locked and checked by the caller) from its stored
/// quantities and split: part prices copied from the kinds, tier bands,
/// WRTotail, PRTotail, the extra items, SumTotail (I3). Throws Error(proc)
/// for an unknown price level or a level with a fourth tier.
void priceStoredRow(ProcContext& ctx, int recNo, ReadingLookups* memo = nullptr);

} // namespace aq::server
