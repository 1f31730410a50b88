#pragma once
// TRP_CustReportsFrm ("自定义报表"): the runner of one custom report, a child
// window of the main window opened from the report menus. It draws one input
// per parameter of the report, runs the report on the server with the typed
// values ("查询") and shows the result in a grid with footer totals, which it
// prints through the print templates of the report (form name
// "RP_CustReportsFrm" + the report's RecNo) and exports. A report without
// parameters runs when the window opens. The rules are CustReportLogic's.

#include "MainFrm/Common/CustReportLogic.h"

#include <QHash>
#include <QWidget>

class QAction;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolBar;

namespace aq {

class TPrintDlgFrm;

class ClientDataSet;
class DBGrid;
class MessageSeam;
class TMainDM;

class TRP_CustReportsFrm : public QWidget {
    Q_OBJECT
public:
    /// Reads the report named by the session value CurReportName.
    TRP_CustReportsFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    ~TRP_CustReportsFrm() override;

    /// False when the report did not exist ("该报表不存在！" was shown); the
    /// window then closes.
    bool reportFound() const { return m_found; }
    CustReportLogic& logic() { return m_logic; }

    QString CurRptName;
    ClientDataSet* cdsDetail = nullptr;
    DBGrid* dxDBGrid1 = nullptr;
    QMenu* pmPrint = nullptr;
    QFrame* Panel2 = nullptr;     ///< the side panel
    QGroupBox* RzGroup1 = nullptr; ///< the parameters
    QGroupBox* grpProperties = nullptr; ///< "报表属性"
    QLabel* lblTitle = nullptr;
    QLabel* lblType = nullptr;
    QLabel* lblDesc = nullptr;
    QPushButton* btnExec = nullptr; ///< "查询"
    QToolBar* toolBar = nullptr;

    QAction* actPrint = nullptr;
    QAction* actExport = nullptr;
    QAction* actGridSet = nullptr;
    QAction* actPrintManage = nullptr;
    QAction* actNavigate = nullptr;
    QAction* actClose = nullptr;
    QAction* actFirst = nullptr;
    QAction* actPrior = nullptr;
    QAction* actNext = nullptr;
    QAction* actLast = nullptr;

    /// The input of a parameter (by its name), null when there is none.
    QWidget* input(const QString& paramName) const { return m_inputs.value(paramName.toLower()); }
    /// The entries shown in a list parameter's input.
    QList<ReportListEntry> entries(const QString& paramName) const { return m_entries.value(paramName.toLower()); }

    /// Draws the parameter panel (once, at the first showing).
    void DrawParm();
    /// "查询": reads the inputs, runs the report, shows the result.
    void btnExecClick();
    /// Rebuilds the print drop-down from the report's templates.
    void CreateReportMenu();
    /// A print drop-down item: "打印设置" or a template's title.
    void pmPrintItemClick(QAction* item);
    void actPrintExecute();
    void actPrintManageExecute();
    void actExportExecute();
    void actGridSetExecute();
    QString gridFile() const { return m_gridFile; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormShow();
    /// Runs with the values and shows the result; the failure text when it fails.
    bool runWith(const QVariantList& values, const QString& failureText);
    void BuildResultGrid();
    /** Binds the result to the print host with the report's template: the
     *  default one (or the one of the title); a report nobody has made a
     *  template for prints its result with the shipped list print of the
     *  grid's columns. False when no such template row can be used. */
    bool loadTemplate(TPrintDlgFrm& host, bool defaultOnly, const QString& title);
    bool printWith(bool defaultOnly, const QString& title);
    QList<ReportInputValue> readInputs() const;

    TMainDM& m_dm;
    MessageSeam& m_msg;
    CustReportLogic m_logic;
    QHash<QString, QWidget*> m_inputs;                  ///< lower-cased name -> input
    QHash<QString, QList<ReportListEntry>> m_entries;   ///< lower-cased name -> list entries
    QString m_gridFile;
    bool m_found = false;
    bool m_shown = false;
};

} // namespace aq
