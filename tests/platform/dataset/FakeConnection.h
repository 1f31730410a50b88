/*
 * Serves rows from a queue: open() fills it with a copy of the prepared rows, and both open() and
 * fetchMore() hand out slices of it. applyUpdates() walks a delta with its details and counts
 * accepted and refused rows. Tests set the public members before a call and read the recorded ones
 * afterwards; fd() and dec() shorten the writing of test packets.
 */
#pragma once
// An in-memory provider connection for the dataset tests: answers open() with
// a prepared packet (optionally in packets with a cursor), records every
// delta sent to applyUpdates and refuses the rows a test chooses, following
// the maxErrors rule of ProviderConnection.

#include "platform/common/ProviderConnection.h"

#include <QHash>
#include <functional>
#include <optional>

namespace aq::test {

class FakeConnection : public ProviderConnection {
public:
    DataPacket packet;                      ///< what open() answers (rows split by packetRecords)
    QList<Delta> applied;                   ///< every delta received
    QString lastStatement;
    QVariantMap lastParams;
    RowQuery lastQuery;
    int openCount = 0;
    int closedCursors = 0;
    /// Decides per delta row whether the server refuses it (non-empty message).
    std::function<QString(const Delta& table, int row)> refuse;
    // Stays set after throwing, so later calls fail as well until the test resets it.
    std::optional<ServerError> failOpen;
    std::optional<ConnectionLost> loseOnApply;

    DataPacket open(const QString& statement, const QVariantMap& params, int packetRecords, const RowQuery& query) override
    {
        // Counted before the possible throw, so failed attempts are included.
        ++openCount;
        lastStatement = statement;
        lastParams = params;
        lastQuery = query;
        if (failOpen)
            throw *failOpen;
        // Copying leaves packet intact for another open(). Rows still waiting from an earlier one
        // are dropped.
        m_pending = packet.rows;
        return take(packet.fields, packetRecords);
    }
    DataPacket fetchMore(qint64 cursor, int packetRecords) override
    {
        if (cursor != kCursor)
            throw ServerError(QStringLiteral("unknown cursor"), QStringLiteral("args"));
        // The field list is left empty, since the answer to open() already carried it.
        return take({}, packetRecords);
    }
    void closeCursor(qint64) override { ++closedCursors; }
    qint64 execute(const QString&, const QVariantMap&) override { return 0; }

    ApplyResult applyUpdates(const QString& statement, const Delta& delta, int maxErrors) override
    {
        lastStatement = statement;
        if (loseOnApply)
            throw *loseOnApply;
        ApplyResult r;
        collect(delta, r);
        // With three rows of which one is refused, a limit of 0 gives applied 0, and a limit of 1
        // gives applied 2; both return the error. A negative limit never rolls back.
        if (maxErrors >= 0 && r.errors.size() > maxErrors) {
            r.applied = 0; // rolled back: nothing written
        } else {
            applied.append(delta);
        }
        // Set for a rolled back delta too, which applied leaves out.
        lastDelta = delta;
        return r;
    }
    CallResult callProcedure(const QString&, const QVariantList&) override { return {}; }
    QVariant callFunction(const QString&, const QVariantList&) override { return {}; }
    QVariant callMethod(const QString&, const QVariantList&, QVariantList*) override { return {}; }

    Delta lastDelta;
    static constexpr qint64 kCursor = 77;

private:
    DataPacket take(const QList<FieldDef>& fields, int n)
    {
        DataPacket p;
        p.fields = fields;
        // A negative n takes everything that waits.
        const qsizetype count = n < 0 ? m_pending.size() : std::min<qsizetype>(n, m_pending.size());
        p.rows = m_pending.mid(0, count);
        m_pending.remove(0, count);
        // Cursor 0 tells the caller that nothing is left.
        p.cursor = m_pending.isEmpty() ? 0 : kCursor;
        return p;
    }
    void collect(const Delta& d, ApplyResult& r)
    {
        for (int i = 0; i < d.rows.size(); ++i) {
            // Calling an empty std::function would throw, so without a refuse callback each row is
            // accepted.
            const QString msg = refuse ? refuse(d, i) : QString();
            if (msg.isEmpty())
                ++r.applied;
            else
                r.errors.append(ReconcileError{d.table, i, msg});
        }
        // Row numbers restart in each detail, so an error carries its table as well.
        for (const Delta& x : d.details)
            collect(x, r);
    }
    QList<Row> m_pending;
};

inline FieldDef fd(const char* name, FieldType type, int size = 0, bool required = false, bool inKey = false)
{
    FieldDef f;
    f.name = QString::fromUtf8(name);
    f.type = type;
    f.size = size;
    f.required = required;
    f.inKey = inKey;
    return f;
}

inline QVariant dec(const char* text) { return QVariant::fromValue(Decimal::fromString(QString::fromLatin1(text))); }

} // namespace aq::test
