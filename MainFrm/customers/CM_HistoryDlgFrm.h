#pragma once
// TCM_HistoryDlgFrm ("历史清单"): the month-by-month readings, quantities and
// charges of one meter over a range of years, as a banded grid or as a line
// and a bar chart of the charged quantity. The list is filled by one
// RE_DatasHistory call per year, appended. Opened modally by the main
// window's 历月用水清单, the meter files manager, and the reading windows
// (showMeterHistory); none reads anything back.

#include "MainFrm/Common/DlgQueryFrm.h"

#include <QDate>
#include <QList>
#include <QPointF>

class QAction;
class QChart;
class QChartView;
class QScrollBar;
class QLineEdit;
class QLineSeries;
class QSpinBox;
class QStackedWidget;
class QTabWidget;

namespace aq {

class TCM_HistoryDlgFrm : public TDlgQueryFrm {
    Q_OBJECT
public:
    TCM_HistoryDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    /// The meter shown at once; empty: the list stays empty until a query.
    QString HistMeterNo;
    /// Years shown at once (0: the year of the login date).
    int FirstYear = 0;
    int LastYear = 0;

    QLineEdit* edtMeterNo = nullptr;  ///< "水表编号" (double-click: the meter picker)
    QSpinBox* SpinEdit1 = nullptr;     ///< "所属年份" from
    QSpinBox* SpinEdit2 = nullptr;     ///< to
    QAction* ActQuery = nullptr;       ///< "查询"
    QAction* ActView = nullptr;        ///< "图表": grid or charts in front
    QAction* ActSave = nullptr;        ///< "图片": the chart of the active tab as a picture
    QStackedWidget* pages = nullptr;   ///< 0 the grid, 1 the charts
    QTabWidget* PageControl1 = nullptr; ///< "曲线图", "柱状图"
    QChartView* lineView = nullptr;
    QChartView* barView = nullptr;
    bool ViewFlag = false;

    /// Runs the query for the meter box and the years.
    void Query();
    void ActViewExecute();
    /// The charged quantity by reading date, as the charts show it (x: ms since the epoch).
    QList<QPointF> chartPoints() const;
    /// The page of twelve readings the charts show (0 the first).
    int chartPage() const;
    void setChartPage(int page);
    QScrollBar* sbChartPage = nullptr;
    /// The number of RE_DatasHistory calls the last query made.
    int calls() const { return m_calls; }
    /// Saves the chart of the active tab under a name the operator picks.
    void ActSaveExecute();

    void FormShow() override;

protected:
    void actPrintExecute() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshCharts();
    void applyParams();
    void pickMeter();
    QChart* activeChart() const;
    int m_calls = 0;
    QList<QPointF> m_points;
    QStringList m_dates;
    int m_chartPage = 0;
};

/// Shows the reading history of a meter modally (the readers' openers):
/// the years default to the login date's year.
void showMeterHistory(TMainDM& dm, MessageSeam& messages, QWidget* parent, const QString& meter, int firstYear = 0,
                      int lastYear = 0);

} // namespace aq
