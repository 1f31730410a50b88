/*
 * The constructors here configure what the base windows provide, giving datasets a statement name,
 * grids their columns and windows a tag, while the overridden hooks do the work that belongs to
 * opening, such as setting Chinese labels. The list windows that edit create their dialog in
 * LoadEditDlg and then pass control to the base method. Record dialogs name each editor after its
 * field, so that binding and lookup share one key. The group documents restrict their line
 * datasets before the base after-open hook runs. The wizard keeps one dataset through its steps,
 * so the ticks from step 1 decide what step 2 writes.
 */
#pragma once
// Small heirs of the base windows over real tables of the in-process
// server, as the business windows are written: an area list with its
// record dialog, a book list beside an area tree, an operator picker, a
// group document with its rights as lines (one tab and two tabs), a group
// list opening that document, and a wizard that sets the description of the
// ticked areas. The tests and the screenshots use them.

#include "MainFrm/Common/DlgQueryFrm.h"
#include "MainFrm/Common/EditComDlg.h"
#include "MainFrm/Common/MDComFrm.h"
#include "MainFrm/Common/MDTabComFromFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/QueryFrm.h"
#include "MainFrm/Common/TreeQueryFrm.h"
#include "MainFrm/Common/WizardFrm.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"

#include <QAction>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace aq::test {

// Entries whose field the dataset lacks are skipped, so one table serves the dialog, the list and
// the wizard. All three call it once their dataset has been opened.
inline void labelAreaFields(ClientDataSet& ds) {
    const std::pair<const char*, const char*> labels[] = {
        {"AreaCode", "区域代码"}, {"AreaName", "区域名称"}, {"AreaDesc", "说明"}, {"CompCode", "公司"}};
    // The field names are plain ASCII, so Latin-1 is enough for them; the captions are Chinese and
    // have to be decoded as UTF-8.
    for (const auto& [f, l] : labels)
        if (ds.fieldIndex(QString::fromLatin1(f)) >= 0)
            ds.setDisplayLabel(QString::fromLatin1(f), QString::fromUtf8(l));
}

/// The record dialog of an area.
class TSampleAreaDlg : public TEditComDlg {
public:
    TSampleAreaDlg(TMainDM& dm, MessageSeam& msg, QWidget* parent = nullptr) : TEditComDlg(dm, msg, parent) {
        setObjectName(QStringLiteral("CM_AreaDlgFrm"));
        setWindowTitle(QStringLiteral("片区"));
        // The area list and the wizard carry the same number, 2001.
        setProperty("Tag", 2001);
        setStatement(QStringLiteral("Test.areas"));
        auto* form = new QFormLayout(content);
        const std::pair<const char*, const char*> edits[] = {
            {"AreaCode", "区域代码"}, {"AreaName", "区域名称"}, {"AreaDesc", "说明"}, {"CompCode", "公司"}};
        for (const auto& [f, label] : edits) {
            auto* e = new QLineEdit(content);
            // The object name is the key edit() searches by, so it has to stay equal to the field
            // name bound below.
            e->setObjectName(QString::fromLatin1(f));
            form->addRow(QString::fromUtf8(label), e);
            bindField(e, QString::fromLatin1(f));
        }
    }
    // Labels come after the base call and only if the dataset is open by then; a dialog whose
    // dataset stayed closed is left unlabelled.
    void FormShow() override {
        TEditComDlg::FormShow();
        if (FDataSet->isActive())
            labelAreaFields(*FDataSet);
    }
    // Finds the editor by the object name given in the constructor, so edit("AreaName") returns
    // the name's editor. The result is null when no line edit has that name.
    QLineEdit* edit(const char* f) { return findChild<QLineEdit*>(QString::fromLatin1(f)); }
};

