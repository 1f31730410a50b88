/*
 * Lets the user search meters in an upper list and gather them one at a time in a lower one. The
 * search side fills cdsDetail; ActSelectExecute checks its current row and copies it field by
 * field into cdsTemp. That dataset is opened with a condition that matches no row and then made
 * writable, so its rows come from picks alone. openPicked does this on showing the form and again
 * before a pick if the first attempt failed. Searching anew replaces the upper list and leaves the
 * picks as they are.
 */
#include "MainFrm/pickers/MeterQueryDlgFrm.h"

#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace aq {

using namespace pickers;

namespace {

const std::pair<const char*, const char16_t*> kShown[] = {
    {"IsBig", u"监控"},        {"Enabled", u"销户"},       {"ReMove", u"拆表"},
    {"MeterNo", u"水表编号"},  {"MeterName", u"表名"},     {"FixAddr", u"安装地址"},
    {"SuppliersName", u"厂商"}, {"CaliberName", u"口径"},  {"StateName", u"状态"}};

void addColumns(DBGrid* grid) {
    // The QByteArray wrapper makes these comparisons go by text; comparing the bare char pointers
    // would compare addresses. MeterNo and FixAddr get width 120, the other columns 60.
    for (const auto& [field, caption] : kShown)
        grid->addColumn(QString::fromLatin1(field), QString::fromUtf16(caption),
                        QByteArray(field) == "MeterNo" || QByteArray(field) == "FixAddr" ? 120 : 60);
    grid->setKeyField(QStringLiteral("MeterNo"));
}

void labelFields(ClientDataSet* ds) {
    for (const auto& [field, caption] : kShown)
        if (ds->fieldIndex(QString::fromLatin1(field)) >= 0)
            ds->setDisplayLabel(QString::fromLatin1(field), QString::fromUtf16(caption));
    if (ds->fieldIndex(QStringLiteral("CompanyCode")) >= 0)
        ds->setDisplayLabel(QStringLiteral("CompanyCode"), QStringLiteral("公司代码"));
}

} // namespace

TMeterQueryDlgFrm::TMeterQueryDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TPickerDlgFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("MeterQueryDlgFrm"));
    setWindowTitle(QStringLiteral("水表查询"));

    dxDBTreeMaster->addColumn(QStringLiteral("AreaOrBookName"), QStringLiteral("区册"), 180);
    dxDBTreeMaster->setTreeFields(QStringLiteral("KeyID"), QStringLiteral("ParentID"));

    // The base constructor shows the tick column; here rows are picked by copying them, so it is
    // hidden again.
    dxDBGrid1->setColumnVisible(tickColumn(), false);
    addColumns(dxDBGrid1);

    // The picked meters below the list.
    cdsTemp = new ClientDataSet(this);
    cdsTemp->setObjectName(QStringLiteral("cdsTemp"));
    // The same statement as the upper list uses, so that the copy in ActSelectExecute finds its
    // fields by name.
    cdsTemp->setStatement(meterFilesStatement());
    auto* client = static_cast<QVBoxLayout*>(Panel1->layout());
    // The grid leaves Panel1's layout before it moves into the splitter, which then takes its
    // place at the end of that layout, below the search row the base put at index 0.
    client->removeWidget(dxDBGrid1);
    Splitter2 = new QSplitter(Qt::Vertical, Panel1);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    dxDBGrid1->setParent(Splitter2);
    Splitter2->addWidget(dxDBGrid1);
    dxDBGrid2 = new DBGrid(Splitter2);
    dxDBGrid2->setObjectName(QStringLiteral("dxDBGrid2"));
    dxDBGrid2->setDataSet(cdsTemp);
    dxDBGrid2->setRowHeight(20);
    addColumns(dxDBGrid2);
    Splitter2->addWidget(dxDBGrid2);
    Splitter2->setSizes({300, 160});
    client->addWidget(Splitter2, 1);

    Label1->setText(QStringLiteral("水表编号"));
    Label2->setText(QStringLiteral("用户名称"));
    Label3->setText(QStringLiteral("用户地址"));
    Label4->hide();
    dxEdit4->hide();
    setSearchBoxes({{QStringLiteral("MeterNo"), QStringLiteral("请输入用户编号!")},
                    {QStringLiteral("FullName"), QStringLiteral("请输入用户名称!")},
                    {QStringLiteral("Address"), QStringLiteral("请输入用户地址!")}});
    ActMore->setVisible(false);
    // The button needs its own hide(): addSearchButton copies the action's visibility once, and
    // its change handler follows just the enabled state and the text.
    btnMore->hide();

    ActSelect = makeAction("ActSelect", QStringLiteral("选择"), QStringLiteral("选择"),
                           QKeySequence(Qt::CTRL | Qt::Key_S));
    ActDelAll = makeAction("ActDelAll", QStringLiteral("删除所有"), QStringLiteral("删除所有"));
    connect(ActSelect, &QAction::triggered, this, [this] { ActSelectExecute(); });
    connect(ActDelAll, &QAction::triggered, this, [this] { ActDelAllExecute(); });
    actDel->setProperty("Tag", 0);
    ToolBar4->addActions({ActSelect, actDel, ActDelAll});
}

void TMeterQueryDlgFrm::FormCreate() {
    TPickerDlgFrm::FormCreate();
    loadAreaTree(false);
}

