#pragma once
// TPrintDlgFrm ("打印设置"): the print template manager of one window, and
// the print host of every window that prints.
//
// As the manager (shown modally by the print-management actions, function
// code 1008 checked by the caller): the window's templates per company tab
// ("共用" and the operator's companies), with new, copy, edit, delete,
// design, preview and print. As the print host (never shown): the caller
// binds its datasets as RMDBDataSet1 and RMDBDataSet2, finds a template row
// (FindReports/FindReport), and calls LoadReport and then ShowReport or
// PrintReport (or PrintOrPreview, by the row's Preview flag). Both answer
// the report variables (RMReportGetValue).

#include "MainFrm/Common/DlgComFrm.h"
#include "MainFrm/Common/PrintTemplateLogic.h"
#include "MainFrm/Common/SeamReportUi.h"
#include "platform/report/Report.h"

#include <QPointer>
#include <QStringList>

class QAction;
class QMenu;
class QPushButton;
class QTabBar;
class QTableView;

namespace aq {

class ClientDataSet;
class DataSetModel;
class MessageSeam;
class TMainDM;
class TNewRepDlgfrm;

class TPrintDlgFrm : public TDlgComFrm {
    Q_OBJECT
public:
    /** @param[in] callerForm the window whose templates are managed; null:
     *             the active window */
    TPrintDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* callerForm = nullptr, QWidget* parent = nullptr);
    ~TPrintDlgFrm() override;

    QPointer<QWidget> CallerForm;
    QString CallerCaption; ///< taken at creation; callers may give their plain caption
    QString CallerName;    ///< the component name: the templates' FrmName
    /// The shipped template a row that was never designed prints with.
    TemplateKind DefaultKind = TemplateKind::List;
    /// The caller's grid columns a never-designed list template prints (empty: the visible fields).
    QList<TemplateColumn> DefaultColumns;

    QTabBar* RzTabControl1 = nullptr;   ///< company tabs; tab data = the company value ("null": shared)
    QTableView* dxDBTreeList1 = nullptr; ///< the templates (cdsPrintCom)
    report::Report RMReport;

    /// Binds RMDBDataSet1 (the caller's main dataset), optionally limited to its current record.
    void setDataSet1(ClientDataSet* dataSet, bool currentRecordOnly = false);
    /// Binds RMDBDataSet2 (a second dataset).
    void setDataSet2(ClientDataSet* dataSet, bool currentRecordOnly = false);
    /// Binds RMDBDataSet3 (the second detail of a two-tab document).
    void setDataSet3(ClientDataSet* dataSet);

    QAction* actNewReports = nullptr;
    QAction* actCopyReports = nullptr;
    QAction* actEditReport = nullptr;
    QAction* actDelReports = nullptr;
    QAction* actDesignReports = nullptr;
    QAction* actPreview = nullptr;
    QAction* actPrintReport = nullptr;
    QPushButton* btnClose = nullptr;
    QMenu* PopupMenu1 = nullptr;

    void FormShow();
    void RzTabControl1Change(int index);
    void actNewReportsExecute();
    void actCopyReportsExecute();
    void actEditReportExecute();
    void actDelReportsExecute();
    void actDesignReportsExecute();
    void actPreviewExecute();
    void actPrintReportExecute();

    /// The report variables: see PrintTemplateLogic::reportValue.
    bool RMReportGetValue(const QString& name, QVariant& value);

    // ---- print host
    /** Loads the template of the current cdsPrintCom row into RMReport with
     *  its print flags; tells the operator why when it cannot. */
    bool LoadReport();
    /// The same for a template row the caller found and kept (bill printing).
    bool LoadReport(const TemplateRow& row);
    /** For a caller with no template row at all: the shipped template of
     *  DefaultKind (with DefaultColumns) under the title, previewed when
     *  printed (PrintOrPreview), so that what is printed can also go to a
     *  printer of the operator's choice or into a PDF file. */
    void LoadShippedReport(const QString& title);
    /// The row LoadReport loaded.
    const TemplateRow& loadedRow() const { return m_row; }
    /** Prepares the loaded report and writes it as a PDF file.
     *  @param[out] error why it could not, when it answers false */
    bool ExportPdf(const QString& path, QString& error);
    /// Prepares the report and shows the preview (from which it prints);
    /// false when it could not be prepared.
    bool ShowReport();
    /// Prepares the report and prints it; false when nothing was printed.
    bool PrintReport();
    /// The row's Preview flag decides between ShowReport and PrintReport;
    /// false when nothing was shown or printed.
    bool PrintOrPreview();

protected:
    void showEvent(QShowEvent* event) override;

private:
    /// Re-reads the templates of the current tab and selects the row of the id.
    void refresh(int keepId = 0);
    void arrangeList();
    void syncCurrentRow();
    std::shared_ptr<report::PreparedReport> prepare(const report::Report& report);
    bool preview(const report::Report& report);
    /// The style dialog with its caption, showing the row's name, company and flags.
    void showRow(TNewRepDlgfrm& dlg, const QString& caption, const TemplateRow& row);
    /// Whether the current row may be previewed or printed; the operator is told when not.
    bool currentRowUsable();

    TMainDM& m_dm;
    MessageSeam& m_msg;
    SeamReportUi m_ui;
    PrintTemplateLogic m_logic;
    DataSetModel* m_model = nullptr;
    TemplateRow m_row;
    bool m_shown = false;
};

} // namespace aq
