/*
 * Builds a report window from the definition that CustReportLogic loads, runs the report and
 * shows, prints and exports the rows. The constructor makes the controls before it loads the
 * report, so a missing report still leaves a complete window, which then closes itself. The first
 * showing either queries at once or draws the inputs and waits for btnExec. Both ways go through
 * runWith, which fills cdsDetail and rebuilds the grid; printing, export and the move actions
 * share that dataset. Print templates and grid layouts are looked up by objectName(), which
 * becomes the report's form name once the report is found.
 */
#include "MainFrm/Common/RP_CustReportsFrm.h"

#include "MainFrm/Common/JDFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/GridSupport.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PrintDlgFrm.h"
#include "MainFrm/Common/PrintTemplateLogic.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "platform/common/AppPaths.h"
#include "platform/common/Common.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace aq {

namespace {

const QString kEmptyPrint = QStringLiteral("  数据为空，不能打印！  ");
const QString kPrintSettings = QStringLiteral("打印设置");

// The Tag property carries the function code that the export, grid and print manager slots hand to
// CheckPower; 0 is given to actions whose slots do not read it. Adding the action to owner makes
// its shortcut work apart from the tool bar.
QAction* makeReportAction(QWidget* owner, const char* name, const QString& caption, const QKeySequence& key, int tag)
{
    auto* a = new QAction(caption, owner);
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) {
        a->setShortcut(key);
        // Limits the key to times when focus is in owner or one of its children, so Escape pressed
        // elsewhere in the same top-level window does not close this report.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    a->setProperty("Tag", tag);
    owner->addAction(a);
    return a;
}

// A date box that may be left empty: its lowest date shows as nothing.
QDateEdit* dateBox(QWidget* parent)
{
    auto* d = new QDateEdit(parent);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setCalendarPopup(true);
    d->setMinimumDate(QDate(1900, 1, 1));
    // Qt shows this text whenever the date equals the minimum, so 1900-01-01 reads as blank.
    // readInputs tests for the same date and then leaves the value's date unset, so the minimum
    // can't be entered as a real date.
    d->setSpecialValueText(QStringLiteral(" "));
    return d;
}

} // namespace