/// The area list (片区管理, 2001): add, modify, copy, delete through the area dialog.
class TSampleAreaFrm : public TQueryFrm {
public:
    TSampleAreaFrm(TMainDM& dm, MessageSeam& msg, QWidget* parent = nullptr) : TQueryFrm(dm, msg, parent) {
        setObjectName(QStringLiteral("CM_AreaFrm"));
        setWindowTitle(QStringLiteral("片区管理"));
        cdsDetail->setStatement(QStringLiteral("Test.areas"));
        dxDBGrid1->addColumn(QStringLiteral("AreaCode"), QStringLiteral("区域代码"), 80);
        dxDBGrid1->addColumn(QStringLiteral("AreaName"), QStringLiteral("区域名称"), 140);
        dxDBGrid1->addColumn(QStringLiteral("AreaDesc"), QStringLiteral("说明"), 200);
        dxDBGrid1->addColumn(QStringLiteral("CompCode"), QStringLiteral("公司"), 60);
        dxDBGrid1->setKeyField(QStringLiteral("AreaCode"));
        setActionTags(2001);
        // Copy gets a tag of its own, the window's 2001 followed by 001, and is made visible
        // explicitly, which the other three actions do not need here.
        actCopy->setProperty("Tag", 2001001);
        actCopy->setVisible(true);
        // The toolbar shows the actions in the order of this list.
        ToolBar4->addActions({actNew, actEdit, actCopy, actDel});
    }
    void cdsDetailAfterOpen() override { labelAreaFields(*cdsDetail); }
    // EditDlg has to be set before the base call, which gets the mode and key unchanged and works
    // with the dialog it finds. The dialog is a child of this window, so Qt deletes it with the
    // window at the latest.
    void LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& key) override {
        EditDlg = new TSampleAreaDlg(dm(), messages(), this);
        TQueryFrm::LoadEditDlg(mode, dlgMode, key);
    }
};

/// The book list (抄表册管理, 2002) beside the tree of areas and books.
class TSampleBooksFrm : public TTreeQueryFrm {
public:
    TSampleBooksFrm(TMainDM& dm, MessageSeam& msg, QWidget* parent = nullptr) : TTreeQueryFrm(dm, msg, parent) {
        setObjectName(QStringLiteral("CM_BooksFrm"));
        setWindowTitle(QStringLiteral("抄表册管理"));
        cdsDetail->setStatement(QStringLiteral("Test.books"));
        dxDBGrid1->addColumn(QStringLiteral("AreaCode"), QStringLiteral("区域代码"), 80);
        dxDBGrid1->addColumn(QStringLiteral("BookCode"), QStringLiteral("册号"), 60);
        dxDBGrid1->addColumn(QStringLiteral("BookName"), QStringLiteral("册名"), 140);
        dxDBGrid1->addColumn(QStringLiteral("EmpCode"), QStringLiteral("抄表员"), 80);
        dxDBGrid1->setKeyField(QStringLiteral("BookCode"));
        setActionTags(2002);
        ToolBar4->addActions({actNew, actEdit, actDel});
        RzGroup1->setCaption(QStringLiteral("片区与抄表册"));
        cdsMaster->setStatement(QStringLiteral("Test.areaTree"));
        dxDBTreeMaster->addColumn(QStringLiteral("NodeName"), QStringLiteral("名称"), 180);
        // The first name is the field that identifies a node, the second the field that names its
        // parent; the operator tree below uses the same order.
        dxDBTreeMaster->setTreeFields(QStringLiteral("NodeID"), QStringLiteral("ParentID"));
        RzGroup2->setCaption(QStringLiteral("操作员"));
        cdsMaster2->setStatement(QStringLiteral("Test.operators"));
        dxDBTreeList1->addColumn(QStringLiteral("suUserName"), QStringLiteral("姓名"), 120);
        dxDBTreeList1->setTreeFields(QStringLiteral("suUserCode"), QStringLiteral("suComanyCode"));
        // The heir's own use of the tree: its row narrows the list.
        connect(cdsMaster, &ClientDataSet::currentChanged, this, [this] { treeClicked(); });
    }
    // Hangs on currentChanged, so it answers a change of row however it came about, not only a
    // mouse click. It turns the current tree row into a condition and reopens the list with it.
    void treeClicked() {
        // With no tree row to read, or before the list has a connection to open on, the list is
        // left as it is.
        if (!cdsMaster->isActive() || cdsMaster->isEmpty() || !cdsDetail->connection())
            return;
        const QString area = cdsMaster->fieldByName(QStringLiteral("NodeArea")).asString();
        const QString book = cdsMaster->fieldByName(QStringLiteral("NodeBook")).asString();
        Condition where = Condition::eq(QStringLiteral("AreaCode"), area);
        // An area node has no book, so the area condition stands alone; a book node adds its own.
        // NodeArea "01" with an empty NodeBook lists AreaCode = "01", and with NodeBook "05" only
        // the rows that also have BookCode = "05".
        if (!book.isEmpty())
            where = Condition::all({where, Condition::eq(QStringLiteral("BookCode"), book)});
        // The condition is replaced while the list is closed, so that the following open fetches
        // with the new one.
        cdsDetail->close();
        cdsDetail->setWhere(where);
        cdsDetail->open();
    }
};

