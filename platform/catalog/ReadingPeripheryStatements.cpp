// Statements of the meter reading periphery: monitored (flow) meters and
// their readings, the yearly statistic items. Monitored meters are added and
// removed, flow readings stored and deleted, and the progress, statistics and
// notices read, through the procedures of
// platform/appserver/procedures/ReadingPeriphery.cpp.

#include "platform/catalog/StatementCatalog.h"

namespace aq::statements {

namespace {

constexpr int kMonitor = 3019;  // 监控水表管理
constexpr int kDaily = 3020;    // 日流量汇总分析
constexpr int kRealTime = 3021; // 实时流量分析

} // namespace

void defineReadingPeriphery(Catalogue& c) {
    // The monitored-meter list; the windows add their node's or search's conditions.
    select(c, "V_Monitor", "SELECT * FROM V_Monitor").right(kMonitor).order("MeterNo").companyScope("CompanyCode");
    // The reading dialog's meter lookup.
    select(c, "V_Monitor.entry", "SELECT * FROM V_Monitor").right(kRealTime).companyScope("CompanyCode");
    // A monitored meter's current totals, corrected by hand.
    select(c, "RE_Monitor",
           "SELECT R.MeterNo, R.CurrState, R.ReadDate, R.ReadQty, R.MinusQty, F.CompCode "
           "FROM RE_Monitor R JOIN CM_Meters M ON M.MeterNo = R.MeterNo JOIN CM_Files F ON F.CustID = M.CustID")
        .right(kMonitor)
        .companyScope("CompCode")
        .writes("RE_Monitor", "MeterNo", "ReadDate;ReadQty;MinusQty", kNobody, kMonitor, kNobody)
        .ownedThrough("MeterNo", "V_MeterFiles", "MeterNo", "CompanyCode");
    // The meter trees of the flow windows: always the session's company.
    select(c, "V_Mon", "SELECT MeterNo, FixAddr, CustID, CompanyCode FROM V_Mon WHERE CompanyCode = :company")
        .params("company:company")
        .rights({3019, 3020, 3021})
        .order("MeterNo");
    // Flow readings: the daily summary and the real-time analysis add their
    // meter, period or day; stored and deleted only through the procedures.
    select(c, "RE_Monitor_DATA", "SELECT * FROM RE_Monitor_DATA").right(kDaily).order("ThisDate;ThisTime").companyScope("CompCode");
    select(c, "RE_Monitor_DATA.day", "SELECT * FROM RE_Monitor_DATA")
        .right(kRealTime)
        .order("ThisDate;ThisTime")
        .companyScope("CompCode");
    // The yearly statistic items of the session's company.
    select(c, "RPT_WaterItem", "SELECT * FROM RPT_WaterItem WHERE IsYear = 1 AND CompCode = :company")
        .params("company:company")
        .rights({99})
        .order("GroupID;ItemID");
}

} // namespace aq::statements