void TMeterQueryDlgFrm::FormShow() {
    TPickerDlgFrm::FormShow();
    const QColor bar = ToolBar2->palette().color(QPalette::Window);
    dxDBGrid2->setBandColor(bar);
    dxDBGrid2->setHeaderColor(bar);
    // A failed opening is reported and the form still shows; the next pick calls openPicked again.
    // A lost connection is passed on to the caller.
    try {
        openPicked();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

void TMeterQueryDlgFrm::openPicked() {
    // Opening again would empty the list, so an open cdsTemp is left alone and keeps its picks.
    if (cdsTemp->isActive())
        return;
    if (!cdsTemp->connection())
        cdsTemp->setConnection(&m_dm.connection());
    // The columns of the list without its rows; picked rows are only kept here.
    cdsTemp->setWhere(Condition::none());
    cdsTemp->open();
    // Both the single fields and the dataset as a whole are unlocked, since ActSelectExecute
    // appends rows and writes into their fields.
    for (int f = 0; f < cdsTemp->fieldCount(); ++f)
        cdsTemp->setFieldReadOnly(cdsTemp->fieldInfo(f).def.name, false);
    cdsTemp->setReadOnly(false);
    // cdsDetailAfterOpen labels the upper list alone, so the picked list gets its captions here.
    labelFields(cdsTemp);
}

void TMeterQueryDlgFrm::cdsDetailAfterOpen() { labelFields(cdsDetail); }

void TMeterQueryDlgFrm::dxDBTreeMasterClick() {
    if (isBusy())
        return;
    const auto [kind, code] = currentNode();
    runSearch(QStringLiteral(" 正在处理数据, 请稍等..."), [&] {
        cdsDetail->close();
        cdsDetail->setFiltered(false);
        if (const std::optional<Condition> where = meterFilesTreeNode(kind, code))
            openList(meterFilesStatement(), *where);
    });
}

void TMeterQueryDlgFrm::ActFastExecute() {
    const Condition where = meterFilesQuick(scope(), dxEdit1->text(), dxEdit2->text(), dxEdit3->text());
    runSearch(QString(), [&] { openList(meterFilesStatement(), where); });
}

void TMeterQueryDlgFrm::searchBoxEnter(int index) {
    // A typed meter number is checked before the search or locate starts. An empty box skips the
    // check, so that the base method can show its own message for it.
    if (index == 0 && !dxEdit1->text().isEmpty()) {
        if (const std::optional<QString> refusal = meterNumberRefusal(dxEdit1->text())) {
            ShowHint(m_msg, *refusal);
            dxEdit1->setFocus();
            return;
        }
    }
    TPickerDlgFrm::searchBoxEnter(index);
}

void TMeterQueryDlgFrm::ActSelectExecute() {
    if (!hasCurrentRow())
        return;
    const auto text = [this](const char* field) {
        return cdsDetail->fieldByName(QString::fromLatin1(field)).asString();
    };
    const auto flag = [this](const char* field) {
        return cdsDetail->fieldByName(QString::fromLatin1(field)).asBoolean();
    };
    const QString meterNo = text("MeterNo");
    // The refusal is decided before cdsTemp is touched, so a refused meter leaves the picks
    // unchanged.
    if (const std::optional<QString> refusal = meterPickRefusal(m_dm.vars().CurCompCode, meterNo, text("CompanyCode"),
                                                                flag("Enabled"), flag("ReMove"), flag("IsBig"))) {
        ShowHint(m_msg, *refusal);
        return;
    }
    try {
        openPicked();
        // A meter picked before ends the pick here, without a message and before a row is
        // appended.
        if (cdsTemp->locate(QStringLiteral("MeterNo"), {meterNo}))
            return;
        const int row = cdsDetail->currentRow();
        cdsTemp->append();
        // Copies by name, not by position: if a field is number 0 in cdsTemp and number 4 in
        // cdsDetail, from is 4. A field the upper list lacks gets no value here.
        for (int f = 0; f < cdsTemp->fieldCount(); ++f) {
            const QString name = cdsTemp->fieldInfo(f).def.name;
            const int from = cdsDetail->fieldIndex(name);
            if (from >= 0)
                cdsTemp->field(f).setValue(cdsDetail->valueAt(row, from));
        }
        cdsTemp->post();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        // An error between append and post leaves a half-filled row in Insert state; cancel drops
        // it before the message appears, so it never counts as a pick.
        if (cdsTemp->state() == ClientDataSet::State::Insert)
            cdsTemp->cancel();
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

void TMeterQueryDlgFrm::actDelExecute() {
    if (cdsTemp->isActive() && !cdsTemp->isEmpty())
        cdsTemp->remove();
}

void TMeterQueryDlgFrm::SetActionsEnabled(bool value) {
    TPickerDlgFrm::SetActionsEnabled(value);
    // Must follow the base call, so that true is the last value set whatever the base chose for
    // this action.
    actDel->setEnabled(true);
}

void TMeterQueryDlgFrm::ActDelAllExecute() {
    if (!cdsTemp->isActive())
        return;
    // Display updates are held back while the rows go one by one; each round returns to the first
    // row, until none is left.
    cdsTemp->disableControls();
    while (!cdsTemp->isEmpty()) {
        cdsTemp->first();
        cdsTemp->remove();
    }
    cdsTemp->enableControls();
}

} // namespace aq