/// An operator picker (操作员选择).
class TSampleOperatorsDlg : public TDlgQueryFrm {
public:
    // Reads the same statement as the operator tree of TSampleBooksFrm, but shows it as a flat
    // grid keyed by the user code.
    TSampleOperatorsDlg(TMainDM& dm, MessageSeam& msg, QWidget* parent = nullptr) : TDlgQueryFrm(dm, msg, parent) {
        setObjectName(QStringLiteral("UsersQueryDlgFrm"));
        setWindowTitle(QStringLiteral("操作员选择"));
        setProperty("Tag", 1004);
        cdsDetail->setStatement(QStringLiteral("Test.operators"));
        dxDBGrid1->addColumn(QStringLiteral("suUserCode"), QStringLiteral("代码"), 80);
        dxDBGrid1->addColumn(QStringLiteral("suUserName"), QStringLiteral("姓名"), 120);
        dxDBGrid1->setKeyField(QStringLiteral("suUserCode"));
    }
};

// Mixes fields of the group with fields of its lines; the presence check picks those a given
// dataset has, so the same call works for the head, the lines and the group list.
inline void labelGroupFields(ClientDataSet& ds) {
    const std::pair<const char*, const char*> labels[] = {
        {"sgGroupCode", "组代码"}, {"sgGroupName", "组名称"}, {"sgGroupParent", "上级组"},
        {"sgGroupType", "组类型"}, {"sgfFunCode", "功能代码"}, {"sugUserCode", "操作员"},
        {"sugUserName", "姓名"}};
    for (const auto& [f, l] : labels)
        if (ds.fieldIndex(QString::fromLatin1(f)) >= 0)
            ds.setDisplayLabel(QString::fromLatin1(f), QString::fromUtf8(l));
}

/// The group document (操作组): the group and its rights as lines.
template <class Base> class TSampleGroupDocBase : public Base {
public:
    // Base depends on the template parameter, so inherited members are reachable only through
    // this->. A class used as Base must offer all those named here, among them FDataSet,
    // cdsDetail, pnlMaster, dxDBGrid1, actNew, bindField and mode.
    TSampleGroupDocBase(TMainDM& dm, MessageSeam& msg, QWidget* parent = nullptr) : Base(dm, msg, parent) {
        this->setObjectName(QStringLiteral("SY_GroupDlgFrm"));
        this->setWindowTitle(QStringLiteral("操作组"));
        this->setProperty("Tag", 1004);
        this->setStatement(QStringLiteral("Test.groupDoc"));
        this->cdsDetail->setStatement(QStringLiteral("Test.groupGrants"));
        // Ties the lines to the head: sgGroupCode is the head's field, sgfGroupCode the matching
        // one in the lines.
        this->FDataSet->addDetail(this->cdsDetail, QStringLiteral("sgGroupCode"), QStringLiteral("sgfGroupCode"));
        auto* form = new QFormLayout(this->pnlMaster);
        const std::pair<const char*, const char*> edits[] = {
            {"sgGroupCode", "组代码"}, {"sgGroupName", "组名称"}, {"sgGroupParent", "上级组"}, {"sgGroupType", "组类型"}};
        for (const auto& [f, label] : edits) {
            auto* e = new QLineEdit(this->pnlMaster);
            e->setObjectName(QString::fromLatin1(f));
            form->addRow(QString::fromUtf8(label), e);
            this->bindField(e, QString::fromLatin1(f));
        }
        this->dxDBGrid1->addColumn(QStringLiteral("sgfFunCode"), QStringLiteral("功能代码"), 100);
    }
    // The order matters: the line condition is set before the base hook, the line labels and the
    // required flag after it. For an opened group with code 3 the condition is sgfGroupCode = 3.
    void FDataSetAfterOpen() override {
        labelGroupFields(*this->FDataSet);
        // The lines of the opened document only (none for a new one).
        const Condition lines = this->mode() == EditModeKind::Add
                                    ? Condition::none()
                                    : Condition::eq(QStringLiteral("sgfGroupCode"),
                                                    this->FDataSet->fieldByName(QStringLiteral("sgGroupCode")).value());
        // Lines that are already open keep the condition they were opened with.
        if (!this->cdsDetail->isActive())
            this->cdsDetail->setWhere(lines);
        Base::FDataSetAfterOpen();
        labelGroupFields(*this->cdsDetail);
        // addLine fills this field before it posts for the same reason.
        this->cdsDetail->setFieldRequired(QStringLiteral("sgfFunCode"), true);
    }
    // The word template is needed because findChild belongs to a dependent base; without it the
    // compiler would read the < as a comparison. Null when no editor has the name.
    QLineEdit* edit(const char* f) { return this->template findChild<QLineEdit*>(QString::fromLatin1(f)); }
    /// A line with a function code.
    void addLine(int code) {
        // Goes through the window's own action instead of adding a row directly. The action has to
        // be enabled: a disabled QAction ignores trigger(), and there would be no new line to take
        // the code.
        this->actNew->trigger();
        this->cdsDetail->fieldByName(QStringLiteral("sgfFunCode")).setValue(code);
        this->cdsDetail->post();
    }
};

