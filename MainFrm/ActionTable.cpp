/*
 * Keeps the main window's commands as constant data: a list of actions, the menus that refer to
 * those actions by name, and the names for the banner. Nothing is opened or run here; callers read
 * the lists, or turn a name or a numeric code into a pointer to an action. Menus and banner hold
 * bare names, so the name lookup is the way from an entry to its action, and the spelling must
 * agree in both places. Names go through a hash built on first use, codes through a scan in list
 * order. The lists stay unchanged once built, so pointers into them remain good.
 */
#include "MainFrm/ActionTable.h"

#include <QHash>

namespace aq {

namespace {

// In the order of the main window's action list: ExecActionByTag runs the
// first action that carries a code, so the order matters where codes repeat.
const QList<ActionDef> kActions = {
    {"TM_BillMng", 5001, "TollMng", "营业厅收费", "票据管理", "票据号码管理", nullptr, true, ActionKind::MdiChild, "TTM_BillMngFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"TM_Toll", 5002, "TollMng", nullptr, "缴费类型", "缴费类型", nullptr, false, ActionKind::Nothing, nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
    {"TM_Windows", 5010, "TollMng", "营业厅收费", "营业收费", "营业收费", nullptr, true, ActionKind::MdiChild, "TTM_BusinessDlgFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"RE_States", 3001, "ReCored", "供水管理", "抄表状态", "抄表状态", nullptr, true, ActionKind::MdiChild, "TRE_StatesFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"BK_PrintCheck", 5213, "Banks", "银行业务", "打印对帐单", nullptr, nullptr, true, ActionKind::ShowDlg, "TBK_OutDetailDlgFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"SY_Companys", 1001, "System", "系统管理", "公司资料", "查看公司资料", nullptr, true, ActionKind::ShowDlg, "TSY_CompanyDlg", nullptr, nullptr, nullptr, nullptr, false, false},
    {"RE_Range", 3002, "ReCored", "供水管理", "抄表任务分配", "抄表任务分配", nullptr, true, ActionKind::MdiChild, "TRE_RangeFrm", nullptr, nullptr, nullptr, "after=RewriteRangeCache", false, false},
    {"RE_Order", 3003, "ReCored", "供水管理", "抄表顺序调整", "抄表顺序调整", nullptr, true, ActionKind::MdiChild, "TRE_OrderFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"RE_Cycle", 3004, "ReCored", "供水管理", "抄表周期", "抄表周期", nullptr, true, ActionKind::MdiChild, "TRE_CycleFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"RE_Master", 3005, "ReCored", "供水管理", "总分表管理", "定义总分表关系", nullptr, true, ActionKind::MdiChild, "TRE_MasterMngFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"SY_DataDicts", 1002, "System", "系统管理", "数据字典", "查看数据字典", nullptr, true, ActionKind::MdiChild, "TSY_DataDictsFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"HelpAbout", 0, "Help", nullptr, "关于本系统", "关于...", nullptr, false, ActionKind::About, "TAboutFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"SY_Log", 1003, "System", "系统管理", "日志管理", "查看日志管理", nullptr, true, ActionKind::MdiChild, "TSY_LogFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"SY_Power", 1004, "System", "系统管理", "权限管理", "管理系统操作员，操作组，和权限分配等", nullptr, true, ActionKind::MdiChild, "TSY_PowerMngFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"SY_Params", 1005, "System", "系统管理", "参数设置", "参数设置", nullptr, true, ActionKind::ShowEditDlg, "TSY_ParamsDlgFrm", "M", "RecNo =1", "0", "after=RefreshSY_Params", false, false},
    {"SY_EditPass", 1006, "System", "系统管理", "更改密码", "修改自己的密码", nullptr, true, ActionKind::EditPass, "TUpdatePassDlg", nullptr, nullptr, nullptr, nullptr, false, false},
    {"SY_UpdateSet", 1007, "System", "系统管理", "自动更新设置", nullptr, nullptr, true, ActionKind::ShowDlg, "TSY_UpdateSetDlgFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    // Logging off and leaving need no right: an operator must always be able
    // to hand the workstation to the next one.
    {"SY_ReLogin", 1010, "System", "系统管理", "重新登陆", "重新登陆", nullptr, false, ActionKind::ReLogin, nullptr, nullptr, nullptr, nullptr, nullptr, false, false, -1, true},
    {"SY_IniData", 1011, "System", "系统管理", "数据结转", "数据结转", nullptr, true, ActionKind::ShowDlg, "TSY_IniDataDlgFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"SY_Exit", 0, "System", "系统管理", "退出系统(&X)", "退出系统", nullptr, false, ActionKind::Exit, nullptr, nullptr, nullptr, nullptr, nullptr, false, false, -1, true},
    {"HelpContents1", 0, "Help", nullptr, "联机帮助", "联机帮助", "F1", false, ActionKind::HelpContents, nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
    {"RepParameters", 9901, "Report", "查询与统计", "报表参数", "设置报表参数", nullptr, true, ActionKind::MdiChild, "TRP_ParamsFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"RE_DataImport", 0, "ReCored", nullptr, "远传导入", nullptr, nullptr, false, ActionKind::NoHandler, nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
    {"RepCenter", 9902, "Report", "查询与统计", "报表中心", "进入报表中心", nullptr, true, ActionKind::MdiChild, "TRP_ReportMngFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"HelpWeb", 0, "Help", nullptr, "客户服务网站", "客户服务网站", nullptr, false, ActionKind::Nothing, nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
    {"CM_Area", 2001, "CustMng", "用户管理", "片区管理", "进入片区管理", nullptr, true, ActionKind::MdiChild, "TCM_AreaFrm", nullptr, nullptr, nullptr, "after=RewriteAreaBookCache", false, false},
    {"CM_Book", 2002, "CustMng", "用户管理", "抄表册管理", "进入抄表册设置", nullptr, true, ActionKind::MdiChild, "TCM_BooksFrm", nullptr, nullptr, nullptr, "after=RewriteAreaBookCache", false, false},
    {"CM_Caliber", 2005, "CustMng", "用户管理", "水表型号", "进入水表型号", nullptr, true, ActionKind::MdiChild, "TCM_CaliberFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CM_Suppliers", 2006, "CustMng", "用户管理", "水表厂商", "设置水表厂商基本资料", nullptr, true, ActionKind::MdiChild, "TCM_SuppliersFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CM_SubArea", 2007, "CustMng", "用户管理", "社区管理", "进入社区管理", nullptr, true, ActionKind::MdiChild, "TCM_SubAreaFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CM_Count", 2008, "CustMng", "查询与统计", "用户统计分析", "进入用户统计", nullptr, true, ActionKind::MdiChild, "TCM_CountFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CM_Files", 2010, "CustMng", "用户管理", "用户档案", "用户档案综合管理", nullptr, true, ActionKind::MdiChild, "TCM_MeterFilesMngFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CH_WRkinds", 4001, "Charge", "费用管理", "用水性质", "设置用水性质", nullptr, true, ActionKind::MdiChild, "TCH_WRKindsFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"RE_Source", 3006, "ReCored", "供水管理", "供水来源", "供水来源", nullptr, true, ActionKind::MdiChild, "TRE_SourcesFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"RE_IniDatas", 3010, "ReCored", "供水管理", "抄表任务初始化", "下载数据到抄表机", nullptr, true, ActionKind::ShowDlg, "TRe_DwonDlgFrm", nullptr, nullptr, nullptr, "DownloadMode=false", false, false},
    {"RE_Transfers", 3011, "ReCored", "供水管理", "抄表进度", "抄表进度", nullptr, true, ActionKind::MdiChild, "TRE_RecordPlanFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"RE_Record", 3012, "ReCored", "供水管理", "手工抄表", "手工抄表录入", nullptr, true, ActionKind::ShowDlg, "TRE_RecordFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"BK_Banks", 5201, "Banks", "银行业务", "银行资料", "进入银行资料窗口", nullptr, true, ActionKind::MdiChild, "TBK_BanksFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"BK_Requisition", 5202, "Banks", "银行业务", "银行业务申请", "进入银行业务申请窗口", nullptr, true, ActionKind::MdiChild, "TBK_RequisitionFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"BK_Cancel", 5203, "Banks", "银行业务", "银行业务取消", "进入银行业务取消窗口", nullptr, true, ActionKind::MdiChild, "TBK_CancelFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"BK_OutFormat", 5204, "Banks", "银行业务", "出盘接口定义", "进入出盘接口定义窗口", nullptr, true, ActionKind::MdiChild, "TBK_FormatOutFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"BK_InFormat", 5205, "Banks", "银行业务", "回盘接口定义", "进入回盘接口定义窗口", nullptr, true, ActionKind::MdiChild, "TBK_FormatInFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"BK_backCode", 5206, "Banks", "银行业务", "银行返回码定义", "进入银行返回码定义窗口", nullptr, true, ActionKind::MdiChild, "TBK_FlagsFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"BK_EditAccout", 5207, "Banks", "银行业务", "银行帐户变更", "进入银行帐户变更窗口", nullptr, true, ActionKind::MdiChild, "TBK_BanksEditFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CH_PRkinds", 4002, "Charge", "费用管理", "污水单价类型", "定义代收费单价类型", nullptr, true, ActionKind::MdiChild, "TCH_PRKindsFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CH_LateFee", 4003, "Charge", "费用管理", "滞纳金类型", "设置滞纳金类型", nullptr, true, ActionKind::MdiChild, "TCH_LateFeesFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CH_WRLevels", 4004, "Charge", "费用管理", "阶梯水价", "定义阶梯水价", nullptr, true, ActionKind::MdiChild, "TCH_WRLevelsFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CM_Edit", 2011, "CustMng", "用户管理", "基本资料变更", "基本资料变更", nullptr, true, ActionKind::MdiChild, "TCM_EditInfoFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"RE_Abnormity", 3014, "ReCored", nullptr, "用水数据审核", "用水数据审核", nullptr, false, ActionKind::Nothing, nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
    {"RE_Loss", 3015, "ReCored", "供水管理", "总分表计算", "计算总表水量、水损情况", nullptr, true, ActionKind::MdiChild, "TRE_MasterDataFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"RE_DataCheck", 3016, "ReCored", "供水管理", "数据检查", "数据检查", nullptr, true, ActionKind::Modal, "TRE_AutoCheckDlgFrm", nullptr, nullptr, nullptr, "CheckMode=0;dxEdit1=CurrPeriod", false, false},
    {"RE_Audit", 3017, "ReCored", nullptr, "通知单签发", "签发入帐", nullptr, false, ActionKind::Nothing, nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
    {"RE_Notify", 3018, "ReCored", "供水管理", "通知单打印", "缴费通知单打印", nullptr, true, ActionKind::ShowDlg, "TRE_NotifyFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"BK_OutDisk", 5210, "Banks", "银行业务", "代扣作帐", "进入银行代扣作帐窗口", nullptr, true, ActionKind::Modal, "TBK_OutDiskWizardFrm", nullptr, nullptr, nullptr, "RzRadioGroup1=1", false, false},
    {"BK_InDisk", 5211, "Banks", "银行业务", "代扣销帐", "进入银行代扣销帐窗口", nullptr, true, ActionKind::ShowDlg, "TBK_InDiskWizardFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"BK_PrintBill", 5212, "Banks", "银行业务", "代扣打票", "进入银行代扣打票窗口", nullptr, true, ActionKind::ShowDlg, "TBK_SuccedPrintDlgFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"BK_ConsignOut", 5214, "Banks", "银行业务", "打印催缴清单", "进入银行托收打票窗口", nullptr, true, ActionKind::ShowDlg, "TBK_NoSuccedDetailDlgFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"BK_ConsignIn", 5019, "Banks", "营业厅收费", "托收管理", "进入托收托收管理窗口", nullptr, true, ActionKind::MdiChild, "TBK_ConsignBillFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"AD_Requisition", 5301, "Advance", "预收业务", "预收业务办理", "预收业务办理", nullptr, true, ActionKind::MdiChild, "TAD_RequisitionFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"AD_Cancel", 5302, "Advance", "预收业务", "预收业务取消", "预收业务取消", nullptr, true, ActionKind::MdiChild, "TAD_CancelFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"AD_Transact", 5303, "Advance", "预收业务", "批量扣款", "批量扣款", nullptr, true, ActionKind::Modal, "TTM_TransactDlgFrm", nullptr, nullptr, nullptr, "dxLookupEdit1=005;dxLookupEdit1.Enabled=false", false, false},
    {"AD_Toll", 5304, "Advance", "预收业务", "预存款", "预存款", nullptr, true, ActionKind::ShowEditDlg, "TTM_HistoryDlgFrm", "A", nullptr, "''", nullptr, false, false},
    {"AD_Accout", 5310, "Advance", "预收业务", "余额清单", "余额清单", nullptr, true, ActionKind::MdiChild, "TAD_AdvancesFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"AD_History", 5311, "Advance", "预收业务", "扣款历史查询", "扣款历史查询", nullptr, true, ActionKind::MdiChild, "TAD_HistoryFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CM_Kind", 2012, "CustMng", "费用管理", "用水性质变更", "用水性质变更", nullptr, true, ActionKind::MdiChild, "TCM_KindChangesFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CM_Bill", 2013, "CustMng", nullptr, "票据类型变更", "票据类型变更", nullptr, true, ActionKind::MdiChild, "TCM_BillChangesFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CM_Cancel", 2014, "CustMng", "用户管理", "销户管理", "销户管理", nullptr, true, ActionKind::MdiChild, "TCM_MeCancelFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CM_ReMove", 2015, "CustMng", "用户管理", "拆表管理", "拆表管理", nullptr, true, ActionKind::MdiChild, "TCM_MeReMoveFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CM_ReSetup", 2016, "CustMng", "用户管理", "水表复装", "水表复装", nullptr, true, ActionKind::MdiChild, "TCM_MeReSetupFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CM_Change", 2017, "CustMng", "用户管理", "更换水表", "更换水表", nullptr, true, ActionKind::MdiChild, "TCM_MeChangeFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CH_Derate", 4005, "Charge", nullptr, "优惠类型", "优惠类型", nullptr, false, ActionKind::Nothing, nullptr, nullptr, nullptr, nullptr, nullptr, false, true},
    {"CM_Transfer", 2018, "CustMng", "用户管理", "水表过户", "水表过户", nullptr, true, ActionKind::MdiChild, "TCM_TransfersFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"RE_Monitor", 3019, "ReCored", "供水管理", "监控水表管理", "大表、流量计管理", nullptr, true, ActionKind::MdiChild, "TRE_MonitorFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CM_Query", 2009, "CustMng", "用户管理", "用户综合查询", "用户综合查询", nullptr, true, ActionKind::MdiChild, "TCM_FilesMngFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"RE_MonitorData", 3020, "ReCored", "供水管理", "日流量汇总分析", "每日流量汇总分析", nullptr, true, ActionKind::MdiChild, "TRE_Monitor_DATAFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"RE_Analyse", 3021, "ReCored", "供水管理", "实时流量分析", "实时流量分析", nullptr, true, ActionKind::MdiChild, "TRE_Monitor_DATA2Frm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"RE_DataMng", 3023, "ReCored", "供水管理", "数据管理", "抄表数据综合管理", nullptr, true, ActionKind::MdiChild, "TRE_DATAMngFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"RepWaterItem", 99001, "Report", nullptr, "统计项目定义", nullptr, nullptr, false, ActionKind::Nothing, nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
    {"RepWaterMonth", 99002, "Report", nullptr, "供水生产经营月报", nullptr, nullptr, false, ActionKind::Nothing, nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
    {"RepWaterYear", 99003, "Report", nullptr, "供水生产经营年报", nullptr, nullptr, false, ActionKind::Nothing, nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
    {"RepWaterDay", 0, "Report", nullptr, "供水生产经营日报", nullptr, nullptr, false, ActionKind::NoHandler, nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
    {"RepWaterCount", 0, "Report", "查询与统计", "供水统计分析", nullptr, nullptr, true, ActionKind::MdiChild, "TRE_WaterCountFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"RepWaterYearCount", 0, "Report", nullptr, "供水生产经营年度分析", nullptr, nullptr, true, ActionKind::MdiChild, "TRE_WaterYearCountFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"RepWRTotailMonth", 0, "Report", nullptr, "应收水费明细月报", nullptr, nullptr, false, ActionKind::Nothing, nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
    {"RepPRTotailMonth", 0, "Report", nullptr, "应收污水费明细月报", nullptr, nullptr, false, ActionKind::Nothing, nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
    {"RepWRSumMonth", 0, "Report", nullptr, "应收水费汇总月报", nullptr, nullptr, false, ActionKind::NoHandler, nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
    {"RepPRSumMonth", 0, "Report", nullptr, "应收污水费汇总月报", nullptr, nullptr, false, ActionKind::NoHandler, nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
    {"myCascade", 0, "Window", "窗口", "重叠显示(&C)", "重叠显示", nullptr, false, ActionKind::Cascade, nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
    {"myTileHorizontal", 0, "Window", "窗口", "水平并排(&H)", "水平并排", nullptr, false, ActionKind::TileHorizontal, nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
    {"myTileVertical", 0, "Window", "窗口", "垂直并排(&V)", "垂直并排", nullptr, false, ActionKind::TileVertical, nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
    {"myClose", 0, "Window", "窗口", "关闭当前窗口", "关闭当前窗口", nullptr, false, ActionKind::CloseActive, nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
    {"myMinimizeAll", 0, "Window", "窗口", "全部最小化", "全部最小化", nullptr, false, ActionKind::MinimizeAll, nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
    {"BK_Histroy", 5215, "Banks", "银行业务", "代扣历史", "银行代扣历史查询", nullptr, true, ActionKind::MdiChild, "TBK_HistoryFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"TM_History", 5011, "TollMng", "营业厅收费", "收费历史查询", "收费历史查询", nullptr, true, ActionKind::MdiChild, "TTM_HistoryFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CH_DeratePolicy", 4010, "Charge", nullptr, "应用优惠政策", "应用优惠政策", nullptr, false, ActionKind::Nothing, nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
    {"CH_Forfeit", 4011, "Charge", "费用管理", "补缴水费申请", "补缴水费申请", nullptr, true, ActionKind::MdiChild, "TCH_ForfeitFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CH_LF", 4012, "Charge", "费用管理", "滞纳金减免", "滞纳金减免申请", nullptr, true, ActionKind::MdiChild, "TCH_LFDeratesFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CH_ADD", 4014, "Charge", nullptr, "附加费管理", "附加费管理", nullptr, false, ActionKind::NoHandler, nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
    {"CH_OtherType", 4015, "Charge", nullptr, "其它费用类型", "其它费用类型", nullptr, true, ActionKind::MdiChild, "TCH_TypeFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CH_OtherMng", 4016, "Charge", nullptr, "其它费用管理", "其它应收款管理", nullptr, true, ActionKind::MdiChild, "TCH_OtherFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"TM_Transact", 5012, "TollMng", nullptr, "批量收费", "批量收费", nullptr, true, ActionKind::ShowDlg, "TTM_TransactDlgFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"TM_Balances", 5013, "TollMng", "营业厅收费", "结帐处理", "结帐处理", nullptr, true, ActionKind::MdiChild, "TTM_CheckFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"TM_OtherToll", 5014, "TollMng", "营业厅收费", "其它收费", "其它收费", nullptr, true, ActionKind::MdiChild, "TTM_OtherFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CH_BadMng", 4017, "Charge", "费用管理", "呆账坏账处理", "对无法收回的记录作呆账处理", nullptr, true, ActionKind::MdiChild, "TCH_BadRecordFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"TM_Errata", 5015, "TollMng", "营业厅收费", "冲补水量", nullptr, nullptr, true, ActionKind::Modal, "TTM_HandInvDlgFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"TM_RedBill", 5016, "TollMng", "营业厅收费", "红字冲销", "红字冲销", nullptr, true, ActionKind::Modal, "TTM_UnpayDlgFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"ActNavigate", 0, "Help", nullptr, "显示导航", nullptr, nullptr, false, ActionKind::Navigate, "TNavigateFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"RE_DataDown", 3011001, "ReCored", "供水管理", "抄表机数据下载", "抄表机数据下载", nullptr, true, ActionKind::Modal, "TRe_DwonDlgFrm", nullptr, nullptr, nullptr, "DownloadMode=true;CheckBox1.Visible=true", false, false},
    {"RE_DataUp", 3011002, "ReCored", "供水管理", "抄表机数据上传", "抄表机数据上传到电脑", nullptr, true, ActionKind::ShowDlg, "TRe_UpDlgFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"RE_DataAudit", 3017, "ReCored", "供水管理", "签发入帐", "批量签发用水数据入帐", nullptr, true, ActionKind::Modal, "TRE_AutoCheckDlgFrm", nullptr, nullptr, nullptr, "CheckMode=2;dxEdit1=CurrPeriod", false, false},
    {"RE_DataNovel", 3014, "ReCored", "供水管理", "异常审核", "异常批量审核", nullptr, true, ActionKind::ShowDlg, "TRE_AbnormityDlgFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"RE_DataMaster", 3015, "ReCored", nullptr, "总分表计算", "总分表计算", nullptr, true, ActionKind::Modal, "TRE_AutoCheckDlgFrm", nullptr, nullptr, nullptr, "CheckMode=6;dxEdit1=CurrPeriod", false, false},
    {"SY_Groups", 1004004, "System", nullptr, "新建操作组", "新建操作组", nullptr, true, ActionKind::ShowEditDlg, "TSY_GroupsFrm", "A", nullptr, "0", nullptr, false, false},
    {"SY_Users", 1004001, "System", nullptr, "SY_Users", nullptr, nullptr, true, ActionKind::ShowEditDlg, "TSY_UserFrm", "A", nullptr, "0", nullptr, false, false},
    {"CM_CancelForm", 2014001, "CustMng", nullptr, "销户申请", "销户申请", nullptr, true, ActionKind::ShowEditDlg, "TCM_MeCancelDlgFrm", "A", nullptr, "0", nullptr, false, false},
    {"CM_ReMoveForm", 2015001, "CustMng", nullptr, "欠费拆表", "欠费拆表", nullptr, true, ActionKind::Modal, "TCM_BatRemoveDlgFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CM_ReSetupForm", 2016001, "CustMng", nullptr, "水表复装", "水表复装", nullptr, true, ActionKind::ShowEditDlg, "TCM_MeReSetupDlgFrm", "A", nullptr, "0", nullptr, false, false},
    {"CM_Calibrate", 2017001, "CustMng", nullptr, "定期校表", "定期校表", nullptr, true, ActionKind::Modal, "TCM_BatChangeDlgFrm", nullptr, nullptr, nullptr, "ReasonIndex=0", false, false},
    {"CM_Growfs", 2017001, "CustMng", nullptr, "水表扩容", "水表扩容", nullptr, true, ActionKind::Modal, "TCM_BatChangeDlgFrm", nullptr, nullptr, nullptr, "ReasonIndex=1", false, false},
    {"CM_Maintain", 2017001, "CustMng", nullptr, "故障维修", "故障维修换表", nullptr, true, ActionKind::Modal, "TCM_BatChangeDlgFrm", nullptr, nullptr, nullptr, "ReasonIndex=2", false, false},
    {"CH_WSPrice", 4018, "Charge", "费用管理", "环卫费标准", nullptr, nullptr, true, ActionKind::MdiChild, "TCH_WSFilesMngFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"TM_RegBillNo", 5003001, "TollMng", "营业厅收费", "登记票号", "登记票号", nullptr, true, ActionKind::Modal, "TTM_SetUpDlgFrm", nullptr, nullptr, nullptr, "RzPageControl1=2", true, false},
    {"TM_SceenSet", 5003002, "TollMng", "营业厅收费", "设置顾显屏", "设置顾显屏", nullptr, true, ActionKind::Modal, "TTM_SetUpDlgFrm", nullptr, nullptr, nullptr, "RzPageControl1=0", true, false},
    {"TM_CardSet", 5003003, "TollMng", "营业厅收费", "设置读卡器", "设置读卡器", nullptr, true, ActionKind::Modal, "TTM_SetUpDlgFrm", nullptr, nullptr, nullptr, "RzPageControl1=1", true, false},
    {"TM_BillFormat", 5004, "TollMng", "营业厅收费", "票据样式设计", "票据样式设计", nullptr, true, ActionKind::Modal, "TTM_PrintComDlgFrm", nullptr, nullptr, nullptr, "EditMode=Q;BillChargeID=TM_GetLastChargeID(_UserCode)", false, false},
    {"BK_PersonOutDisk", 0, "Banks", nullptr, "BK_PersonOutDisk", nullptr, nullptr, true, ActionKind::Modal, "TBK_OutDiskWizardFrm", nullptr, nullptr, nullptr, "RzRadioGroup1=2", false, false, 5210},
    {"AD_Detail", 5312, "Advance", "预收业务", "欠费清单", "欠费清单", nullptr, true, ActionKind::ShowDlg, "TAD_DetailDlgFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CM_RenWu", 2017006, "CustMng", nullptr, "换表任务", "换表派工单", nullptr, true, ActionKind::ShowDlg, "TCM_ChangeDetailDlgFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CM_PaiGongCh", 2015006, "CustMng", nullptr, "拆表派工单", "拆表派工单", nullptr, true, ActionKind::ShowDlg, "TCM_RemoveDetailDlgFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CM_PaiGongZh", 2016006, "CustMng", nullptr, "复装派工单", "复装派工单", nullptr, true, ActionKind::ShowDlg, "TCM_ReSetupDetailDlgFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CM_Write", 2019, "CustMng", nullptr, "回录底度", "回录底度", nullptr, true, ActionKind::ShowDlg, "TCM_WriteDetailDlgFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CM_Audit", 2020, "CustMng", nullptr, "审核归档", "审核归档", nullptr, true, ActionKind::ShowDlg, "TCM_AuditDetailDlgFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"RepChargeCount", 0, "Report", nullptr, "费用统计", nullptr, nullptr, false, ActionKind::NoHandler, nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
    {"RepTollCount", 0, "Report", nullptr, "RepTollCount", nullptr, nullptr, false, ActionKind::NoHandler, nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
    {"RepProjectCount", 0, "Report", nullptr, "报装统计", nullptr, nullptr, false, ActionKind::NoHandler, nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
    {"RE_LFCalc", 3024, "ReCored", nullptr, "滞纳金计算", "滞纳金计算", nullptr, true, ActionKind::ShowDlg, "TRE_CalcWRLFDlgFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"RE_PrintRecord", 3025, "ReCored", "供水管理", "抄表清单打印", "抄表清单打印", nullptr, true, ActionKind::ShowDlg, "TRE_PrintRecordDlgFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"PR_01", 6011, "projects", "报装业务", "报装申请", nullptr, nullptr, true, ActionKind::MdiChild, "TPR_01Frm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"PR_02", 6012, "projects", "报装业务", "报装审批", "报装审批", nullptr, true, ActionKind::MdiChild, "TPR_02Frm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"PR_03", 6013, "projects", "报装业务", "堪察设计", nullptr, nullptr, true, ActionKind::MdiChild, "TPR_03Frm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"PR_04", 6014, "projects", "报装业务", "工程预算", "工程预算", nullptr, true, ActionKind::MdiChild, "TPR_04Frm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"PR_05", 6015, "projects", "报装业务", "工程收费", "工程收费", nullptr, true, ActionKind::MdiChild, "TPR_05Frm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"PR_06", 6016, "projects", "报装业务", "工程派工", "工程派工", nullptr, true, ActionKind::MdiChild, "TPR_06Frm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"PR_07", 6017, "projects", "报装业务", "工程验收", "工程验收", nullptr, true, ActionKind::MdiChild, "TPR_07Frm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"PR_08", 6018, "projects", "报装业务", "工程结算", "工程结算", nullptr, true, ActionKind::MdiChild, "TPR_08Frm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"PR_09", 6019, "projects", nullptr, "结算收费", "结算收费", nullptr, false, ActionKind::Nothing, nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
    {"PR_Projects", 6002, "projects", "报装业务", "工程档案", "工程档案", nullptr, true, ActionKind::MdiChild, "TPR_ProjectsFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CH_WSTotail", 4019, "Charge", "费用管理", "环卫费管理", nullptr, nullptr, true, ActionKind::MdiChild, "TCH_WSTotailFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CH_WSNoTotail", 4020, "Charge", "费用管理", "环卫暂不收清单", nullptr, nullptr, true, ActionKind::ShowDlg, "TCH_WSNoTotailDlgFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CH_EditKinds", 2012, "Charge", nullptr, "用水性质变更", "用水性质变更", nullptr, true, ActionKind::MdiChild, "TCM_KindChangesFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CH_WSImport", 4018002, "Charge", "费用管理", "环卫费标准导入", "环卫费标准导入", nullptr, true, ActionKind::ShowDlg, "TCH_WSImportDlgFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CH_WSExport", 4018001, "Charge", "费用管理", "环卫费标准导出", "环卫费标准导出", nullptr, true, ActionKind::ShowDlg, "TCH_WSExportDlgFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CM_NotifyDetails", 2021, "CustMng", nullptr, "欠费催缴单", nullptr, nullptr, true, ActionKind::ShowDlg, "TCM_DealTotailDlgFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"BK_VATDetail", 5216, "Banks", "银行业务", "银行代扣增值税明细", "打印银行代扣增值税明细清单", nullptr, true, ActionKind::ShowDlg, "TBK_VATDetailDlgFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CM_History", 2010004, "CustMng", "用户管理", "历月用水清单", "历月用水清单查询", nullptr, true, ActionKind::Modal, "TCM_HistoryDlgFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"TM_VATBillNo", 5017, "TollMng", "营业厅收费", "补增值税票号", "补增值税票号", nullptr, true, ActionKind::Modal, "TTM_VATInvDetailDlgFrm", nullptr, nullptr, nullptr, "dxDateEdit1=LoginDate-1;dxDateEdit2=LoginDate;dxLookupEdit2=CurUserCode;actQueryExecute", false, false},
    {"PR_Type", 6001, "projects", nullptr, "申报类型", "申报类型", nullptr, false, ActionKind::NoHandler, nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
    {"SY_Client", 1014, "System", "系统管理", "客户端管理", nullptr, nullptr, true, ActionKind::MdiChild, "TSY_ClientFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"BK_SucceedDetails", 5217, "Banks", "银行业务", "银行代扣成功明细", "银行代扣成功明细", nullptr, true, ActionKind::ShowDlg, "TBK_SucceedDetailsDlgFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CH_WSDerate", 4021, "Charge", "费用管理", "环卫费减免", "环卫费减免", nullptr, true, ActionKind::MdiChild, "TCH_WSDeratesFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"TM_ReFound", 5018, "TollMng", "营业厅收费", "补蓝票、退款处理", "补蓝票、退款处理", nullptr, true, ActionKind::MdiChild, "TTM_ReFoundFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"PR_Material", 6003, "projects", "材料仓库管理", "材料管理", "材料管理", nullptr, true, ActionKind::MdiChild, "TRP_MaterialsFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"PR_AuditType", 6004, "projects", "报装业务", "审批类型", "审批类型", nullptr, true, ActionKind::MdiChild, "TPR_AuditTypeFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"PR_Flows", 6005, "projects", "报装业务", "流程定义", "流程定义", nullptr, true, ActionKind::MdiChild, "TPR_FlowsFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"PR_Works", 6006, "projects", "报装业务", "待办任务", "待办任务", nullptr, false, ActionKind::NoHandler, nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
    {"CK_Info", 8001, "CK", "材料仓库管理", "仓库资料", nullptr, nullptr, true, ActionKind::MdiChild, "TPR_CKInfoFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CK_Materials", 8002, "CK", nullptr, "材料管理", nullptr, nullptr, true, ActionKind::MdiChild, "TRP_MaterialsFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CK_Quantity", 8003, "CK", "材料仓库管理", "分仓库存查询", nullptr, nullptr, true, ActionKind::MdiChild, "TPR_CKQuantityFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CK_InCKBill", 8010, "CK", "材料仓库管理", "入库单", nullptr, nullptr, true, ActionKind::MdiChild, "TCK_InBillFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CK_OutCKBill", 8011, "CK", "材料仓库管理", "出库单", nullptr, nullptr, true, ActionKind::MdiChild, "TCK_OutBillFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CK_MoveCKBill", 8012, "CK", "材料仓库管理", "调拨单", nullptr, nullptr, true, ActionKind::MdiChild, "TCK_MoveBillFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"CK_AdvCKBill", 8013, "CK", "材料仓库管理", "盘点单", nullptr, nullptr, true, ActionKind::MdiChild, "TCK_AdvBillFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"TM_BillCancel", 5020, "TollMng", "营业厅收费", "票据作废管理", "票据作废管理", nullptr, true, ActionKind::MdiChild, "TTM_BillCancelFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"SY_AuditDetail", 1015, "System", "系统管理", "待办事宜", nullptr, nullptr, true, ActionKind::MdiChild, "TSY_AuditDetailFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"TM_BatPrint", 5021, "TollMng", "营业厅收费", "批量打印票据", "批量打印票据", nullptr, true, ActionKind::ShowDlg, "TTM_BatPrintDlgFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"PR_ChargeType", 6007, "projects", "报装业务", "费用类型", nullptr, nullptr, true, ActionKind::MdiChild, "TPR_ChargeTypeFrm", nullptr, nullptr, nullptr, nullptr, false, false},
    {"SY_MonthCheck", 1016, "System", "系统管理", "月结管理", nullptr, nullptr, true, ActionKind::MdiChild, "TSY_MonthCheckFrm", nullptr, nullptr, nullptr, nullptr, false, false},
};

// Turns a braced list of C strings into a QStringList, so that the menus and the banner can be
// written as plain names. Order and repeats are kept, and an empty list gives an empty result.
// Names are not compared with kActions here: a misspelt one passes unnoticed and shows up only
// later, when byName returns nullptr for it. The "-" entries pass through as ordinary text too.
QStringList items(std::initializer_list<const char*> names)
{
    QStringList out;
    // fromUtf8 copies the characters into a QString of its own, so the result does not depend on
    // the initializer list, whose array lives only for the call. A null pointer among the names
    // would become an empty string, for which byName finds no action.
    for (const char* n : names)
        out << QString::fromUtf8(n);
    return out;
}

// An action listed here repeats the menu's caption as the fourth field of its row in kActions, and
// a nullptr there means that it is in no menu. CM_Kind, for example, carries 费用管理 and is listed
// there despite its prefix, while CH_EditKinds, with the same code 2012, carries nullptr and is
// not listed. To move an action, change both places. A "-" names no action and has to be handled
// before a lookup. The last entry has the number 0, so sorting by number would bring 窗口 to the
// front.
const QList<MenuDef> kMenus = {
    {10, "系统管理", items({"SY_Companys", "SY_DataDicts", "SY_Power", "SY_Params", "SY_Log", "SY_Client",
                            "SY_AuditDetail", "SY_MonthCheck", "SY_IniData", "SY_UpdateSet", "SY_EditPass",
                            "SY_ReLogin", "-",
                            "SY_Exit"})},
    {20, "用户管理", items({"CM_Area", "CM_Book", "CM_Caliber", "CM_Suppliers", "CM_SubArea", "CM_Files",
                            "CM_Query", "CM_History", "-", "CM_Edit", "CM_Cancel", "CM_Change", "CM_ReMove",
                            "CM_ReSetup", "CM_Transfer"})},
    {30, "供水管理", items({"RE_States", "RE_Range", "RE_Order", "RE_Cycle", "RE_Master", "RE_Source", "-",
                            "RE_IniDatas", "RE_DataDown", "RE_DataUp", "RE_Record", "RE_Loss", "RE_DataCheck",
                            "RE_DataNovel", "RE_DataAudit", "RE_Notify", "RE_DataMng", "RE_PrintRecord",
                            "RE_Transfers", "RE_Analyse", "RE_Monitor", "RE_MonitorData"})},
    {40, "费用管理", items({"CH_WRkinds", "CH_PRkinds", "CH_LateFee", "CH_WRLevels", "-", "CM_Kind", "CH_LF",
                            "CH_Forfeit", "CH_BadMng", "CH_WSPrice", "CH_WSExport", "CH_WSImport", "CH_WSTotail",
                            "CH_WSNoTotail", "CH_WSDerate"})},
    {50, "营业厅收费", items({"TM_RegBillNo", "TM_CardSet", "TM_SceenSet", "TM_BillFormat", "TM_Windows",
                              "TM_History", "-", "TM_Errata", "TM_RedBill", "TM_BillMng", "TM_BillCancel",
                              "TM_Balances", "TM_OtherToll", "TM_VATBillNo", "TM_ReFound", "BK_ConsignIn",
                              "TM_BatPrint"})},
    {52, "银行业务", items({"BK_Banks", "BK_Requisition", "BK_Cancel", "BK_OutFormat", "BK_InFormat",
                            "BK_backCode", "BK_EditAccout", "-", "BK_OutDisk", "BK_PrintCheck", "BK_InDisk",
                            "BK_PrintBill", "BK_Histroy", "BK_ConsignOut", "BK_VATDetail", "BK_SucceedDetails"})},
    {53, "预收业务", items({"AD_Requisition", "AD_Cancel", "AD_Toll", "AD_Transact", "-", "AD_History",
                            "AD_Accout", "AD_Detail"})},
    {60, "报装业务", items({"PR_AuditType", "PR_Flows", "PR_ChargeType", "PR_Works", "PR_Projects", "-", "PR_01",
                            "PR_02", "PR_03", "PR_04", "PR_05", "PR_06", "PR_07", "PR_08"})},
    {80, "材料仓库管理", items({"CK_Info", "PR_Material", "CK_Quantity", "-", "CK_InCKBill", "CK_OutCKBill",
                                "CK_MoveCKBill", "CK_AdvCKBill"})},
    {99, "查询与统计", items({"RepParameters", "RepCenter", "-", "CM_Count", "RepWaterCount"})},
    {0, "窗口", items({"myCascade", "myTileHorizontal", "myTileVertical", "myMinimizeAll", "myClose"})},
};

} // namespace

// Gives the whole action list by const reference, in table order and without copying it. The list
// is not filtered: it includes actions that are in no menu and those of kind Nothing or NoHandler.
// RepWaterDay, for example, comes with code 0, no menu and kind NoHandler. A caller that wants
// only part of the list has to test the fields itself, and must not take a code as a unique key,
// since several rows can share one.
const QList<ActionDef>& ActionTable::actions()
{
    // byName and firstByTag return addresses inside this same list, so their pointers can be
    // compared with the address of a row reached through this reference. An ActionDef copied out
    // of the list has another address, and such a comparison would fail.
    return kActions;
}

// Gives the menus with their entries still as names. To reach the actions, pass over "-" and hand
// each other entry to byName: under 系统管理, SY_Params leads to the ShowEditDlg action with code
// 1005, whereas "-" would give nullptr. Being listed says nothing about the kind of an action,
// which has to be tested separately: PR_Works is listed under 报装业务 with kind NoHandler.
const QList<MenuDef>& ActionTable::menus()
{
    // Both tables are built during static initialisation, so code that runs from main onwards
    // finds them complete. A static initialiser in another source file may run before them,
    // because C++ does not fix the order between source files, and so should not use these
    // functions.
    return kMenus;
}

// Returns the names chosen for the banner, in a fixed order. Unlike the menus, the list holds no
// "-", so every entry can go straight to byName. The list is built anew on each call: a caller may
// change its copy without affecting the next one, and a caller that needs it repeatedly does
// better to keep the result than to call this in a loop.
QStringList ActionTable::bannerActions()
{
    // These names must follow any renaming in kActions, just as the menus must, because nothing
    // ties them together until a lookup is made. ActNavigate shows why names are used here and not
    // codes: its code is 0, which many actions share, so firstByTag(0) would return HelpAbout
    // instead. It is in no menu either, which makes its name the only key that finds it.
    return items({"SY_EditPass", "SY_ReLogin", "CM_Files", "RE_DataMng", "TM_Windows", "BK_OutDisk", "RepCenter",
                  "SY_AuditDetail", "ActNavigate"});
}

// Gives the readable name of an action: a replacement text if its code name is in the small hash,
// otherwise its caption. SY_Users, for example, gives 新增操作员. The hash is keyed by code name
// because codes would not tell the entries apart: BK_PersonOutDisk and RepTollCount both have code
// 0. The rows in kActions are left as they are, so code that reads the caption directly still sees
// SY_Users. The hash is built on the first call and then reused.
QString ActionTable::functionName(const ActionDef& action)
{
    // Three actions appear in no menu and carry their code name as caption.
    static const QHash<QString, QString> names = {
        {QStringLiteral("SY_Users"), QStringLiteral("新增操作员")},
        {QStringLiteral("BK_PersonOutDisk"), QStringLiteral("个人代扣作帐")},
        {QStringLiteral("RepTollCount"), QStringLiteral("收费统计")},
    };
    // value() returns its second argument when the key is missing, so one call covers both cases:
    // CM_Area is not in the hash and gets its captionText(). That argument is worked out before
    // the lookup, even when a replacement is found. A new action whose caption is only its code
    // name needs an entry in the hash, or the bare code name is what comes out here.
    return names.value(action.nameText(), action.captionText());
}

// Finds an action by its code name. The match is exact and minds case: BK_backCode is found,
// BK_BackCode is not. An unknown name, an empty one or the "-" of a menu gives nullptr, so callers
// must test the result before using it. The pointer leads into kActions, which keeps ownership; it
// must not be deleted. The name is the key that tells all actions apart, which the code does not
// do: CM_Calibrate, CM_Growfs and CM_Maintain all have 2017001.
const ActionDef* ActionTable::byName(const QString& name)
{
    // The lambda runs once, on the first call, and C++ makes other threads that arrive meanwhile
    // wait until it is done. The index is never refreshed, which works only because kActions is
    // complete by then and constant afterwards. If the action list were ever made changeable, this
    // index would have to be rebuilt with each change, or names would lead to wrong rows.
    static const QHash<QString, int> index = [] {
        // Maps a name to the position of its row and not to a copy of the action, so that the
        // function can return the address of the row itself. Returning the address of a copy would
        // break comparisons with rows reached through actions().
        QHash<QString, int> h;
        // Positions follow the table from 0: TM_BillMng gets 0, TM_Toll 1, TM_Windows 2. insert()
        // replaces the value of a key that is already there, so if two rows ever had the same
        // name, the later one would win and the earlier could no longer be found by name. That is
        // the reverse of firstByTag, where the earlier row wins, so names must be kept unique when
        // rows are added.
        for (int i = 0; i < kActions.size(); ++i)
            h.insert(kActions[i].nameText(), i);
        return h;
    }();
    // The lookup uses an iterator because a plain value() could not report a missing name: it
    // would return 0 for it, which is also the valid position of TM_BillMng, and every unknown
    // name would then lead to that action. constFind also adds nothing to the hash, whereas
    // operator[] on a hash that is not const inserts missing keys.
    auto it = index.constFind(name);
    // The iterator yields the stored position: "TM_Windows" gives 2, so the result is the address
    // of the third row. The position needs no range check, since the index holds only values that
    // the loop took from below kActions.size(). The end iterator must be ruled out first, because
    // reading through it is undefined.
    return it == index.cend() ? nullptr : &kActions[*it];
}

// Finds the first action in table order with exactly this code. For 2017001 that is CM_Calibrate,
// whose row sets ReasonIndex=0; CM_Growfs and CM_Maintain, with 1 and 2, can be told apart only
// through byName. Likewise 3015 gives RE_Loss and not RE_DataMaster. Moving rows that share a code
// therefore changes what this returns. Code 0 is shared by many rows and gives HelpAbout, so it
// can't be used to identify an action.
const ActionDef* ActionTable::firstByTag(int code)
{
    // The loop variable has to be a reference: with a copy, &a would be the address of a local
    // that is gone after the return. Only the second field of a row is compared. BK_PersonOutDisk
    // has 0 there and 5210 in its last field, so a search for 5210 finds BK_OutDisk and never that
    // row.
    for (const auto& a : kActions)
        if (a.tag == code)
            return &a;
    // Reached when no row has the code, so callers must test for nullptr. Codes are compared whole
    // and a shorter one does not stand for those that begin with it: 5003001 gives TM_RegBillNo,
    // but 5003 has no row of its own and ends here. Where both exist they are separate actions, as
    // with 2017 for CM_Change and 2017001 for CM_Calibrate.
    return nullptr;
}

} // namespace aq
