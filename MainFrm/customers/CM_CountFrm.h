#pragma once
// TCM_CountFrm ("用户统计"): the number of customers grouped by one of ten
// criteria (CM_CustCount), as a grid, a pie chart and a bar chart. A plain
// child window of the main window. The grouping by company is offered to
// the head company only; a branch counts its own company.

#include <QWidget>

class QAction;
class QChart;
class QChartView;
class QListWidget;
class QTabWidget;

namespace aq {

class ClientDataSet;
class DBGrid;
class MessageSeam;
class TMainDM;

class TCM_CountFrm : public QWidget {
    Q_OBJECT
public:
    TCM_CountFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QListWidget* Groupings = nullptr; ///< "统计类型": each item's data is its position 0..9
    DBGrid* dxDBGrid1 = nullptr;      ///< "统计数据"
    ClientDataSet* cdsDetail = nullptr;
    QTabWidget* PageControl1 = nullptr; ///< "饼状图", "柱状图"
    QChartView* pieView = nullptr;
    QChartView* barView = nullptr;
    QAction* ActSave = nullptr;  ///< "图片"
    QAction* ActPrint = nullptr; ///< "打印"
    QAction* actQuit = nullptr;  ///< "返回"

    /// Counts by the grouping at that position (0..9).
    void Count(int grouping);
    void ActSaveExecute();
    void ActPrintExecute();

private:
    void showCharts(const QString& title);
    TMainDM& m_dm;
    MessageSeam& m_msg;
    bool m_busy = false;
};

/// Fills a pie chart and a bar chart (titled) from a list's rows of counts
/// (sItem, iCount): slices labelled with name and percentage.
void showCountCharts(ClientDataSet& rows, QChart* pie, QChart* bars, const QString& title);

} // namespace aq