using TSampleGroupDlg = TSampleGroupDocBase<TMDComFrm>;

/// The same document with the group's members on a second tab.
class TSampleGroupTabDlg : public TSampleGroupDocBase<TMDTabComFromFrm> {
public:
    // The template's constructor has already set up the head and the first tab, so only the second
    // tab is configured here.
    TSampleGroupTabDlg(TMainDM& dm, MessageSeam& msg, QWidget* parent = nullptr)
        : TSampleGroupDocBase<TMDTabComFromFrm>(dm, msg, parent) {
        cdsDetail2->setStatement(QStringLiteral("Test.groupMembers"));
        // A second detail on the same head field; rights and members both follow sgGroupCode.
        FDataSet->addDetail(cdsDetail2, QStringLiteral("sgGroupCode"), QStringLiteral("sugGroupCode"));
        dxDBGrid2->addColumn(QStringLiteral("sugUserCode"), QStringLiteral("操作员"), 100);
        dxDBGrid2->addColumn(QStringLiteral("sugUserName"), QStringLiteral("姓名"), 100);
    }
    // Sets the members' condition first, then calls the template's version, which sets the one for
    // the rights and calls the form's own hook. Both conditions are thus in place before the
    // form's hook runs.
    void FDataSetAfterOpen() override {
        if (!cdsDetail2->isActive())
            cdsDetail2->setWhere(mode() == EditModeKind::Add
                                     ? Condition::none()
                                     : Condition::eq(QStringLiteral("sugGroupCode"),
                                                     FDataSet->fieldByName(QStringLiteral("sgGroupCode")).value()));
        TSampleGroupDocBase<TMDTabComFromFrm>::FDataSetAfterOpen();
    }
};

/// The group list that edits through the group document ("MD").
class TSampleGroupsFrm : public TQueryFrm {
public:
    TSampleGroupsFrm(TMainDM& dm, MessageSeam& msg, QWidget* parent = nullptr) : TQueryFrm(dm, msg, parent) {
        setObjectName(QStringLiteral("SY_GroupsFrm"));
        setWindowTitle(QStringLiteral("操作组管理"));
        // Goes together with LoadEditDlg below, which fills MDComFrm; the area list leaves DlgMode
        // alone and fills EditDlg.
        DlgMode = QStringLiteral("MD");
        cdsDetail->setStatement(QStringLiteral("Test.groupDoc"));
        dxDBGrid1->addColumn(QStringLiteral("sgGroupCode"), QStringLiteral("组代码"), 80);
        dxDBGrid1->addColumn(QStringLiteral("sgGroupName"), QStringLiteral("组名称"), 120);
        dxDBGrid1->setKeyField(QStringLiteral("sgGroupCode"));
        setActionTags(1004);
    }
    void cdsDetailAfterOpen() override { labelGroupFields(*cdsDetail); }
    // As in the area list, the window is created before the base call, here the one-tab document.
    void LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& key) override {
        MDComFrm = new TSampleGroupDlg(dm(), messages(), this);
        TQueryFrm::LoadEditDlg(mode, dlgMode, key);
    }
};

