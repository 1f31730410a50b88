#pragma once
// The money side of reading rows (procedures/ReadingCharges.cpp): pricing a
// stored row from its kinds and price level, used by the reading procedures
// after they store the quantities.

#include "platform/appserver/procedures/Registry.h"
#include "platform/money/Reading.h"

#include <QList>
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

/// Prices the row `recNo` (locked and checked by the caller) from its stored
/// quantities and split: part prices copied from the kinds, tier bands,
/// WRTotail, PRTotail, the extra items, SumTotail (I3). Throws Error(proc)
/// for an unknown price level or a level with a fourth tier.
void priceStoredRow(ProcContext& ctx, int recNo);

} // namespace aq::server
