#pragma once
// TCountChartFrm: what the count windows share, the customer counts
// (TCM_CountFrm) and the supply statistics (TRE_WaterCountFrm,
// TRE_WaterYearCountFrm). A side panel lists what may be counted
// ("统计类型") and the rows of the last count (sItem, iCount) in the grid
// "统计数据"; the pages "饼状图" and "柱状图" chart the same rows. The
// commands print the chart on the active page (打印), save it as a picture
// (图片, BMP or PNG as the filter chosen says) and close the window (返回).
// A count runs behind the please-wait panel; a click while one still runs
// only changes the charts' titles. The heir fills the list and runs its
// count through runCount.

#include "platform/common/DataPacket.h"

#include <QWidget>
#include <functional>

class QAction;
class QChartView;
class QFormLayout;
class QListWidget;
class QTabWidget;

namespace aq {

class ClientDataSet;
class DBGrid;
class MessageSeam;
class TMainDM;

class TCountChartFrm : public QWidget {
    Q_OBJECT
public:
    /// What differs between the windows of the family.
    struct Kind {
        bool pictureFirst;        ///< the tool bar reads 图片, 打印 (else 打印, 图片)
        const char* countCaption; ///< the grid's value column
        int countWidth;
    };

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
    TCountChartFrm(TMainDM& dm, MessageSeam& messages, const Kind& kind, QWidget* parent);

    /// The form above the list, for the heir's period or year boxes (shown
    /// once asked for).
    QFormLayout* sideForm();
    /// Lists the ten keys by position (the item's data); the first, the
    /// grouping by company, only for the head company.
    void addKeys(const char* const (&keys)[10]);
    /// The company a count is for: empty for the head company (all of them),
    /// else the session's.
    QString countCompany() const;
    /// Runs `call` behind the please-wait panel and shows its rows under `title`.
    void runCount(const QString& title, const std::function<DataPacket()>& call);

    TMainDM& m_dm;
    MessageSeam& m_msg;

private:
    void showCharts(const QString& title);
    QWidget* m_sideTop = nullptr;
    bool m_busy = false;
};

} // namespace aq
