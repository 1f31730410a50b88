/*
 * Manages the print templates of one calling window and prints that window's data with them. As a
 * manager it fills the company tabs on first show, reads the templates of the chosen tab into the
 * data module's cdsPrintCom, and lets each action work on that dataset's current row. As a print
 * host it is used without being shown: bind the datasets, load a template into RMReport, then
 * preview, print or export. Both ways share RMReport and m_row, so a successful load has to come
 * before any output. Prompts and modal dialogs go through the message seam.
 */
#include "MainFrm/Common/PrintDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/NewRepDlgfrm.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "platform/common/AppPaths.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetModel.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/ReportError.h"
#include "platform/report/ReportExport.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/ReportPrinter.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

namespace aq {

namespace {

// Company value of the shared templates. TNewRepDlgfrm::selectCompany spells out the same text, so
// the two must change together.
const QString kShared = QStringLiteral("null");

} // namespace

TPrintDlgFrm::TPrintDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* callerForm, QWidget* parent)
    : TDlgComFrm(dm.vars(), parent), m_dm(dm), m_msg(messages), m_ui(messages), m_logic(dm)
{
    setObjectName(QStringLiteral("PrintDlgFrm"));
    setWindowTitle(QStringLiteral("打印设置"));
    // FormCreate: the caller is the window active now unless one is given.
    CallerForm = callerForm ? callerForm : QApplication::activeWindow();
    // With no caller given and no active window, caption and name stay empty, and the template
    // lookups then run with an empty form name.
    if (CallerForm) {
        CallerCaption = CallerForm->windowTitle();
        CallerName = CallerForm->objectName();
    }
    // The order matters: setDataSet1 and setDataSet2 write to entries 0 and 1 by index, and
    // loading takes the first entry's dataset. A third source is appended only when a caller binds
    // one.
    RMReport.sources = {{QStringLiteral("RMDBDataSet1"), nullptr}, {QStringLiteral("RMDBDataSet2"), nullptr}};
    RMReport.variableNames = PrintTemplateLogic::variableNames();
    // The callback captures this window, and copies of RMReport carry it along, so such a copy
    // must not be used after the window is gone.
    RMReport.onGetValue = [this](const QString& name, QVariant& value) { return RMReportGetValue(name, value); };

    Label11->setText(QStringLiteral("   新增、复制、修改、删除、设计、预览和打印本窗口的打印样式。"));
    auto* layout = new QVBoxLayout(content);
    RzTabControl1 = new QTabBar(content);
    RzTabControl1->setObjectName(QStringLiteral("RzTabControl1"));
    RzTabControl1->setExpanding(false);
    layout->addWidget(RzTabControl1);
    auto* row = new QHBoxLayout;
    layout->addLayout(row, 1);
    dxDBTreeList1 = new QTableView(content);
    dxDBTreeList1->setObjectName(QStringLiteral("dxDBTreeList1"));
    dxDBTreeList1->setSelectionBehavior(QAbstractItemView::SelectRows);
    dxDBTreeList1->setSelectionMode(QAbstractItemView::SingleSelection);
    dxDBTreeList1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dxDBTreeList1->verticalHeader()->hide();
    dxDBTreeList1->horizontalHeader()->setStretchLastSection(true);
    m_model = new DataSetModel(dm.cdsPrintCom, this);
    dxDBTreeList1->setModel(m_model);
    // Selecting a row moves the dataset's cursor, because the actions work on the dataset's
    // current record and not on the view's selection. Rows count from 0 and records from 1, so row
    // 2 becomes record 3. The move is skipped when the cursor already stands there, as after
    // syncCurrentRow.
    connect(dxDBTreeList1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                ClientDataSet& d = *m_dm.cdsPrintCom;
                const int r = m_model->datasetRow(current);
                if (d.isActive() && r >= 0 && r + 1 != d.recNo())
                    d.setRecNo(r + 1);
            });
    row->addWidget(dxDBTreeList1, 1);

    auto* buttons = new QVBoxLayout;
    row->addLayout(buttons);
    // Makes an action and a button that triggers it, so a button click, the popup menu and a
    // double click all end in the same slot.
    auto add = [&](const char* name, const QString& caption, void (TPrintDlgFrm::*slot)()) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        addAction(a);
        auto* b = new QPushButton(caption, content);
        // The first three letters are replaced: "actPreview" gives the button "btnPreview".
        b->setObjectName(QStringLiteral("btn") + QString::fromLatin1(name).mid(3));
        // Without this, Enter in the dialog could press one of these buttons, since push buttons
        // in a QDialog are auto-default.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        buttons->addWidget(b);
        return a;
    };
    actNewReports = add("actNewReports", QStringLiteral("新增(&N)"), &TPrintDlgFrm::actNewReportsExecute);
    actCopyReports = add("actCopyReports", QStringLiteral("复制(&C)"), &TPrintDlgFrm::actCopyReportsExecute);
    actEditReport = add("actEditReport", QStringLiteral("编辑(&M)"), &TPrintDlgFrm::actEditReportExecute);
    actDelReports = add("actDelReports", QStringLiteral("删除(&D)"), &TPrintDlgFrm::actDelReportsExecute);
    actDesignReports = add("actDesignReports", QStringLiteral("设计(&G)"), &TPrintDlgFrm::actDesignReportsExecute);
    actPreview = add("actPreview", QStringLiteral("预览(&R)"), &TPrintDlgFrm::actPreviewExecute);
    actPrintReport = add("actPrintReport", QStringLiteral("打印(&P)"), &TPrintDlgFrm::actPrintReportExecute);
    buttons->addStretch(1);
    btnClose = new QPushButton(QStringLiteral("关闭"), content);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(btnClose);
    // The manager's own buttons replace the dialog row.
    Panel1->hide();

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Delete and print are left out of the menu and stay on the button column.
    PopupMenu1->addActions({actNewReports, actCopyReports, actEditReport, actDesignReports, actPreview});
    dxDBTreeList1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dxDBTreeList1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(dxDBTreeList1->viewport()->mapToGlobal(at)); });
    connect(dxDBTreeList1, &QAbstractItemView::doubleClicked, this, [this] { actDesignReports->trigger(); });
    connect(RzTabControl1, &QTabBar::currentChanged, this, &TPrintDlgFrm::RzTabControl1Change);
    resize(640, 420);
}

