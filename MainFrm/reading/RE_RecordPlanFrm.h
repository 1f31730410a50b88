#pragma once
// TRE_RecordPlanFrm ("抄表进度", 3011): how far the reading of one period has
// come for an area, a book or a company (the area/book tree), or for a
// reader (the readers' tree), over the five steps initialisation, reading,
// approval, issue and billing (RE_RecordPlan). Each step shows done against
// due as a percentage with a bar, and 查看 opens what is still undone
// (TRE_NotCompletesDlgFrm, RE_NotCompletes). Each step's page charts its
// counts as bars and a pie; a query without a row keeps the charts. The tool
// bar starts the handheld download (full mode) and upload wizards through
// the main window's actions RE_DataDown and RE_DataUp, so their rights
// (3011001, 3011002) and their own windows stay the main window's.

#include "MainFrm/Common/DlgQueryFrm.h"
#include "MainFrm/Common/TreeQueryFrm.h"

#include <array>

class QChartView;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace aq {

/// The five percentages: RoundPlus(done / base x 100, 2), 0 when the base is below 1.
double progressRatio(int done, int base);

class TRE_RecordPlanFrm : public TTreeQueryFrm {
    Q_OBJECT
public:
    TRE_RecordPlanFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void FormShow() override;
    void dxDBGrid1DblClick() override {}

    /// A click on the area/book tree (QueryKind 0) or the readers' tree (1).
    void dxDBTreeMasterClick();
    void dxDBTreeList1Click();
    /// 查看 of step `step` (0..4): the undone list, modal.
    void ShowNotCompletes(int step);
    void actDownExecute();
    void actUpExecute();

    QSpinBox* edYear = nullptr;
    QSpinBox* edMonth = nullptr;
    int QueryKind = 0;
    QTabWidget* PageControl1 = nullptr; ///< 总体进度, 初始化, 抄表, 审核, 签发, 开票
    std::array<QProgressBar*, 5> bars{};
    std::array<QLabel*, 5> counts{};  ///< "done / base"
    std::array<QPushButton*, 5> views{}; ///< "查看", Tag 0..4
    std::array<double, 5> ratios{};   ///< iniRatio, RecordRatio, NovelRatio, AuditRatio, TollRatio
    QChartView* overallChart = nullptr;
    std::array<QChartView*, 5> barCharts{};
    std::array<QChartView*, 5> pieCharts{};
    /// The chart tables: per table its (item, count) rows.
    std::array<QList<std::pair<QString, int>>, 6> chartRows;
    QAction* actDown = nullptr; ///< "下载数据"
    QAction* actUp = nullptr;   ///< "上传数据"
    /// Runs the list dialog (tests answer it); default: shown modally.
    std::function<void(class TRE_NotCompletesDlgFrm&)> runList;

    /// Shows the counts of cdsDetail's row; without a row the charts keep their values.
    void showCounts();

private:
    void query(const QString& areaBook, int level, const QString& reader);
    void redrawCharts();
    bool triggerMainAction(const char* name);
};

/// The undone list of one step ("未初始化清单" .. "未开票清单").
class TRE_NotCompletesDlgFrm : public TDlgQueryFrm {
    Q_OBJECT
public:
    TRE_NotCompletesDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void FormShow() override;

    int ListYearMonth = 0;
    QString ListUserCode;
    QString ListAreaBook;
    int ListAreaLevel = 2; ///< the tree level of ListAreaBook (0 company, 1 area, 2 book)
    int ListKind = 0;
    int ListBy = 0;
};

} // namespace aq