/// A wizard (片区说明批量设置) that writes a description into the ticked areas:
/// Step0 explains, Step1 ticks areas, Step2 takes the text, Step3 reports.
class TSampleWizard : public TWizardFrm {
public:
    TSampleWizard(TMainDM& dm, MessageSeam& msg, QWidget* parent = nullptr) : TWizardFrm(dm, msg, parent) {
        setObjectName(QStringLiteral("CM_AreaWizardFrm"));
        setWindowTitle(QStringLiteral("片区说明批量设置"));
        setProperty("Tag", 2001);
        rpHeader->setText(QStringLiteral("批量设置片区说明"));
        areas = new ClientDataSet(this);
        // Selected is a field of the client dataset only, not a column of the areas, so ticking a
        // row needs nothing in the table.
        areas->addInternalCalcField(QStringLiteral("Selected"), FieldType::Boolean, QStringLiteral("选择"));
        areas->setStatement(QStringLiteral("Test.areas"));
        dsDetail = areas;
        auto* intro = new QVBoxLayout(Step0);
        intro->addWidget(new QLabel(QStringLiteral("本向导为选中的片区设置说明。"), Step0));
        auto* pick = new QVBoxLayout(Step1);
        grid = new DBGrid(Step1);
        grid->setObjectName(QStringLiteral("dxDBGrid1"));
        grid->setDataSet(areas);
        grid->addColumn(QStringLiteral("Selected"), QStringLiteral("选择"), 40);
        grid->addColumn(QStringLiteral("AreaCode"), QStringLiteral("区域代码"), 80);
        grid->addColumn(QStringLiteral("AreaName"), QStringLiteral("区域名称"), 120);
        pick->addWidget(grid);
        auto* text = new QFormLayout(Step2);
        desc = new QLineEdit(Step2);
        desc->setObjectName(QStringLiteral("edtDesc"));
        text->addRow(QStringLiteral("说明"), desc);
        auto* done = new QVBoxLayout(Step3);
        lblResult = new QLabel(Step3);
        lblResult->setObjectName(QStringLiteral("lblResult"));
        done->addWidget(lblResult);
        actCancel->setVisible(true);
        bindAction(actNextStep, [this] { nextStep(); });
        // Going back changes only the page. The dataset stays open, so returning from step 2 to
        // step 1 finds the same rows.
        bindAction(actPriorStep, [this] { setStep(step() - 1); });
    }
    // Each case does the work of leaving the current step and then moves on; a case that returns
    // early keeps the user where they are.
    void nextStep() {
        switch (step()) {
        case 0:
            areas->setConnection(&dm().connection());
            // Closing first makes a second pass from step 0 read the areas afresh.
            areas->close();
            areas->open();
            labelAreaFields(*areas);
            setStep(1);
            break;
        case 1:
            // The filter serves as a test here: with two of five areas ticked two rows remain and
            // the wizard moves on, with none ticked the dataset looks empty.
            areas->setFilter(QStringLiteral("Selected =1"));
            areas->setFiltered(true);
            if (areas->isEmpty()) {
                // The filter has to go before returning, or the grid would stay empty with nothing
                // left to tick.
                areas->setFiltered(false);
                ShowHint(messages(), QStringLiteral("请选择片区。"));
                return;
            }
            // Removed here too, so that going back shows all areas and not just the ticked ones.
            areas->setFiltered(false);
            setStep(2);
            break;
        case 2: {
            int worked = 0;
            areas->setFilter(QStringLiteral("Selected =1"));
            areas->setFiltered(true);
            QStringList codes;
            // Only AreaDesc is changed, never the filtered field Selected, so an edited row stays
            // in the filter and the loop reaches every ticked area. An empty text is accepted and
            // written as it is.
            for (areas->first(); !areas->eof(); areas->next()) {
                codes << areas->fieldByName(QStringLiteral("AreaCode")).asString();
                areas->edit();
                areas->fieldByName(QStringLiteral("AreaDesc")).setValue(desc->text());
                areas->post();
            }
            areas->setFiltered(false);
            // Only an answer of 0 counts as saved. Otherwise nothing is logged, worked stays 0 and
            // step 3 reports 0 areas; two saved areas give two log entries and a count of 2.
            if (areas->applyUpdates(0) == 0) {
                for (const QString& c : std::as_const(codes)) {
                    support().log(Tag(), QStringLiteral("设置片区说明:") + c);
                    ++worked;
                }
            }
            lblResult->setText(QStringLiteral("共设置 %1 个片区。").arg(worked));
            setStep(3);
            break;
        }
        // From step 3 on, Next closes the wizard with the accepted result.
        default:
            accept();
        }
    }
    // Owned by the wizard through its Qt parent. It is created in the constructor but opened only
    // when step 0 is left.
    ClientDataSet* areas = nullptr;
    DBGrid* grid = nullptr;
    QLineEdit* desc = nullptr;
    QLabel* lblResult = nullptr;
};

} // namespace aq::test