TRP_CustReportsFrm::TRP_CustReportsFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_msg(messages), m_logic(dm)
{
    setWindowTitle(QStringLiteral("自定义报表"));
    cdsDetail = new ClientDataSet(this);
    cdsDetail->setObjectName(QStringLiteral("cdsDetail"));

    toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    actPrint = makeReportAction(this, "actPrint", QStringLiteral("打印"), QKeySequence(Qt::CTRL | Qt::Key_P), 0);
    actExport = makeReportAction(this, "actExport", QStringLiteral("导出"), QKeySequence(Qt::CTRL | Qt::Key_O), 1012);
    actGridSet =
        makeReportAction(this, "actGridSet", QStringLiteral("设置网格"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_G), 1009);
    actPrintManage = makeReportAction(this, "actPrintManage", QStringLiteral("打印管理"),
                                QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P), 1008);
    actNavigate = makeReportAction(this, "actNavigate", QStringLiteral("导航"), {}, 0);
    actClose = makeReportAction(this, "actClose", QStringLiteral("返回"), QKeySequence(Qt::Key_Escape), 0);
    actFirst = makeReportAction(this, "actFirst", QStringLiteral("首项"), {}, 0);
    actPrior = makeReportAction(this, "actPrior", QStringLiteral("前项"), {}, 0);
    actNext = makeReportAction(this, "actNext", QStringLiteral("后项"), {}, 0);
    actLast = makeReportAction(this, "actLast", QStringLiteral("未项"), {}, 0);
    connect(actPrint, &QAction::triggered, this, &TRP_CustReportsFrm::actPrintExecute);
    connect(actExport, &QAction::triggered, this, &TRP_CustReportsFrm::actExportExecute);
    connect(actGridSet, &QAction::triggered, this, &TRP_CustReportsFrm::actGridSetExecute);
    connect(actPrintManage, &QAction::triggered, this, &TRP_CustReportsFrm::actPrintManageExecute);
    // Panel2 is still null here; the lambda reads the member when the action fires, after the
    // constructor has made the panel.
    connect(actNavigate, &QAction::triggered, this, [this] { Panel2->setVisible(!Panel2->isVisible()); });
    connect(actClose, &QAction::triggered, this, &QWidget::close);
    const std::pair<QAction*, void (ClientDataSet::*)()> moves[] = {{actFirst, &ClientDataSet::first},
                                                                    {actPrior, &ClientDataSet::prior},
                                                                    {actNext, &ClientDataSet::next},
                                                                    {actLast, &ClientDataSet::last}};
    for (const auto& [action, op] : moves)
        connect(action, &QAction::triggered, this, [this, op = op] {
            // A report with parameters has not been queried until btnExec is clicked, so the
            // dataset may still be closed when a move action is used.
            if (cdsDetail->isActive())
                (cdsDetail->*op)();
        });
    pmPrint = new QMenu(this);
    pmPrint->setObjectName(QStringLiteral("pmPrint"));
    // Connected to the menu and not to its items, so one connection also serves the items that
    // CreateReportMenu removes and adds later.
    connect(pmPrint, &QMenu::triggered, this, &TRP_CustReportsFrm::pmPrintItemClick);
    toolBar->addAction(actPrint);
    if (auto* b = qobject_cast<QToolButton*>(toolBar->widgetForAction(actPrint))) {
        b->setMenu(pmPrint);
        // Splits the button: its face triggers actPrint with the default template, its arrow opens
        // pmPrint to choose another.
        b->setPopupMode(QToolButton::MenuButtonPopup);
    }
    for (QAction* a : {actExport, actGridSet, actPrintManage, actNavigate})
        toolBar->addAction(a);
    toolBar->addSeparator();
    for (QAction* a : {actFirst, actPrior, actNext, actLast})
        toolBar->addAction(a);
    toolBar->addSeparator();
    toolBar->addAction(actClose);

    // The side panel: the report's properties and its parameters.
    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setMinimumWidth(220);
    auto* side = new QVBoxLayout(Panel2);
    grpProperties = new QGroupBox(QStringLiteral("报表属性"), Panel2);
    grpProperties->setObjectName(QStringLiteral("grpProperties"));
    auto* props = new QFormLayout(grpProperties);
    lblTitle = new QLabel(grpProperties);
    lblType = new QLabel(grpProperties);
    lblDesc = new QLabel(grpProperties);
    lblDesc->setWordWrap(true);
    props->addRow(QStringLiteral("标题:"), lblTitle);
    props->addRow(QStringLiteral("类型:"), lblType);
    props->addRow(QStringLiteral("说明:"), lblDesc);
    RzGroup1 = new QGroupBox(Panel2);
    RzGroup1->setObjectName(QStringLiteral("RzGroup1"));
    // Left empty for now. DrawParm casts this layout back to QVBoxLayout, so its type must stay
    // the same, and there btnExec is placed under the parameter frames.
    new QVBoxLayout(RzGroup1);
    btnExec = new QPushButton(QStringLiteral("查询"), RzGroup1);
    btnExec->setObjectName(QStringLiteral("btnExec"));
    connect(btnExec, &QPushButton::clicked, this, &TRP_CustReportsFrm::btnExecClick);
    side->addWidget(RzGroup1);
    side->addWidget(grpProperties, 1);

    dxDBGrid1 = new DBGrid(this);
    dxDBGrid1->setObjectName(QStringLiteral("dxDBGrid1"));
    dxDBGrid1->setDataSet(cdsDetail);
    dxDBGrid1->setShowFooter(true);
    auto* split = new QSplitter(this);
    split->addWidget(Panel2);
    split->addWidget(dxDBGrid1);
    split->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolBar);
    layout->addWidget(split, 1);

    // FormCreate: the report the menu named.
    CommonVar& v = dm.vars();
    CurRptName = v.CurReportName;
    try {
        m_found = m_logic.loadReport(CurRptName);
    } catch (const ServerError& e) {
        // A server failure counts as not found: its own text is shown first, then the general
        // message below.
        ShowHintError(m_msg, e.message());
        m_found = false;
    }
    if (!m_found) {
        m_msg.showMessage(QStringLiteral("错误提示"), QStringLiteral("该报表不存在！"), MsgIcon::Error);
        // Queued because the constructor is still running and the caller does not have its object
        // yet. The close happens once the event loop is back in control; until then m_found keeps
        // FormShow from doing anything.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    // Templates and grid layouts belong to the report.
    setObjectName(m_logic.formName());
    lblTitle->setText(m_logic.name());
    lblType->setText(m_logic.typeText());
    lblDesc->setText(m_logic.description());
    // Looks up templates by objectName(), as the grid file below does, so the form name has to be
    // set before both.
    CreateReportMenu();
    m_gridFile = AppPaths(v.AppPath).gridFile(v.CurUserCode, objectName());
    LoadGridLayouts(m_gridFile, objectName(), {dxDBGrid1});
    resize(900, 560);
}

