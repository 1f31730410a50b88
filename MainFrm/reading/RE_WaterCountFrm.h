#pragma once
// The supply statistics windows, plain child windows of the main window:
// TRE_WaterCountFrm ("供水统计分析", the period's supply quantity grouped by
// one of ten keys, RE_WaterCount) and TRE_WaterYearCountFrm ("供水年度统计分析",
// one yearly item's monthly values, RE_WaterYearCount). Both show the rows
// (sItem, iCount) as a table, a pie chart and a bar chart, print the chart on
// the active page and save it as a picture (PNG or BMP). The grouping by
// company is offered to the head company only; a branch always counts its
// own company. Both stay open to every operator (their actions carry no
// function code); the server keeps each operator to its companies.

#include "platform/common/DataPacket.h"

#include <QWidget>
#include <functional>

class QAction;
class QChartView;
class QListWidget;
class QSpinBox;
class QTabWidget;

namespace aq {

class ClientDataSet;
class DBGrid;
class MessageSeam;
class TMainDM;

/// What both statistics windows share: table, charts, print, picture, back.
class TRE_WaterChartFrm : public QWidget {
    Q_OBJECT
public:
    TRE_WaterChartFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent);

    QListWidget* Groupings = nullptr; ///< "统计类型"
    DBGrid* dxDBGrid1 = nullptr;      ///< "统计数据"
    ClientDataSet* cdsDetail = nullptr;
    QTabWidget* PageControl1 = nullptr; ///< "饼状图", "柱状图"
    QChartView* pieView = nullptr;
    QChartView* barView = nullptr;
    QAction* ActSave = nullptr;  ///< "图片"
    QAction* ActPrint = nullptr; ///< "打印"
    QAction* actQuit = nullptr;  ///< "返回"

    /// Saves the active page's chart to `fileName`; the filter chosen decides
    /// the format (BMP for "*.bmp", else PNG). False when it could not be written.
    bool saveChart(const QString& fileName, const QString& filter);
    void ActSaveExecute();
    void ActPrintExecute();

protected:
    /// Runs `call` behind the please-wait panel and shows its rows under `title`.
    void runCount(const QString& title, const std::function<DataPacket()>& call);
    QWidget* sideTop = nullptr; ///< the period or year boxes go here
    TMainDM& m_dm;
    MessageSeam& m_msg;

private:
    void showCharts(const QString& title);
    bool m_busy = false;
};

class TRE_WaterCountFrm : public TRE_WaterChartFrm {
    Q_OBJECT
public:
    TRE_WaterCountFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    QSpinBox* edYear = nullptr;  ///< "年"
    QSpinBox* edMonth = nullptr; ///< "月"
    /// Counts by the key at that index (0..9).
    void Count(int key);
};

class TRE_WaterYearCountFrm : public TRE_WaterChartFrm {
    Q_OBJECT
public:
    TRE_WaterYearCountFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    QSpinBox* edYear = nullptr; ///< "供水年份"
    /// The monthly values of the item `itemID` (its name `itemName`) over the year.
    void Count(const QString& itemID, const QString& itemName);
};

} // namespace aq