TPrintDlgFrm::~TPrintDlgFrm() = default;

void TPrintDlgFrm::setDataSet1(ClientDataSet* dataSet, bool currentRecordOnly)
{
    // Bind this before LoadReport or LoadShippedReport: both hand this dataset over when they
    // build the template.
    RMReport.sources[0].dataSet = dataSet;
    RMReport.sources[0].currentRecordOnly = currentRecordOnly;
}

void TPrintDlgFrm::setDataSet2(ClientDataSet* dataSet, bool currentRecordOnly)
{
    RMReport.sources[1].dataSet = dataSet;
    RMReport.sources[1].currentRecordOnly = currentRecordOnly;
}

void TPrintDlgFrm::setDataSet3(ClientDataSet* dataSet)
{
    // An existing entry is rebound, so a second call does not add another source of the same name.
    if (report::DataSource* s = RMReport.source(QStringLiteral("RMDBDataSet3"))) {
        s->dataSet = dataSet;
        return;
    }
    RMReport.sources.append({QStringLiteral("RMDBDataSet3"), dataSet});
}

void TPrintDlgFrm::showEvent(QShowEvent* event)
{
    TDlgComFrm::showEvent(event);
    // Qt sends a show event each time the window reappears, but the tabs are to be built once. The
    // flag is set before FormShow so that a nested show event cannot start it again. A print host
    // that is never shown never gets here and has no tabs.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TPrintDlgFrm::FormShow()
{
    // The caption is read now and not in the constructor, so a caller can replace CallerCaption in
    // between. A caption "ABC" gives "[ABC]-打印设置".
    setWindowTitle(u'[' + CallerCaption + u']' + QStringLiteral("-打印设置"));
    FormCreate();
    FindReports(m_dm, QString(), CallerName, false);
    // A tab bar signals a change when its first tab is added or its current tab is removed, and
    // each signal would query the templates from a half-filled bar. The block also swallows the
    // setCurrentIndex below, which is why RzTabControl1Change is called directly at the end.
    const QSignalBlocker block(RzTabControl1);
    while (RzTabControl1->count() > 0)
        RzTabControl1->removeTab(0);
    RzTabControl1->setTabData(RzTabControl1->addTab(QStringLiteral("共用")), kShared);
    // The operator's companies, from the login's cache file.
    try {
        ClientDataSet companies;
        companies.loadFromFile(
            AppPaths(m_dm.vars().AppPath).commFile(m_dm.vars().CurUserCode, QStringLiteral("SY_Company.Dat")));
        // The short name is only the caption. The company code goes into the tab data, which is
        // what the template query receives and what the style dialog copies into its company box.
        for (companies.first(); !companies.eof(); companies.next())
            RzTabControl1->setTabData(
                RzTabControl1->addTab(companies.fieldByName(QStringLiteral("coShortName")).asString()),
                companies.fieldByName(QStringLiteral("coCompanyCode")).asString());
    } catch (const std::exception&) {
        // No cache file (or an unreadable one): the shared tab alone.
    }
    RzTabControl1->setCurrentIndex(0);
    RzTabControl1Change(0);
}

void TPrintDlgFrm::RzTabControl1Change(int index)
{
    // Qt reports -1 when the bar has no current tab left; there is no company to query then.
    if (index < 0)
        return;
    FindReports(m_dm, RzTabControl1->tabData(index).toString(), CallerName, false);
    // Has to follow the query, because it works on the fields the dataset has afterwards.
    arrangeList();
}

void TPrintDlgFrm::refresh(int keepId)
{
    // Without tabs, index 0 has no data and the query runs with an empty company; the check below
    // then asks again for the shared templates.
    RzTabControl1Change(RzTabControl1->currentIndex() < 0 ? 0 : RzTabControl1->currentIndex());
    if (RzTabControl1->count() == 0)
        FindReports(m_dm, kShared, CallerName, false);
    ClientDataSet& ds = *m_dm.cdsPrintCom;
    // The query moves the cursor, so the wanted row is looked up again by its ID. An ID of 0 means
    // there is no row to keep.
    if (keepId != 0 && ds.isActive())
        ds.locate(QStringLiteral("ID"), {keepId});
    // locate moves only the dataset's cursor; the view has to be brought to the same row.
    syncCurrentRow();
}

void TPrintDlgFrm::arrangeList()
{
    ClientDataSet& ds = *m_dm.cdsPrintCom;
    if (!ds.isActive())
        return;
    const std::pair<const char*, const char*> shown[] = {
        {"IsDefault", "默认"}, {"RepTitle", "样式名称"}, {"UpdateTime", "修改日期"}};
    // Everything is hidden first and the listed fields are shown again, so a field added to the
    // query stays invisible until it is named in the table above. A listed field the result lacks
    // is skipped.
    for (int i = 0; i < ds.fieldCount(); ++i)
        ds.setFieldVisible(ds.fieldInfo(i).def.name, false);
    for (const auto& [field, label] : shown) {
        if (ds.fieldIndex(QString::fromLatin1(field)) < 0)
            continue;
        ds.setFieldVisible(QString::fromLatin1(field), true);
        ds.setDisplayLabel(QString::fromLatin1(field), QString::fromUtf8(label));
    }
    // In this format mm is the month and nn the minutes.
    if (ds.fieldIndex(QStringLiteral("UpdateTime")) >= 0)
        ds.setDisplayFormat(QStringLiteral("UpdateTime"), QStringLiteral("yyyy-mm-dd hh:nn:ss"));
    // Must run after the visibility changes and before columnOfField, whose answer is a column of
    // the refreshed model.
    m_model->refreshColumns();
    QHeaderView* h = dxDBTreeList1->horizontalHeader();
    const int def = m_model->columnOfField(QStringLiteral("IsDefault"));
    // moveSection takes positions on screen, not model columns. If the default mark is shown
    // third, the call is moveSection(2, 0); once it is in front, later calls change nothing.
    if (def >= 0)
        h->moveSection(h->visualIndex(def), 0);
    dxDBTreeList1->resizeColumnsToContents();
    syncCurrentRow();
}

void TPrintDlgFrm::syncCurrentRow()
{
    ClientDataSet& ds = *m_dm.cdsPrintCom;
    // Goes from dataset to view, the reverse of the selection handler in the constructor. A closed
    // or empty dataset has no row to select, so the view is left alone.
    if (ds.isActive() && !ds.isEmpty())
        dxDBTreeList1->setCurrentIndex(m_model->indexForRow(ds.currentRow(), 0));
}

bool TPrintDlgFrm::RMReportGetValue(const QString& name, QVariant& value)
{
    // The title of the template being printed, whichever row the data
    // module's template list stands on now (a shipped template printed
    // without a row has the caller's title).
    if ((m_row.valid() || !m_row.title.isEmpty()) && name == QStringLiteral("报表标题")) {
        value = m_row.title.trimmed();
        return true;
    }
    // Other names, and the title while nothing is loaded, are answered by the template logic from
    // the caller's window. CallerForm is a QPointer, so it turns null if that window has been
    // destroyed.
    return m_logic.reportValue(name, value, CallerForm);
}

// ---------------------------------------------------------------- template rows

void TPrintDlgFrm::actNewReportsExecute()
{
    TNewRepDlgfrm dlg(m_dm.vars(), *this, this);
    dlg.setWindowTitle(QStringLiteral("新增样式"));
    dlg.FormCreate();
    dlg.RepName->setText(QStringLiteral("新建") + CallerCaption);
    // The dialog starts on the current tab's company; a current row overrides that with its own
    // company.
    const TemplateRow current = m_logic.currentRow();
    if (current.valid())
        dlg.selectCompany(current.company);
    dlg.setFlag(TNewRepDlgfrm::IsDefault, false);
    // A new template's body lives where the procedure puts it.
    dlg.flags.at(TNewRepDlgfrm::IsSaveDB)->setEnabled(false);
    // Outside the head company the box is locked, but companyValue() still returns the entry
    // selected in it.
    dlg.RzComboBox1->setEnabled(m_logic.isHeadCompany());
    if (m_msg.execDialog(dlg) != QDialog::Accepted)
        return;
    // The arguments run Preview, ShowProgress, ShowPrintDialog, which is not the order of the Flag
    // enum; swapping the last two would compile unnoticed. No ID comes back, so refresh has no row
    // to look up.
    if (NewReports(m_dm, dlg.companyValue(), CallerName, dlg.RepName->text(), dlg.flag(TNewRepDlgfrm::IsDefault),
                   dlg.flag(TNewRepDlgfrm::Preview), dlg.flag(TNewRepDlgfrm::ShowProgress),
                   dlg.flag(TNewRepDlgfrm::ShowPrintDialog)))
        refresh();
}

void TPrintDlgFrm::showRow(TNewRepDlgfrm& dlg, const QString& caption, const TemplateRow& row)
{
    // Copy and edit share this filling. It overwrites every editor, so callers lock or adjust
    // editors only after it.
    dlg.setWindowTitle(caption);
    dlg.FormCreate();
    dlg.RepName->setText(row.title);
    dlg.selectCompany(row.company);
    dlg.setFlag(TNewRepDlgfrm::IsDefault, row.isDefault);
    dlg.setFlag(TNewRepDlgfrm::Preview, row.preview);
    dlg.setFlag(TNewRepDlgfrm::ShowPrintDialog, row.showPrintDialog);
    dlg.setFlag(TNewRepDlgfrm::ShowProgress, row.showProgress);
    dlg.setFlag(TNewRepDlgfrm::IsSaveDB, row.isSaveDB);
}

void TPrintDlgFrm::actCopyReportsExecute()
{
    const TemplateRow row = m_logic.currentRow();
    if (!row.valid())
        return;
    TNewRepDlgfrm dlg(m_dm.vars(), *this, this);
    showRow(dlg, QStringLiteral("复制样式"), row);
    // The flags are shown but locked, because CopyReports takes only the title and the company.
    dlg.setFlagsEnabled(false);
    if (m_msg.execDialog(dlg) != QDialog::Accepted)
        return;
    // The ID kept is that of the source row, so the selection returns to the original and not to
    // the copy.
    if (CopyReports(m_dm, row.id, dlg.RepName->text(), dlg.companyValue()))
        refresh(row.id);
}

void TPrintDlgFrm::actEditReportExecute()
{
    const TemplateRow row = m_logic.currentRow();
    if (!row.valid())
        return;
    TNewRepDlgfrm dlg(m_dm.vars(), *this, this);
    showRow(dlg, QStringLiteral("修改样式属性"), row);
    dlg.RzComboBox1->setEnabled(m_logic.isHeadCompany());
    if (m_msg.execDialog(dlg) != QDialog::Accepted)
        return;
    // Progress comes before the print dialog here too, unlike in the Flag enum. The ID was taken
    // before the dialog opened, so the change goes to the row the operator started from.
    if (ReNameReports(m_dm, row.id, dlg.RepName->text(), dlg.companyValue(), dlg.flag(TNewRepDlgfrm::IsDefault),
                      dlg.flag(TNewRepDlgfrm::Preview), dlg.flag(TNewRepDlgfrm::ShowProgress),
                      dlg.flag(TNewRepDlgfrm::ShowPrintDialog), dlg.flag(TNewRepDlgfrm::IsSaveDB)))
        refresh(row.id);
}

void TPrintDlgFrm::actDelReportsExecute()
{
    const TemplateRow row = m_logic.currentRow();
    if (!row.valid())
        return;
    // Tab 0 is the shared tab because FormShow adds it first. Only its default template is
    // refused; other shared templates go on to the question.
    if (RzTabControl1->currentIndex() == 0 && row.isDefault) {
        ShowHint(m_msg, QStringLiteral("  您不能删除共用的默认样式,请与管理员联系！  "));
        return;
    }
    // Any answer but Ok stops the deletion, including the No that ScriptedMessageSeam gives when
    // no answer is queued.
    if (m_msg.ask(kHintCaption(), QStringLiteral("此操作不可逆转，是否继续?"), MsgButtons::OkCancel,
                  MsgIcon::Question)
        != MsgAnswer::Ok)
        return;
    // The row is deleted first and the file only after that succeeded, so a failed deletion leaves
    // the template's file in place. The path can still be worked out because row is a copy that
    // does not depend on the dataset.
    if (DelReports(m_dm, row.id)) {
        const QString file = m_logic.templateFile(row);
        if (!file.isEmpty() && QFile::exists(file))
            QFile::remove(file);
    }
    refresh();
}

// ---------------------------------------------------------------- design, preview, print

bool TPrintDlgFrm::LoadReport() { return LoadReport(m_logic.currentRow()); }

bool TPrintDlgFrm::LoadReport(const TemplateRow& row)
{
    // Set before loading, so after a failure loadedRow() names the refused row while RMReport
    // still holds the previous document. Callers must therefore not print when this answers false.
    m_row = row;
    report::ReportDocument doc;
    QString error;
    // A template that was never designed is built from DefaultKind, the first source's dataset and
    // DefaultColumns, so callers set these before loading.
    const auto result = m_logic.load(m_row, DefaultKind, RMReport.sources.first().dataSet, doc, error, DefaultColumns);
    if (result != PrintTemplateLogic::Load::Loaded) {
        ShowHintError(m_msg, error);
        return false;
    }
    RMReport.document = doc;
    RMReport.title = m_row.title.trimmed();
    RMReport.showProgress = m_row.showProgress;
    RMReport.showPrintDialog = m_row.showPrintDialog;
    return true;
}

void TPrintDlgFrm::LoadShippedReport(const QString& title)
{
    // Starts from an empty row so that nothing of an earlier template remains. The title is still
    // needed in it: RMReportGetValue answers the title variable from m_row even without a valid
    // row.
    m_row = TemplateRow{};
    m_row.formName = CallerName;
    m_row.title = title;
    m_row.preview = true;
    RMReport.document = DefaultTemplate(CallerName, title, DefaultKind, RMReport.sources.first().dataSet, DefaultColumns);
    RMReport.title = title.trimmed();
    RMReport.showProgress = false;
    RMReport.showPrintDialog = true;
}

bool TPrintDlgFrm::ExportPdf(const QString& path, QString& error)
{
    // Covers both preparing and writing. A ReportError goes back as text and no box is shown, so
    // the caller decides how to tell the operator; error is left untouched on success.
    try {
        report::exportPdf(*RMReport.prepare(), path, RMReport.title);
    } catch (const report::ReportError& e) {
        error = e.message();
        return false;
    }
    return true;
}

std::shared_ptr<report::PreparedReport> TPrintDlgFrm::prepare(const report::Report& report)
{
    // Turns a ReportError into a message and a null pointer. Callers only test the pointer and
    // need not report the failure again.
    try {
        return report.prepare();
    } catch (const report::ReportError& e) {
        ShowHintError(m_msg, e.message());
        return nullptr;
    }
}

bool TPrintDlgFrm::preview(const report::Report& report)
{
    // Prepared before the dialog exists, so a failing report shows its error and no empty preview.
    const auto pages = prepare(report);
    if (!pages)
        return false;
    report::ReportPreviewDialog dlg(m_ui, this);
    dlg.preview->setReport(pages, report.title);
    dlg.preview->setPrinter(m_dm.reportPrinter.get(),
                            report::PrintOptions{report.showPrintDialog, report.showProgress, report.title});
    // The folder name is appended directly, so AppPath must end with a path separator for the
    // folder to lie beneath it.
    dlg.preview->setExportFolder(m_dm.vars().AppPath + QStringLiteral("Export Datas"));
    // The dialog's result is ignored: true means that the preview was shown, not that anything was
    // printed from it.
    m_msg.execDialog(dlg);
    return true;
}

bool TPrintDlgFrm::ShowReport() { return preview(RMReport); }

bool TPrintDlgFrm::PrintReport()
{
    const auto pages = prepare(RMReport);
    // Without a printer object the answer is false as well, just as when the pages could not be
    // prepared.
    if (!pages || !m_dm.reportPrinter)
        return false;
    return m_dm.reportPrinter->print(
        *pages, report::PrintOptions{RMReport.showPrintDialog, RMReport.showProgress, RMReport.title}, m_ui);
}

bool TPrintDlgFrm::PrintOrPreview()
{
    // The flag comes from the last load, so call this only after LoadReport succeeded or after
    // LoadShippedReport, which turns the preview on.
    return m_row.preview ? ShowReport() : PrintReport();
}

void TPrintDlgFrm::actDesignReportsExecute()
{
    // Designing follows the rule of previewing and printing: another company's template is refused.
    if (!currentRowUsable() || !LoadReport())
        return;
    // A copy of the loaded row, so saving and the final refresh keep to this template even if
    // m_row is loaded anew meanwhile.
    const TemplateRow row = m_row;
    report::ReportDesigner designer(m_ui, this);
    designer.setDocument(RMReport.document);
    designer.setSources(RMReport.sources);
    designer.setVariables(RMReport.variableNames);
    designer.setTitle(row.title.trimmed());
    designer.saveAsFolder = AppPaths(m_dm.vars().AppPath).reportsDir();
    // RMDesigner1SaveReport: the database or the template file, by IsSaveDB.
    designer.onSave = [this, row](const report::ReportDocument& doc) {
        QString error;
        if (!m_logic.saveDesign(row, doc, error)) {
            ShowHintError(m_msg, error);
            return false;
        }
        RMReport.document = doc;
        return true;
    };
    // Previews the unsaved design through a copy, which brings along the sources, flags and value
    // callback. RMReport itself stays at the last loaded or saved document.
    designer.onPreview = [this](const report::ReportDocument& doc) {
        report::Report r = RMReport;
        r.document = doc;
        preview(r);
    };
    m_msg.execDialog(designer);
    // Runs whatever the dialog answered, because saving happens while the designer is open.
    refresh(row.id);
}

bool TPrintDlgFrm::currentRowUsable()
{
    const TemplateRow row = m_logic.currentRow();
    // Having no row is refused silently; only a row the operator may not use brings a message.
    if (!row.valid())
        return false;
    // Previewing and printing follow one rule: the refusal says "预览" for both.
    if (!m_logic.mayUse(row)) {
        ShowHint(m_msg, QStringLiteral("  您没有权限预览此样式,请与管理员联系！  "));
        return false;
    }
    return true;
}

void TPrintDlgFrm::actPreviewExecute()
{
    // The permission check comes first, so a refused template is never loaded. Loading on every
    // click makes the output follow the row selected now.
    if (currentRowUsable() && LoadReport())
        ShowReport();
}

void TPrintDlgFrm::actPrintReportExecute()
{
    // The row's preview flag is not consulted here; only PrintOrPreview chooses by it.
    if (currentRowUsable() && LoadReport())
        PrintReport();
}

} // namespace aq
