#include "platform/appserver/schema/Security49.h"

#include "platform/appserver/schema/ColumnHelpers.h"

namespace aq::server {

Migration heldNumbersMigration() {
    using namespace columns;
    // One row per number handed out and not yet saved: its numbering key (as
    // in CM_NumberSeq), the number and the session (SY_Online.SessionID)
    // that holds it.
    return Migration{49,
                     QStringLiteral("customer numbers held by sessions"),
                     {table("CM_NumberHeld",
                            {codeNN("SeqKey", 60), col("Number", ColKind::BigInt, 0, 0, 0, true, "0"),
                             codeNN("SessionID", 64), datetime("HeldAt")},
                            k({"SeqKey", "Number"}))},
                     {}};
}

} // namespace aq::server
