#pragma once
// The flow reading lists beside the session company's monitored meters
// ("流量计"): TRE_Monitor_DATAFrm ("日流量汇总分析", 3020), the daily readings
// ("00:00") of one meter in one month, and TRE_Monitor_DATA2Frm ("实时流量分析",
// 3021), the other readings of one meter on one day, where a reading is
// corrected or deleted: audited, then booked, then not the meter's last are
// refused (the server refuses them again). Each draws three paged charts of
// the list; a double click shows the reading read only.

#include "MainFrm/Common/TreeQueryFrm.h"
#include "platform/common/Condition.h"

#include <array>

class QChartView;
class QDateEdit;
class QSpinBox;
class QTabWidget;

namespace aq {

class TRE_Monitor_DATADlgFrm;

/// A chart of (label, value) points shown a page at a time, pages from 1.
class PagedChart {
public:
    PagedChart(QChartView* view, QString title, int perPage, bool bars);
    void setPoints(QList<std::pair<QString, double>> points);
    int pageCount() const;
    int page() const { return m_page; }
    void showPage(int page);
    QChartView* view() const { return m_view; }
    const QList<std::pair<QString, double>>& shown() const { return m_shown; }

private:
    QChartView* m_view;
    QString m_title;
    int m_perPage;
    bool m_bars;
    int m_page = 1;
    QList<std::pair<QString, double>> m_points, m_shown;
};

class TRE_FlowListFrm : public TTreeQueryFrm {
    Q_OBJECT
public:
    TRE_FlowListFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent);
    ~TRE_FlowListFrm() override;
    void FormShow() override;
    void dxDBGrid1DblClick() override;
    /// A click on a meter of the tree.
    void meterClick();
    /// Chart commands on the active page.
    void firstPage();
    void priorPage();
    void nextPage();
    void lastPage();

    QTabWidget* PageControl1 = nullptr;
    std::array<PagedChart*, 3> charts{};
    QAction* actFirstPage = nullptr;
    QAction* actPriorPage = nullptr;
    QAction* actNextPage = nullptr;
    QAction* actLastPage = nullptr;
    /// Runs the reading dialog (tests answer it); default: shown modally.
    std::function<int(TRE_Monitor_DATADlgFrm&)> runDialog;

protected:
    /// The rows of `meter` this window lists.
    virtual Condition condition(const QString& meter) const = 0;
    /// The label of a row's point.
    virtual QString label() const = 0;
    int showDialog(const QString& mode);
    PagedChart* active() const;
    void redraw();
};

class TRE_Monitor_DATAFrm : public TRE_FlowListFrm {
    Q_OBJECT
public:
    TRE_Monitor_DATAFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void actEditExecute() override {}
    void actDelExecute() override {}
    QSpinBox* edYear = nullptr;
    QSpinBox* edMonth = nullptr;

protected:
    Condition condition(const QString& meter) const override;
    QString label() const override;
};

class TRE_Monitor_DATA2Frm : public TRE_FlowListFrm {
    Q_OBJECT
public:
    TRE_Monitor_DATA2Frm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void actEditExecute() override;
    void actDelExecute() override;
    QDateEdit* deDate = nullptr;

protected:
    Condition condition(const QString& meter) const override;
    QString label() const override;

private:
    /// The refusals of a correction (`deleting` false) or deletion, in order; true when none applies.
    bool changeable(bool deleting);
};

} // namespace aq
