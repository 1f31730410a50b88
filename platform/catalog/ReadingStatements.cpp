// Statements of the reading windows: the reading and meter states, and the
// reading rows the entry dialog shows. A reading is stored only through the
// procedures RE_DatasRecord and RE_DatasUpdate: no statement writes RE_DATA.

#include "platform/catalog/StatementCatalog.h"

namespace aq::statements {

namespace {

constexpr int kStates = 3001;

void states(Catalogue& c) {
    // A state's code is set when it is added and never changed; a state that
    // meters or reading rows use, or that the reading rules set themselves
    // ("00" normal, "01" meter fault, "12" register rolled over), is not
    // deleted.
    select(c, "RE_States", "SELECT RecNo, StateCode, StateName, StateDesc, HTCode, FixFlag FROM RE_States")
        .right(kStates)
        .order("StateCode")
        .writes("RE_States", "RecNo", "StateCode;StateName;StateDesc;HTCode;FixFlag", kStates * 1000 + 1,
                kStates * 1000 + 2, kStates * 1000 + 3)
        .deleteGuard("RE_States",
                     "SELECT COUNT(*) FROM RE_States WHERE StateCode = CAST(:StateCode AS VARCHAR(20)) "
                     "AND StateCode IN ('00', '01', '12')",
                     "此状态为抄表规则使用的固定状态，不能删除！")
        .deleteGuard("CM_Meters",
                     "SELECT COUNT(*) FROM CM_Meters WHERE CurrState = CAST(:StateCode AS VARCHAR(20))",
                     "此状态下面有%1个水表记录，不能删除！")
        .deleteGuard("RE_DATA",
                     "SELECT COUNT(*) FROM RE_DATA WHERE REState = CAST(:StateCode AS VARCHAR(20))",
                     "此状态已被%1条抄表数据使用，不能删除！");
}

void readingRows(Catalogue& c) {
    // The entry dialog's rows, of the session's companies.
    select(c, "RE_DATA.entry", "SELECT * FROM RE_DATA")
        .rights({3012, 3014, 3015, 3023, 5015}).companyScope("CompCode").order("RecNo");
}

} // namespace

void defineReading(Catalogue& c) {
    states(c);
    readingRows(c);
}

} // namespace aq::statements
