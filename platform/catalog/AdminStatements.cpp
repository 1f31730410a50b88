// Statements of the rights administration: the group tree, the operator
// lists of the rights window, the operator and group editors' records and
// their memberships and grants, and the module tabs. They only read: the
// editors keep their changes in local datasets and send the final sets to
// the procedures SY_SaveUser and SY_SaveGroup, which check the rights and
// write everything in one transaction.

#include "platform/catalog/StatementCatalog.h"

namespace aq::statements {

namespace {

constexpr int kRightsAdmin = 1004; // 权限管理

void rightsStatements(Catalogue& c) {
    // The group tree (parent sgGroupParent) and the group editor's record.
    select(c, "SY_Groups",
           "SELECT sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc FROM SY_Groups")
        .right(kRightsAdmin)
        .order("sgGroupCode");
    // The rights window's operator list: each operator once (a group, a
    // company and the head company's restriction travel as conditions).
    select(c, "SY_PowerMng.users",
           "SELECT DISTINCT suUserCode, suUserName, suStates, suDesc, suComanyCode, coCompanyCode, "
           "coCompanyName "
           "FROM V_Users")
        .right(kRightsAdmin)
        .order("suUserCode")
        .companyScope("suComanyCode");
    // The same with the group, for the members of one group.
    select(c, "SY_PowerMng.groupUsers",
           "SELECT DISTINCT suUserCode, suUserName, suStates, suDesc, suComanyCode, coCompanyCode, "
           "coCompanyName, "
           "sgGroupCode FROM V_Users")
        .right(kRightsAdmin)
        .order("suUserCode")
        .companyScope("suComanyCode");
    // The operator editor's record and the group editor's candidates; never
    // the password.
    select(c, "SY_Users.admin",
           "SELECT suUserCode, suUserName, suDesc, suComanyCode, suStates, suChangePSWSelf, suCompanyLists "
           "FROM SY_Users")
        .right(kRightsAdmin)
        .order("suUserCode")
        .companyScope("suComanyCode");
    select(c, "SY_UserGroups",
           "SELECT sugUserCode, sugGroupCode, sugUserName, sugGroupName FROM SY_UserGroups")
        .right(kRightsAdmin)
        .order("sugUserCode;sugGroupCode");
    select(c, "SY_UserFunc", "SELECT sufUserCode, sufFunCode FROM SY_UserFunc")
        .right(kRightsAdmin)
        .order("sufFunCode");
    select(c, "SY_GroupFunc", "SELECT sgfGroupCode, sgfFunCode FROM SY_GroupFunc")
        .right(kRightsAdmin)
        .order("sgfFunCode");
    // The module tabs of the rights trees: the top entries that can be granted.
    select(c, "SY_Func.modules",
           "SELECT sfFunCode, sfFunName FROM SY_Func WHERE sfTopFunCode = 0 AND sfIsFunction = 1")
        .right(kRightsAdmin)
        .order("sfFunCode");
}

} // namespace

void defineAdmin(Catalogue& c) {
    rightsStatements(c);
}

} // namespace aq::statements
