/*
 * Describes the water-use kind change order as data, from its table and grid bands to the fields
 * copied from the meter and the dialog that edits it. The list window and the dialog both hand
 * this one descriptor to their base classes, which do the work with it. What is special to this
 * order, the splitting and checking of shares, lives in the dialog.
 */
#include "MainFrm/customers/CM_KindChangesFrm.h"

#include "MainFrm/customers/CM_KindChangesDlgFrm.h"

namespace aq {

// Built once, on the first call, and kept until the program ends, so callers may hold on to the
// reference.
const CustOrderKind& TCM_KindChangesFrm::descriptor() {
    static const CustOrderKind k = [] {
        CustOrderKind d;
        d.code = 2012;
        d.table = "CM_KindChanges";
        d.statement = "CM.kindChanges";
        d.listObject = "CM_KindChangesFrm";
        d.listCaption = "用水性质变更";
        d.dlgObject = "CM_KindChangesDlgFrm";
        d.dlgCaption = "用水性质变更";
        d.dlgTitle = "请输入要变更的用户编号，然后填入要变更的内容...";
        d.auditProc = "spCM_KindChanges";
        d.meterKeyed = true;
        d.bands = {{"状态", {{"Audited", "审核"}, {"MeterNo", "水表编号"}, {"AuditDate", "审核日期"}, {"AuditUser", "审核人"}}},
                   {"用户资料", {{"CustID", "用户编号"}, {"CustName", "用户名称"}, {"CustAddr", "用户地址"}, {"CustPhone", "用户电话"}}},
                   {"用水性质", {{"WROldKind", "原用水性质"}, {"WRNewKind", "新用水性质"}}},
                   {"污水性质", {{"PROldKind", "原污水性质"}, {"PRNewKind", "新污水性质"}}},
                   {"其它", {{"CreateDate", "创建日期"}, {"CreateUser", "创建人"}, {"mcDesc", "备注"}}}};
        d.lookupStatement = "CM.kindChanges.meter";
        // Each entry gives a column of the meter, the order field for the value before the change
        // and the one for the value after it; an empty third text means the order has no after
        // field, as for the customer's name and address. The entries with an after field are the
        // same pairs that checkBeforeSave compares, so a field added here belongs there too.
        d.copies = {{"CustID", "CustID", ""},          {"FullName", "CustName", ""},
                    {"Address", "CustAddr", ""},       {"Phone", "CustPhone", ""},
                    {"WRKinds", "WROldKind", "WRNewKind"},     {"WRRate", "WROldRate", "WRNewRate"},
                    {"WRKinds1", "WROldKind1", "WRNewKind1"},  {"WRRate1", "WROldRate1", "WRNewRate1"},
                    {"WRKinds2", "WROldKind2", "WRNewKind2"},  {"WRRate2", "WROldRate2", "WRNewRate2"},
                    {"PRKinds", "PROldKind", "PRNewKind"},     {"PRRate", "PROldRate", "PRNewRate"},
                    {"PRKinds1", "PROldKind1", "PRNewKind1"},  {"PRRate1", "PROldRate1", "PRNewRate1"},
                    {"PRKinds2", "PROldKind2", "PRNewKind2"},  {"PRRate2", "PROldRate2", "PRNewRate2"},
                    {"WRToll", "WROldToll", "WRNewToll"},      {"WRLFToll", "WROldLF", "WRNewLF"},
                    {"PRToll", "PROldToll", "PRNewToll"},      {"PRLFToll", "PROldLF", "PRNewLF"},
                    {"Cycle", "OldCycle", "NewCycle"},         {"LevelCode", "OldLevelCode", "NewLevelCode"},
                    {"PNumber", "OldPNumber", "NewPNumber"},   {"Sources", "OldSources", "NewSources"},
                    {"ARToll1", "bARToll1", "aARToll1"},       {"ARToll2", "bARToll2", "aARToll2"},
                    {"ARToll3", "bARToll3", "aARToll3"},       {"ARToll4", "bARToll4", "aARToll4"}};
        d.stopsRun = "笔欠费未缴";
        // The dialog is created with the given parent, which owns it in the Qt way, and is handed
        // back as its base class.
        d.dialog = [](TMainDM& dm, MessageSeam& m, QWidget* p) -> TCM_OrderDlgFrm* {
            return new TCM_KindChangesDlgFrm(dm, m, p);
        };
        return d;
    }();
    return k;
}

TCM_KindChangesFrm::TCM_KindChangesFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TCM_OrderListFrm(dm, messages, descriptor(), parent) {}

} // namespace aq