TRP_CustReportsFrm::~TRP_CustReportsFrm() = default;

void TRP_CustReportsFrm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt sends a show event each time the window is shown again, and a second FormShow would draw
    // the parameters twice or repeat the query. The flag is set before the call because FormShow
    // can show messages, during which further events may arrive.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// A key arrives here only if the focused child did not accept it, since Qt then passes the event
// on to the parent.
void TRP_CustReportsFrm::keyPressEvent(QKeyEvent* event)
{
    // Enter moves on like Tab.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        focusNextChild();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TRP_CustReportsFrm::FormShow()
{
    if (!m_found)
        return;
    raise();
    // The grid's bands and headers take the tool bar's colour.
    const QColor bar = toolBar->palette().color(QPalette::Window);
    dxDBGrid1->setBandColor(bar);
    dxDBGrid1->setHeaderColor(bar);
    // With parameters, the title and the panel are all that is prepared here; the query waits for
    // the user.
    if (m_dm.ReportHasParams(m_logic.name())) {
        setWindowTitle(m_logic.name());
        DrawParm();
        return;
    }
    setWindowTitle(m_logic.name());
    // Without parameters the box would hold nothing, so it goes. The side panel itself stays for
    // the report's properties, and with actNavigate disabled it can't be folded away.
    RzGroup1->hide();
    btnExec->hide();
    actNavigate->setEnabled(false);
    runWith({}, QStringLiteral("查询数据出错或存储过程出借，请确认该报表的相关参数是否正确！"));
}

void TRP_CustReportsFrm::DrawParm()
{
    // Failing to load the parameters and having none are treated alike. btnExec is a child of
    // RzGroup1 and disappears with it.
    if (!m_logic.loadParams() || m_logic.params().isEmpty()) {
        RzGroup1->hide();
        actNavigate->setEnabled(false);
        return;
    }
    RzGroup1->setTitle(m_logic.name());
    auto* layout = static_cast<QVBoxLayout*>(RzGroup1->layout());
    // A locked company is shown but can't be changed: the matching list or text box is disabled
    // after it gets its initial value. readInputs does not look at the enabled state, so that
    // value is still collected.
    const bool locked = m_logic.companyLocked();
    int order = 0;
    for (const ReportParam& p : m_logic.params()) {
        QWidget* input = nullptr;
        QGroupBox* frame = new QGroupBox(p.title, RzGroup1);
        auto* frameLayout = new QHBoxLayout(frame);
        switch (p.input()) {
        case ReportInput::Radio: {
            // The frame is the input: "否" and "是".
            frame->setObjectName(p.name);
            auto* no = new QRadioButton(QStringLiteral("否"), frame);
            auto* yes = new QRadioButton(QStringLiteral("是"), frame);
            frameLayout->addWidget(no);
            frameLayout->addWidget(yes);
            const bool on = p.defaultValue == QStringLiteral("是");
            (on ? yes : no)->setChecked(true);
            // Set by hand because the connection below is made after setChecked and misses the
            // first choice. A default of "是" gives 1; any other text, an empty one included, gives
            // 0.
            frame->setProperty("itemIndex", on ? 1 : 0);
            // Watching one button is enough: the two share a parent and exclude each other, so
            // checking "否" toggles "是" off and sets 0.
            connect(yes, &QRadioButton::toggled, frame, [frame](bool checked) {
                frame->setProperty("itemIndex", checked ? 1 : 0);
            });
            input = frame;
            break;
        }
        case ReportInput::List: {
            auto* box = new QComboBox(frame);
            QString error;
            const QList<ReportListEntry> list = m_logic.listEntries(p, &error);
            // A list that can't be read does not stop the drawing. The message names the
            // parameter, and the box is added with whatever entries came back.
            if (!error.isEmpty())
                ShowHintError(m_msg, p.title + QStringLiteral(": ") + error);
            for (const ReportListEntry& e : list)
                box->addItem(e.text, e.value);
            box->setCurrentIndex(m_logic.initialEntry(p, list));
            if (CustReportLogic::listsCompanies(p) && locked)
                box->setEnabled(false);
            // Keeps the entries in the order of the box, because btnExecClick passes them to
            // collect() together with the box's current index.
            m_entries.insert(p.name.toLower(), list);
            input = box;
            break;
        }
        case ReportInput::DateBox: {
            auto* d = dateBox(frame);
            d->setDate(m_logic.initialDate(p));
            input = d;
            break;
        }
        case ReportInput::Edit: {
            auto* e = new QLineEdit(frame);
            e->setText(m_logic.initialText(p));
            if (CustReportLogic::namesCompany(p) && locked)
                e->setEnabled(false);
            input = e;
            break;
        }
        }
        // For the other kinds the parameter's name goes to the inner widget, and the frame gets a
        // numbered name.
        if (input != frame) {
            input->setObjectName(p.name);
            input->setFixedWidth(136);
            // The number counts radio parameters too, though they don't use it: with a radio as
            // the second of three, the other frames are RzRadioGroup1 and RzRadioGroup3.
            frame->setObjectName(QStringLiteral("RzRadioGroup%1").arg(order + 1));
            frameLayout->addWidget(input, 0, Qt::AlignHCenter);
        }
        if (!p.desc.isEmpty())
            frame->setToolTip(p.desc);
        layout->addWidget(frame);
        // Lower-casing here and in input() makes the lookup ignore case, so parameter names must
        // differ in more than case.
        m_inputs.insert(p.name.toLower(), input);
        ++order;
    }
    // Added after the loop so that the button sits below the last frame; the stretch then pushes
    // everything to the top.
    layout->addWidget(btnExec);
    layout->addStretch(1);
}

QList<ReportInputValue> TRP_CustReportsFrm::readInputs() const
{
    QList<ReportInputValue> out;
    // Adds one entry for each parameter, even if it has no input, so that position i in the result
    // belongs to params()[i].
    for (const ReportParam& p : m_logic.params()) {
        ReportInputValue v;
        QWidget* w = input(p.name);
        if (auto* box = qobject_cast<QComboBox*>(w)) {
            v.text = box->currentText();
            v.listIndex = box->currentIndex();
        } else if (auto* d = qobject_cast<QDateEdit*>(w)) {
            // The blank date is passed on by leaving v.date as it was built, not as 1900-01-01.
            if (d->date() != d->minimumDate())
                v.date = d->date();
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            v.text = e->text();
        } else if (w) {
            // What remains is the radio frame, whose choice is kept in the itemIndex property.
            v.yes = w->property("itemIndex").toInt() == 1;
        }
        out << v;
    }
    return out;
}

void TRP_CustReportsFrm::btnExecClick()
{
    QList<QList<ReportListEntry>> lists;
    // Runs parallel to params() and readInputs(). A parameter that is not a list gets an empty
    // entry list, which keeps the later positions aligned.
    for (const ReportParam& p : m_logic.params())
        lists << m_entries.value(p.name.toLower());
    const CustReportLogic::Values values = m_logic.collect(readInputs(), lists);
    if (!values.ok()) {
        m_msg.showMessage(QStringLiteral("提示"), values.message, MsgIcon::Information);
        // values.failed is the position of the refused parameter. The focus goes to its input so
        // the user can correct it, and stays put when no input is found.
        if (QWidget* w = input(m_logic.params().value(values.failed).name))
            w->setFocus();
        return;
    }
    if (!runWith(values.values, QStringLiteral("参数设置有错误，请重新输入参数值！")))
        Panel2->hide();
}

bool TRP_CustReportsFrm::runWith(const QVariantList& values, const QString& failureText)
{
    QString error;
    bool ok = false;
    {
        // Released before any message: a failing report never leaves it open.
        PleaseWait wait(this, QStringLiteral("   正在查询数据, 请稍等..."));
        // Qt keeps override cursors on a stack, so this call needs exactly one restore, made
        // before a message can open.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ok = m_logic.run(values, *cdsDetail, &error);
        QApplication::restoreOverrideCursor();
    }
    if (!ok) {
        // The server's reason under the operator's text (an unknown report
        // procedure, a refused right, a wrong value).
        ShowHintError(m_msg, failureText + (error.isEmpty() ? QString() : u'\n' + error));
        return false;
    }
    // Reached only after a successful run, because the columns come from the fields just received.
    // A failed run leaves the earlier columns in place.
    BuildResultGrid();
    return true;
}

void TRP_CustReportsFrm::BuildResultGrid()
{
    // Another run may return other fields, so the columns are made anew and not reused.
    dxDBGrid1->clearColumns();
    dxDBGrid1->createColumnsFromFields();
    // The first field serves as the grid's row key; a result without fields leaves the key as it
    // was.
    if (cdsDetail->fieldCount() > 0)
        dxDBGrid1->setKeyField(cdsDetail->fieldInfo(0).def.name);
    for (int c = 0; c < dxDBGrid1->columnCount(); ++c) {
        const int f = cdsDetail->fieldIndex(dxDBGrid1->column(c).fieldName);
        if (f < 0)
            continue;
        // The second argument tells whether this is the grid's first column, so the footer depends
        // on position as well as on the field's definition.
        const ReportFooter footer = CustReportLogic::footerFor(cdsDetail->fieldInfo(f).def, c == 0);
        if (footer == ReportFooter::None)
            continue;
        // Every footer other than Count becomes a sum here; the kinds of sum differ by their
        // format alone.
        dxDBGrid1->setColumnFooter(c, footer == ReportFooter::Count ? SummaryKind::Count : SummaryKind::Sum,
                                   CustReportLogic::footerFormat(footer));
        // The rows of an added-up amount read as its total does (58.80, not 58.8).
        if (footer == ReportFooter::DecimalSum)
            dxDBGrid1->setColumnDisplayFormat(c, CustReportLogic::footerFormat(footer));
    }
    // Comes last because the columns that the saved layout applies to have only just been created.
    LoadGridLayouts(m_gridFile, objectName(), {dxDBGrid1});
}

// ---------------------------------------------------------------- printing

void TRP_CustReportsFrm::CreateReportMenu()
{
    // Also deletes the actions the menu owns, so no pointer to an old item may be kept across this
    // call.
    pmPrint->clear();
    const DataPacket rows = FindReports(m_dm, QStringLiteral("All"), objectName(), false);
    // Columns are found by name without regard to case, so their order in the packet does not
    // matter; -1 marks one that is absent.
    int titleAt = -1, defaultAt = -1;
    for (int i = 0; i < rows.fields.size(); ++i) {
        if (rows.fields[i].name.compare(QLatin1String("RepTitle"), Qt::CaseInsensitive) == 0)
            titleAt = i;
        if (rows.fields[i].name.compare(QLatin1String("IsDefault"), Qt::CaseInsensitive) == 0)
            defaultAt = i;
    }
    for (const Row& r : rows.rows) {
        QAction* a = pmPrint->addAction(TMainDM::toText(r.value(titleAt)).trimmed());
        a->setCheckable(true);
        a->setChecked(TMainDM::toBool(r.value(defaultAt)));
    }
    pmPrint->addSeparator();
    // pmPrintItemClick recognises this item by its caption alone, so both places must use the same
    // constant.
    pmPrint->addAction(kPrintSettings);
}

bool TRP_CustReportsFrm::loadTemplate(TPrintDlgFrm& host, bool defaultOnly, const QString& title)
{
    // The caption, columns and dataset are set before either load call, so the host has them
    // whichever template is used.
    host.CallerCaption = windowTitle();
    host.DefaultKind = TemplateKind::List;
    host.DefaultColumns = templateColumnsOf(*dxDBGrid1);
    host.setDataSet1(cdsDetail);
    // Only a report without a single template gets the shipped print. If templates exist but none
    // is the default, the lookup below comes back empty and the result is false, which leads
    // actPrintExecute to the manager.
    if (defaultOnly && FindReports(m_dm, QStringLiteral("All"), objectName(), false).rows.isEmpty()) {
        host.LoadShippedReport(windowTitle());
        return true;
    }
    const DataPacket found = defaultOnly ? FindReports(m_dm, QStringLiteral("All"), objectName(), true)
                                         : FindReport(m_dm, objectName(), title);
    // LoadReport is tried only if the lookup returned a row, and its own failure also makes the
    // result false.
    return !found.rows.isEmpty() && host.LoadReport();
}

bool TRP_CustReportsFrm::printWith(bool defaultOnly, const QString& title)
{
    TPrintDlgFrm host(m_dm, m_msg, this, this);
    if (!loadTemplate(host, defaultOnly, title))
        return false;
    // The outcome of printing is not passed on: true means that a template was loaded, which is
    // all actPrintExecute needs to know.
    host.PrintOrPreview();
    return true;
}

void TRP_CustReportsFrm::pmPrintItemClick(QAction* item)
{
    if (!item || item->isSeparator())
        return;
    // The cleaned caption is compared with the settings item and otherwise used as the template
    // title for the lookup.
    const QString caption = ClearHotKey(item->text());
    if (caption == kPrintSettings) {
        actPrintManageExecute();
        return;
    }
    // Checked after the settings item, so templates can be managed even when there are no rows to
    // print.
    if (!cdsDetail->isActive() || cdsDetail->isEmpty()) {
        ShowHint(m_msg, kEmptyPrint);
        return;
    }
    printWith(false, caption);
}

void TRP_CustReportsFrm::actPrintExecute()
{
    if (!cdsDetail->isActive() || cdsDetail->isEmpty()) {
        ShowHint(m_msg, kEmptyPrint);
        return;
    }
    if (printWith(true, QString()))
        return;
    // Templates, but none of them the default (or the default cannot be
    // used): the manager, for those who may manage templates.
    if (m_dm.HaveFuncCode(1008))
        actPrintManageExecute();
}

void TRP_CustReportsFrm::actPrintManageExecute()
{
    // The Tag holds 1008, the code actPrintExecute asks about before it comes here; the two must
    // change together.
    if (!CheckPower(m_dm, actPrintManage->property("Tag").toInt()))
        return;
    TPrintDlgFrm manager(m_dm, m_msg, this, this);
    manager.CallerCaption = windowTitle();
    manager.DefaultKind = TemplateKind::List;
    manager.setDataSet1(cdsDetail);
    // Accepting may have changed titles or the default, so the drop-down is read again; cancelling
    // leaves it alone.
    if (m_msg.execDialog(manager) == QDialog::Accepted)
        CreateReportMenu();
}

void TRP_CustReportsFrm::actExportExecute()
{
    if (!CheckPower(m_dm, actExport->property("Tag").toInt()))
        return;
    if (!cdsDetail->isActive() || cdsDetail->isEmpty()) {
        ShowHint(m_msg, QStringLiteral("  数据为空，不能进行此操作。 "));
        return;
    }
    // The result's rows as the grid has them, or printed through the
    // report's template into a PDF file.
    class ReportExporter : public DBGridExporter {
    public:
        // Holds a reference to the window and lives on the stack of actExportExecute, so it must
        // not be kept beyond that call. Being local to a member function, the class may use the
        // window's private loadTemplate.
        ReportExporter(TRP_CustReportsFrm& w) : DBGridExporter(*w.dxDBGrid1), m_w(w) {}
        bool exportsPdf() const override { return true; }
        bool exportTo(GridExportFormat format, const QString& path) override
        {
            if (format != GridExportFormat::Pdf)
                return DBGridExporter::exportTo(format, path);
            TPrintDlgFrm host(m_w.m_dm, m_w.m_msg, &m_w, &m_w);
            // Unlike printing, export never turns to the manager: when no default template can be
            // loaded, the shipped print is used.
            if (!m_w.loadTemplate(host, true, QString()))
                host.LoadShippedReport(m_w.windowTitle());
            return host.ExportPdf(path, m_pdfError);
        }
        QString errorString() const override
        {
            // The PDF branch keeps its own error text, and while that is empty the base exporter's
            // message is given.
            return m_pdfError.isEmpty() ? DBGridExporter::errorString() : m_pdfError;
        }

    private:
        TRP_CustReportsFrm& m_w;
        QString m_pdfError;
    } exporter(*this);
    ExportGridDatas(m_dm, &exporter, windowTitle());
}

void TRP_CustReportsFrm::actGridSetExecute()
{
    if (!CheckPower(m_dm, actGridSet->property("Tag").toInt()))
        return;
    // Gets the same file and form name that LoadGridLayouts reads in BuildResultGrid, so both must
    // keep using the same pair.
    ShowGridSettings(m_msg, m_dm.vars(), *dxDBGrid1, m_gridFile, objectName(), this);
}

} // namespace aq
