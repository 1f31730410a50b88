/*
 * Edits one stock bill, a header with its material lines, for four kinds: stock-in, stock-out,
 * transfer and count. The constructor builds the controls and grid columns the kind needs, and
 * FormShow fills the choice boxes before the bill is shown and gives a new bill its defaults.
 * Lines come from a picker, a typed code, a warehouse's stock or a project's budget. Header values
 * live both in the controls and in FDataSet: storeControls() must run before the fields are read
 * or changed, and loadControls() after they are written. BitBtn1Click checks the bill before the
 * base class saves it.
 */
#include "MainFrm/projects/CK_BillDlgFrm.h"
#include "MainFrm/projects/PR_PricedDlgFrm.h"
#include "MainFrm/projects/PR_QueryDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FieldBindings.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "platform/common/Condition.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <memory>
#include <QAction>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>

namespace aq {

namespace {
// The bill type that ties a bill to a project. It is compared with the type box's item data: a
// match enables the project controls and makes BitBtn1Click demand a project number.
const QString kProjectType = QStringLiteral("002");
}

// m_def, chosen by the kind, supplies the statements, field names and captions used below. Some
// controls exist for certain kinds only: cbToCK for a transfer, cbType and edtProject for stock-in
// and stock-out, btnProject and the customer fields for stock-out. Code shared by the kinds must
// therefore test the pointer or the kind before it uses one of them.
TCK_BillDlgFrm::TCK_BillDlgFrm(TMainDM& dm, MessageSeam& messages, StockBill kind, QWidget* parent)
    : TMDComFrm(dm, messages, parent), m_def(stockBillDef(kind)) {
    setObjectName(m_def.dlgName);
    setWindowTitle(m_def.dlgCaption);
    setProperty("Tag", m_def.code);
    setStatement(m_def.billStatement);
    cdsDetail->setStatement(m_def.linesStatement);
    // The lines' table is named after the master's, with "Master" replaced by "Details":
    // StockMaster would give StockDetails. The copy is needed because replace() changes the string
    // in place.
    QString lines = m_def.master;
    cdsDetail->setUpdateTable(lines.replace(QStringLiteral("Master"), QStringLiteral("Details")));
    // Header and lines are joined on the bill number, which has the same field name in both;
    // findOrAppend copies it into each new line.
    FDataSet->addDetail(cdsDetail, m_def.key, m_def.key);
    cdsCKInfo = new ClientDataSet(this);
    cdsCKInfo->setStatement(QStringLiteral("PR.ckInfo"));
    cdsType = new ClientDataSet(this);
    // A transfer and a count get a statement here too, but FormShow opens this dataset only for
    // kinds that have a type.
    cdsType->setStatement(m_def.kind == StockBill::In ? QStringLiteral("CK.inBillTypes")
                                                     : QStringLiteral("CK.outBillTypes"));

    const bool in = m_def.kind == StockBill::In, out = m_def.kind == StockBill::Out;
    const bool move = m_def.kind == StockBill::Move, adv = m_def.kind == StockBill::Adv;
    auto* grid = new QGridLayout(pnlMaster);
    int row = 0, col = 0;
    // Lays out label and field pairs, three to a row. Pair col takes the grid columns col * 2 and
    // col * 2 + 1, and a wider field also covers the columns of the pairs it replaces. The
    // customer address has span 2 at col 1: its label is in column 2, its field covers columns 3
    // to 5, and col becomes 3, which starts a new row. The span must fit into what is left of the
    // row, as nothing here checks it.
    const auto place = [&](const QString& label, QWidget* w, int span = 1) {
        auto* l = new QLabel(label, pnlMaster);
        l->setBuddy(w);
        grid->addWidget(l, row, col * 2);
        grid->addWidget(w, row, col * 2 + 1, 1, span * 2 - 1);
        col += span;
        if (col >= 3) {
            col = 0;
            ++row;
        }
    };
    const auto combo = [this](const char* name) {
        auto* c = new QComboBox(pnlMaster);
        c->setObjectName(QString::fromLatin1(name));
        // The items show a name with its code but carry the code alone as data; the property marks
        // the box for FieldBindings accordingly.
        c->setProperty(FieldBindings::kStoresItemData, true);
        return c;
    };
    const QString word = in ? QStringLiteral("入库") : out ? QStringLiteral("出库") : move ? QStringLiteral("调拨")
                                                                                      : QStringLiteral("盘点");
    edtNo = new QLineEdit(pnlMaster);
    edtNo->setObjectName(QStringLiteral("edtNo"));
    edtNo->setEnabled(false); // numbers come from the server, never typed
    place(word + QStringLiteral("单号"), edtNo);
    bindField(edtNo, m_def.key);
    edtDate = new QDateEdit(pnlMaster);
    edtDate->setObjectName(QStringLiteral("edtDate"));
    edtDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edtDate->setCalendarPopup(true);
    place(word + QStringLiteral("日期"), edtDate);
    bindField(edtDate, m_def.f("BillDate"));
    edtUser = new QLineEdit(pnlMaster);
    edtUser->setObjectName(QStringLiteral("edtUser"));
    edtUser->setReadOnly(true);
    place(QStringLiteral("经 手 人"), edtUser);
    bindField(edtUser, m_def.f("BillUser"));
    cbCK = combo("cbCK");
    place(in ? QStringLiteral("入 库 仓") : out ? QStringLiteral("出 库 仓") : move ? QStringLiteral("调 出 仓")
                                                                              : QStringLiteral("盘 点 仓"),
          cbCK);
    // A transfer has two warehouse fields with names of their own, so its source warehouse does
    // not go through m_def.f(). The last argument is the field's caption.
    bindField(cbCK, move ? QStringLiteral("MoveFromCKCode") : m_def.f("BillCKCode"),
              move ? QStringLiteral("调出仓库") : QStringLiteral("仓库"));
    if (move) {
        cbToCK = combo("cbToCK");
        place(QStringLiteral("调 入 仓"), cbToCK);
        bindField(cbToCK, QStringLiteral("MoveToCKCode"), QStringLiteral("调入仓库"));
    }
    if (in || out) {
        cbType = combo("cbType");
        place(word + QStringLiteral("类型"), cbType);
        bindField(cbType, m_def.f("BillType"), word + QStringLiteral("类型"));
        edtProject = new QLineEdit(pnlMaster);
        edtProject->setObjectName(QStringLiteral("edtProject"));
        edtProject->setEnabled(false);
        place(QStringLiteral("工程编号"), edtProject);
        bindField(edtProject, QStringLiteral("ProjectsNo"));
        // The signal also comes when code changes the index, so the project controls follow a type
        // loaded from the bill as well as one the operator picks.
        connect(cbType, &QComboBox::currentIndexChanged, this, [this] { FDataSetBillTypeChange(); });
    }
    if (out) {
        // The button picks the project (stock-out: with its budgeted
        // materials); a typed number is read by it. The audit checks the
        // project on the server.
        btnProject = new QPushButton(QStringLiteral("..."), pnlMaster);
        btnProject->setObjectName(QStringLiteral("btnProject"));
        btnProject->setEnabled(false);
        // Puts the button in column 6, to the right of the third pair, on the project field's row.
        // That field is the sixth pair, so place() has already moved on to row 2 with col 0, and 2
        // - 1 gives row 1. Adding or removing a control above changes these numbers.
        grid->addWidget(btnProject, row == 0 ? 0 : row - (col == 0 ? 1 : 0), 6);
        connect(btnProject, &QPushButton::clicked, this, [this] { dxDBButtonEdit1ButtonClick(); });
        edtCustName = new QLineEdit(pnlMaster);
        edtCustName->setObjectName(QStringLiteral("edtCustName"));
        place(QStringLiteral("客户名称"), edtCustName);
        bindField(edtCustName, QStringLiteral("CustName"));
        edtCustAddr = new QLineEdit(pnlMaster);
        edtCustAddr->setObjectName(QStringLiteral("edtCustAddr"));
        place(QStringLiteral("客户地址"), edtCustAddr, 2);
        bindField(edtCustAddr, QStringLiteral("CustAddrss"));
    }
    // The remark spans a whole row, so a partly filled one is closed first. A count has placed
    // four pairs and stands at row 1, col 1, so the remark goes to row 2; a stock-out has just
    // filled its row and needs no step.
    if (col != 0) {
        col = 0;
        ++row;
    }
    edtDesc = new QLineEdit(pnlMaster);
    edtDesc->setObjectName(QStringLiteral("edtDesc"));
    place(QStringLiteral("备注"), edtDesc, 3);
    bindField(edtDesc, m_def.f("BillDesc"));
    lblPrompt = new QLabel(m_def.prompt, pnlMaster);
    grid->addWidget(lblPrompt, row + 1, 0, 1, 6);

    // The lines.
    cdsDetail->addCalculatedField(
        QStringLiteral("MaterialTotail"), FieldType::Decimal,
        [](const RecordRef& r) -> QVariant {
            // A price of 12.50 and a quantity of 4 give an amount of 50, which the grid's footer
            // adds up.
            return decimalProduct(r.value(QStringLiteral("MaterialPrice")), r.value(QStringLiteral("Quantity")));
        },
        QStringLiteral("金额"));
    if (adv)
        cdsDetail->addCalculatedField(
            QStringLiteral("ChaQuantity"), FieldType::Decimal,
            [](const RecordRef& r) -> QVariant {
                // Counted minus book: 8 counted against 10 in the books gives -2, a shortage; a
                // positive value is a surplus.
                return QVariant::fromValue(decimalOf(r.value(QStringLiteral("AdvQuantity"))) -
                                           decimalOf(r.value(QStringLiteral("Quantity"))));
            },
            QStringLiteral("盈亏数量"));
    const int code = dxDBGrid1->addColumn(QStringLiteral("MaterialNo"), QStringLiteral("品种代码"), 100);
    dxDBGrid1->setColumnFooter(code, SummaryKind::Count, QStringLiteral("共:#0 条"));
    dxDBGrid1->addColumn(QStringLiteral("MaterialName"), QStringLiteral("品种名称"), 140);
    dxDBGrid1->addColumn(QStringLiteral("MaterialSpecification"), QStringLiteral("规格"), 90);
    dxDBGrid1->addColumn(QStringLiteral("MaterialUnit"), QStringLiteral("单位"), 50);
    const int price = dxDBGrid1->addColumn(QStringLiteral("MaterialPrice"), QStringLiteral("单价"), 80);
    // In a count, Quantity is the book quantity and AdvQuantity the counted one; in the other
    // kinds Quantity is the amount moved. BitBtn1Click chooses the field it checks by the same
    // rule.
    dxDBGrid1->addColumn(QStringLiteral("Quantity"), adv ? QStringLiteral("账面数量") : QStringLiteral("数量"), 80);
    if (adv) {
        dxDBGrid1->addColumn(QStringLiteral("AdvQuantity"), QStringLiteral("盘点数量"), 80);
        dxDBGrid1->addColumn(QStringLiteral("ChaQuantity"), QStringLiteral("盈亏数量"), 80);
    }
    const int amount = dxDBGrid1->addColumn(QStringLiteral("MaterialTotail"), QStringLiteral("金额"), 90);
    dxDBGrid1->setColumnFooter(amount, SummaryKind::Sum);
    dxDBGrid1->setShowFooter(true);
    if (adv) {
        // Hidden only from view: the lines of a count still receive a price when they are filled.
        dxDBGrid1->setColumnVisible(price, false);
        dxDBGrid1->setColumnVisible(amount, false);
    }

    actPick = new QAction(QStringLiteral("选取"), this);
    actPick->setObjectName(QStringLiteral("actPick"));
    connect(actPick, &QAction::triggered, this, [this] { dxDBGrid1MaterialNoButtonClick(); });
    ToolBar3->addAction(actPick);
    if (in) {
        ActLookCK = new QAction(QStringLiteral("查看库存"), this);
        ActLookCK->setObjectName(QStringLiteral("ActLookCK"));
        connect(ActLookCK, &QAction::triggered, this, [this] { ActLookCKExecute(); });
        ToolBar3->addAction(ActLookCK);
    }
    if (adv) {
        ActAutoAdd = new QAction(QStringLiteral("自动"), this);
        ActAutoAdd->setObjectName(QStringLiteral("ActAutoAdd"));
        connect(ActAutoAdd, &QAction::triggered, this, [this] { ActAutoAddExecute(); });
        ToolBar3->addAction(ActAutoAdd);
    }
    BitBtn1->setText(QStringLiteral("保存"));
    // A typed code is looked up once the cell's edit reached the line.
    connect(cdsDetail, &ClientDataSet::rowChanged, this, [this] {
        // The zero timer runs the lookup from the event loop, after the dataset has finished its
        // own change. Editing and posting the line directly inside rowChanged would re-enter the
        // dataset in the middle of that change.
        QTimer::singleShot(0, this, [this] { dxDBGrid1Edited(); });
    });
}

// The order matters. The boxes are filled before the base class shows the bill, because a stored
// code can only select an item that exists. The defaults of a new bill come after it, since they
// need an active FDataSet and take the first warehouse from the filled box.
void TCK_BillDlgFrm::FormShow() {
    // The lists the boxes offer, before the bill is shown in them.
    const CommonVar& v = m_dm.vars();
    if (m_dm.CB_SY.connected()) {
        // The type list is null for kinds without a type and is skipped. Each list has its own
        // try, so when one fails the error is told and the other is still loaded.
        for (ClientDataSet* ds : {cdsCKInfo, m_def.hasType() ? cdsType : nullptr}) {
            if (!ds)
                continue;
            ds->close();
            ds->setConnection(&m_dm.connection());
            try {
                ds->open();
                ds->fetchAll();
            } catch (const std::exception& e) {
                ShowHintError(m_msg, QString::fromUtf8(e.what()));
            }
        }
    }
    // Fills a box from a dataset: a warehouse named Main with code 01 is shown as "Main (01)" and
    // carries "01" as data. A box this kind lacks, or a dataset that did not open, is passed over.
    // The company filter works only when the query returns CompCode; it ignores case and
    // surrounding spaces, and an empty company lets every row through.
    const auto fill = [](QComboBox* box, ClientDataSet* ds, const char* text, const char* code,
                         const QString& company) {
        if (!box || !ds->isActive())
            return;
        box->clear();
        const int t = ds->fieldIndex(QString::fromLatin1(text));
        const int c = ds->fieldIndex(QString::fromLatin1(code));
        const int co = ds->fieldIndex(QStringLiteral("CompCode"));
        for (int r = 0; r < ds->recordCount(); ++r) {
            if (!company.isEmpty() && co >= 0 &&
                ds->valueAt(r, co).toString().trimmed().compare(company, Qt::CaseInsensitive) != 0)
                continue;
            box->addItem(ds->valueAt(r, t).toString().trimmed() + QStringLiteral(" (") +
                             ds->valueAt(r, c).toString().trimmed() + u')',
                         ds->valueAt(r, c).toString().trimmed());
        }
        // Qt selects the first item added to an empty box. Without this reset a warehouse or type
        // would look chosen before the bill's own value is loaded, and warehouse() would return
        // it.
        box->setCurrentIndex(-1);
    };
    // A count is taken only in a warehouse of the session's company.
    fill(cbCK, cdsCKInfo, "CKName", "CKCode",
         m_def.kind == StockBill::Adv ? v.CurCompCode.trimmed() : QString());
    fill(cbToCK, cdsCKInfo, "CKName", "CKCode", QString());
    fill(cbType, cdsType, "sType", "TypeCode", QString());
    if (m_def.kind == StockBill::Out && m_dm.CB_SY.connected()) {
        // Customer names already used on stock-out bills serve as typing suggestions only. An
        // error is therefore not told: the field stays usable, with the names read so far or none.
        ClientDataSet names;
        names.setConnection(&m_dm.connection());
        names.setStatement(QStringLiteral("CK.outBillCustNames"));
        QStringList list;
        try {
            names.open();
            names.fetchAll();
            const int f = names.fieldIndex(QStringLiteral("CustName"));
            for (int r = 0; r < names.recordCount(); ++r)
                if (!names.valueAt(r, f).toString().trimmed().isEmpty())
                    list << names.valueAt(r, f).toString().trimmed();
        } catch (const std::exception&) {
        }
        list.removeDuplicates();
        edtCustName->setCompleter(new QCompleter(list, edtCustName));
    }
    TMDComFrm::FormShow();
    CheckBox1->setVisible(false); // a saved bill closes the dialog
    // A bill opened for change keeps its stored values; only a new one gets a number and defaults.
    if (mode() == EditModeKind::Add && FDataSet->isActive())
        FDataSetNewRecord();
    // Called directly as well, because loading a bill whose type leaves the box's index as it was
    // sends no signal.
    FDataSetBillTypeChange();
}

// Sets which lines belong to the bill before the base class continues. A new bill has none to read
// yet and uses Condition::none(); an existing one selects them by its number. The dataset is
// closed first so that the new condition takes effect at the next open.
void TCK_BillDlgFrm::FDataSetAfterOpen() {
    cdsDetail->close();
    cdsDetail->setWhere(mode() == EditModeKind::Add ? Condition::none()
                                                    : Condition::eq(m_def.key, FDataSet->fieldByName(m_def.key).value()));
    if (m_def.kind == StockBill::In)
        FDataSet->setFieldRequired(m_def.f("BillType"), true);
    TMDComFrm::FDataSetAfterOpen();
}

// Gives a new bill its number and defaults. The number comes from the server's counter for this
// kind of bill and the session's company, and the same trimmed company code is written to the
// bill. The values go straight into FDataSet, so the controls know nothing of them until
// loadControls() at the end.
void TCK_BillDlgFrm::FDataSetNewRecord() {
    const CommonVar& v = m_dm.vars();
    const QString company = v.CurCompCode.trimmed();
    QString number;
    switch (m_def.kind) {
    case StockBill::In:
        number = m_dm.GetInBillMasterNo(company);
        break;
    case StockBill::Out:
        number = m_dm.GetOutBillMasterNo(company);
        break;
    case StockBill::Move:
        number = m_dm.GetMoveBillMasterNo(company);
        break;
    case StockBill::Adv:
        number = m_dm.GetAdvBillMasterNo(company);
        break;
    }
    FDataSet->fieldByName(m_def.key).setValue(number);
    QDate created = QDate::currentDate();
    if (m_def.kind == StockBill::In) {
        // Only a stock-in takes its creation date from the server. The first ten characters are
        // read as yyyy-MM-dd, which drops any time after them; if they do not parse, for example
        // because the answer is empty, the workstation's date stays.
        const QDate server = QDate::fromString(m_dm.GetServerDate().left(10), QStringLiteral("yyyy-MM-dd"));
        if (server.isValid())
            created = server;
    }
    FDataSet->fieldByName(QStringLiteral("CreateDate")).setValue(created.startOfDay());
    // The bill's own date is the workstation's day at midnight for every kind, whatever creation
    // date was chosen above.
    FDataSet->fieldByName(m_def.f("BillDate")).setValue(QDate::currentDate().startOfDay());
    FDataSet->fieldByName(QStringLiteral("CreateUser")).setValue(v.CurUserCode);
    FDataSet->fieldByName(m_def.f("BillUser")).setValue(v.CurUserCode);
    FDataSet->fieldByName(m_def.f("BillCompcode")).setValue(company);
    // The first warehouse offered; a new transfer starts with both empty.
    if (m_def.kind != StockBill::Move && cbCK->count() > 0)
        FDataSet->fieldByName(m_def.f("BillCKCode")).setValue(cbCK->itemData(0).toString());
    // Brings the new values into the controls. Without it they would still show the old state, and
    // the next storeControls() would write that back over the defaults.
    loadControls();
}

// The gate of the commands that change the bill: unless the header is being edited they return
// without a message.
bool TCK_BillDlgFrm::editing() { return logic().masterEditing(); }

// Reads the code from the box, not from the dataset, so it reflects the operator's latest choice;
// an empty string means that none is selected.
QString TCK_BillDlgFrm::warehouse() { return cbCK->currentIndex() < 0 ? QString() : cbCK->currentData().toString(); }

// The project controls are open only for the project type. With no type selected the item data is
// empty, which does not match, so they are disabled. A transfer and a count have no type box and
// return at once; the button exists for stock-out only.
void TCK_BillDlgFrm::FDataSetBillTypeChange() {
    if (!cbType)
        return;
    const bool project = cbType->currentData().toString() == kProjectType;
    edtProject->setEnabled(project);
    if (btnProject)
        btnProject->setEnabled(project);
}

// Makes the line of a material current and leaves it in edit or insert state; the caller sets the
// remaining fields and must post. The search ignores case, so "ab01" finds a line "AB01" and no
// second line is added. A new line gets the bill number and the material code here, while a found
// one keeps its own.
void TCK_BillDlgFrm::findOrAppend(const QString& materialNo) {
    cdsDetail->setReadOnly(false);
    if (!cdsDetail->isActive())
        cdsDetail->open();
    if (cdsDetail->locate(QStringLiteral("MaterialNo"), {materialNo}, ClientDataSet::CaseInsensitive)) {
        cdsDetail->edit();
    } else {
        cdsDetail->append();
        cdsDetail->fieldByName(m_def.key).setValue(FDataSet->fieldByName(m_def.key).value());
        cdsDetail->fieldByName(QStringLiteral("MaterialNo")).setValue(materialNo);
    }
}

// Writes picked materials into the lines, one post for each. Both a new line and one that was
// already there get the picked name, size, unit and price, and a quantity of 1 for the operator to
// adjust. An empty list, as after a cancelled picker, changes no line.
void TCK_BillDlgFrm::addMaterials(const QList<PickedMaterial>& rows, bool purchasePrice) {
    for (const PickedMaterial& m : rows) {
        findOrAppend(m.materialNo);
        cdsDetail->fieldByName(QStringLiteral("MaterialName")).setValue(m.name);
        cdsDetail->fieldByName(QStringLiteral("MaterialSpecification")).setValue(m.size);
        cdsDetail->fieldByName(QStringLiteral("MaterialUnit")).setValue(m.unit);
        cdsDetail->fieldByName(QStringLiteral("MaterialPrice"))
            .setValue(QVariant::fromValue(decimalOf(purchasePrice ? m.purchasePrice : m.salesPrice)));
        cdsDetail->fieldByName(QStringLiteral("Quantity")).setValue(QVariant::fromValue(Decimal::fromUnits(Decimal::kOne)));
        cdsDetail->post();
    }
    SetDetailActions();
}

// Runs the picker and returns the ticked rows, or an empty list when it is not accepted. The
// catalogue dialog is used through the stock lookup's type, so both kinds end in the same calls.
QList<PickedMaterial> TCK_BillDlgFrm::pick(bool catalogue, const QString& warehouse) {
    // The catalogue through the material picker, a warehouse's stock through
    // the stock lookup.
    std::unique_ptr<TMDlgQueryFrm> picker;
    if (catalogue) {
        picker = std::make_unique<TPR_MaterialsQueryDlgFrm>(m_dm, m_msg, this);
    } else {
        picker = std::make_unique<TMDlgQueryFrm>(m_dm, m_msg, this);
        // Set before the query below, so that the first rows shown are already those of this
        // warehouse.
        picker->PickCKCode = warehouse;
    }
    // Fills the picker before it appears. The unique_ptr deletes it on return; although this
    // dialog is its Qt parent, that is no double deletion, because a destroyed child removes
    // itself from its parent.
    picker->actQueryExecute();
    if (m_msg.execDialog(*picker) != QDialog::Accepted)
        return {};
    return picker->tickedRows();
}

// Adds lines through a picker. Stock-in and count choose from the catalogue; stock-out and
// transfer choose from the stock of the selected warehouse, since they take goods out of it.
// Stock-in uses the purchase price and the others the sales price. A count may pick before a
// warehouse is chosen, while the other kinds are stopped with a message.
void TCK_BillDlgFrm::dxDBGrid1MaterialNoButtonClick() {
    if (!editing())
        return;
    storeControls();
    switch (m_def.kind) {
    case StockBill::In:
    case StockBill::Out:
        if (warehouse().isEmpty()) {
            m_msg.showMessage(kHintCaption(), QStringLiteral("请选择仓库!"), MsgIcon::Information);
            return;
        }
        break;
    case StockBill::Move:
        if (warehouse().isEmpty()) {
            m_msg.showMessage(kHintCaption(), QStringLiteral("请选择调出仓库!"), MsgIcon::Information);
            return;
        }
        break;
    case StockBill::Adv:
        break;
    }
    const bool catalogue = m_def.kind == StockBill::In || m_def.kind == StockBill::Adv;
    addMaterials(pick(catalogue, warehouse()), m_def.kind == StockBill::In);
}

// The stock-in's second way to pick: from the warehouse's stock instead of the catalogue, but
// still at the purchase price.
void TCK_BillDlgFrm::ActLookCKExecute() {
    if (!editing())
        return;
    storeControls();
    addMaterials(pick(false, warehouse()), true);
}

// Completes a line whose material code was typed. It acts only on a current line that has a code
// but no name yet, so lines that were picked or already completed keep their price and quantity
// although rowChanged calls this for them too.
void TCK_BillDlgFrm::dxDBGrid1Edited() {
    if (!editing() || !cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    const QString code = cdsDetail->fieldByName(QStringLiteral("MaterialNo")).asString().trimmed();
    if (code.isEmpty() || !cdsDetail->fieldByName(QStringLiteral("MaterialName")).asString().trimmed().isEmpty())
        return;
    ClientDataSet found;
    found.setConnection(&m_dm.connection());
    found.setStatement(QStringLiteral("PR.materialByCode"));
    found.setWhere(Condition::eq(QStringLiteral("MaterialNo"), code));
    try {
        found.open();
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QString::fromUtf8(e.what()));
        return;
    }
    // The line is left as typed and has no name, so a later change to it starts the lookup again.
    if (found.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("  不存在此品种代码，请重新录入。 "));
        return;
    }
    // A typed code enters stock at the purchase price, as a picked one does.
    PickedMaterial m{found.fieldByName(QStringLiteral("MaterialNo")).asString().trimmed(),
                     found.fieldByName(QStringLiteral("MaterialName")).asString(),
                     found.fieldByName(QStringLiteral("MaterialSpecification")).asString(),
                     found.fieldByName(QStringLiteral("MaterialUnit")).asString(),
                     found.fieldByName(QStringLiteral("MenPrice")).value(),
                     found.fieldByName(QStringLiteral("MaterialPrice")).value()};
    // By the time the timer fires the grid may have posted the line, and then it must be put back
    // into edit state. A line still being edited or inserted is simply continued.
    if (cdsDetail->state() == ClientDataSet::State::Browse)
        cdsDetail->edit();
    // Replaces what was typed by the code as the catalogue stores it.
    cdsDetail->fieldByName(QStringLiteral("MaterialNo")).setValue(m.materialNo);
    cdsDetail->fieldByName(QStringLiteral("MaterialName")).setValue(m.name);
    cdsDetail->fieldByName(QStringLiteral("MaterialSpecification")).setValue(m.size);
    cdsDetail->fieldByName(QStringLiteral("MaterialUnit")).setValue(m.unit);
    cdsDetail->fieldByName(QStringLiteral("MaterialPrice"))
        .setValue(QVariant::fromValue(decimalOf(m_def.kind == StockBill::In ? m.purchasePrice : m.salesPrice)));
    cdsDetail->fieldByName(QStringLiteral("Quantity")).setValue(QVariant::fromValue(Decimal::fromUnits(Decimal::kOne)));
    cdsDetail->post();
}

// Fills a count with the whole stock of the chosen warehouse. Materials already listed are
// updated, not repeated, and their counted quantity goes back to the book quantity; lines for
// materials not in stock stay untouched.
void TCK_BillDlgFrm::ActAutoAddExecute() {
    if (!editing())
        return;
    // Keeps header input that is still only in the controls before the lines are changed.
    storeControls();
    const QString w = warehouse();
    if (w.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("  盘点仓库不能为空，请选择盘点仓库。 "));
        return;
    }
    ClientDataSet stock;
    stock.setConnection(&m_dm.connection());
    stock.setStatement(QStringLiteral("CK.quantity"));
    stock.setWhere(Condition::eq(QStringLiteral("CKCode"), w));
    try {
        stock.open();
        stock.fetchAll();
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QString::fromUtf8(e.what()));
        return;
    }
    if (stock.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("  盘点仓库中没任何商品，请先入库。 "));
        return;
    }
    for (stock.first(); !stock.eof(); stock.next()) {
        // The stock query names the code MeterialsNo, while the bill's lines call it MaterialNo.
        findOrAppend(stock.fieldByName(QStringLiteral("MeterialsNo")).asString().trimmed());
        for (const char* f : {"MaterialName", "MaterialSpecification", "MaterialUnit", "MaterialPrice"})
            cdsDetail->fieldByName(QString::fromLatin1(f)).setValue(stock.fieldByName(QString::fromLatin1(f)).value());
        // Counted starts as the book quantity: every line a difference of 0.
        const QVariant book = QVariant::fromValue(decimalOf(stock.fieldByName(QStringLiteral("Quantity")).value()));
        // A book quantity of 12 is written to both fields, so only lines the operator then changes
        // show a difference.
        cdsDetail->fieldByName(QStringLiteral("Quantity")).setValue(book);
        cdsDetail->fieldByName(QStringLiteral("AdvQuantity")).setValue(book);
        cdsDetail->post();
    }
    SetDetailActions();
}

// Copies a project's number and customer data into the header. The controls are stored first,
// because loadControls() at the end refreshes them from the dataset and would otherwise discard
// input not yet stored, such as a remark just typed.
void TCK_BillDlgFrm::setProject(const QString& number, const QVariant& name, const QVariant& address,
                                const QVariant& phone) {
    storeControls();
    // Fields can be set only in edit or insert state; a new bill may already be in one, so edit()
    // is called from Browse only.
    if (FDataSet->state() == ClientDataSet::State::Browse)
        FDataSet->edit();
    FDataSet->fieldByName(QStringLiteral("ProjectsNo")).setValue(number);
    FDataSet->fieldByName(QStringLiteral("CustName")).setValue(name);
    // The bill's field is spelled CustAddrss, unlike CustAddr in the project's data.
    FDataSet->fieldByName(QStringLiteral("CustAddrss")).setValue(address);
    FDataSet->fieldByName(QStringLiteral("CustPhone")).setValue(phone);
    loadControls();
}

// The project's budgeted materials become the bill's lines (found or
// appended by material; other lines stay). A project without a budget adds
// nothing.
void TCK_BillDlgFrm::copyBudget(const QString& project) {
    ClientDataSet budget;
    budget.setConnection(&m_dm.connection());
    budget.setStatement(QStringLiteral("CK.projectBudget"));
    budget.setWhere(Condition::eq(QStringLiteral("ProjectsNo"), project));
    try {
        budget.open();
        budget.fetchAll();
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QString::fromUtf8(e.what()));
        return;
    }
    // Budget quantities replace those in the lines and are not added to them: a line of 3 with a
    // budget of 10 becomes 10. Choosing the same project twice therefore does not double the lines
    // or their amounts.
    for (budget.first(); !budget.eof(); budget.next()) {
        findOrAppend(budget.fieldByName(QStringLiteral("MaterialNo")).asString().trimmed());
        for (const char* f : {"MaterialName", "MaterialSpecification", "MaterialUnit", "MaterialPrice", "Quantity"})
            cdsDetail->fieldByName(QString::fromLatin1(f)).setValue(budget.fieldByName(QString::fromLatin1(f)).value());
        cdsDetail->post();
    }
    SetDetailActions();
}

// Finds the project for the bill in one of two ways. A stock-out offers the picker first; when
// that returns nothing, the number in the project box is looked up instead, and an empty box ends
// the call.
void TCK_BillDlgFrm::dxDBButtonEdit1ButtonClick() {
    if (!editing() || !edtProject)
        return;
    // Stock-out issues a project's materials: the project from the picker,
    // its budget as the lines.
    if (m_def.kind == StockBill::Out) {
        if (const auto picked = TPR_QueryDlgFrm::pick(m_dm, m_msg, this)) {
            const QString number = picked->value(QStringLiteral("ProjectsNo")).toString().trimmed();
            setProject(number, picked->value(QStringLiteral("CustName")), picked->value(QStringLiteral("CustAddr")),
                       picked->value(QStringLiteral("Phone")));
            // The header is written before the budget is read, so if that read fails the project
            // stays on the bill and the lines are unchanged.
            copyBudget(number);
            return;
        }
    }
    // A typed number: the project read by it.
    const QString number = edtProject->text().trimmed();
    if (number.isEmpty())
        return;
    ClientDataSet project;
    project.setConnection(&m_dm.connection());
    project.setStatement(QStringLiteral("CK.project"));
    project.setWhere(Condition::eq(QStringLiteral("ProjectsNo"), number));
    try {
        project.open();
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QString::fromUtf8(e.what()));
        return;
    }
    // setProject is reached only for a number that was found, so an unknown one leaves the header
    // as it was.
    if (project.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("工程编号[%1]不存在,请检查!").arg(number));
        return;
    }
    setProject(number, project.fieldByName(QStringLiteral("CustName")).value(),
               project.fieldByName(QStringLiteral("CustAddr")).value(), project.fieldByName(QStringLiteral("Phone")).value());
    if (m_def.kind == StockBill::Out)
        copyBudget(number);
}

// Checks the bill and hands it to the base class to save. The controls are stored first because
// most checks read the dataset's fields. Each failed check tells the reason and returns, so
// nothing is saved and the dialog stays open with the input.
void TCK_BillDlgFrm::BitBtn1Click() {
    if (!editing())
        return;
    try {
        storeControls();
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + QString::fromUtf8(e.what()));
        return;
    }
    // hasType() must come first: it keeps the test away from cbType in a transfer or count, which
    // have no such box.
    if (m_def.hasType() && cbType->currentData().toString() == kProjectType &&
        FDataSet->fieldByName(QStringLiteral("ProjectsNo")).asString().trimmed().isEmpty()) {
        ShowHint(m_msg, m_def.kind == StockBill::In
                            ? QStringLiteral("入库类型为工程退料时,工程编号不能为空，请检查!")
                            : QStringLiteral("出库类型为工程领料时,工程编号不能为空，请检查!"));
        return;
    }
    if (m_def.kind == StockBill::Move) {
        const QString from = FDataSet->fieldByName(QStringLiteral("MoveFromCKCode")).asString().trimmed();
        const QString to = FDataSet->fieldByName(QStringLiteral("MoveToCKCode")).asString().trimmed();
        // Codes that differ only in case count as the same warehouse, so "a1" to "A1" is refused
        // like an empty choice.
        if (from.isEmpty() || to.isEmpty() || from.compare(to, Qt::CaseInsensitive) == 0) {
            ShowHint(m_msg, QStringLiteral("调出仓库和调入仓库不能为空,也不能相同,请检查!"));
            return;
        }
    }
    // Quantities above 0; a count may be 0.
    if (cdsDetail->isActive()) {
        // Posts a line still being edited, so that the loop below checks its latest values.
        if (cdsDetail->state() != ClientDataSet::State::Browse)
            cdsDetail->post();
        const int code = cdsDetail->fieldIndex(QStringLiteral("MaterialNo"));
        const int q = cdsDetail->fieldIndex(m_def.kind == StockBill::Adv ? QStringLiteral("AdvQuantity")
                                                                         : QStringLiteral("Quantity"));
        for (int r = 0; r < cdsDetail->recordCount(); ++r) {
            const QVariant v = cdsDetail->valueAt(r, q);
            const Decimal d = decimalOf(v);
            // A null or negative quantity is refused for every kind, and 0 for all but a count,
            // where it means that nothing was found on the shelf. Null is tested separately
            // because a count left blank is not a count of 0. The first line that fails ends the
            // check and is named by its material code.
            if (v.isNull() || d.isNegative() || (m_def.kind != StockBill::Adv && d.isZero())) {
                ShowHint(m_msg, QStringLiteral("品种[%1]的%2!")
                                    .arg(cdsDetail->valueAt(r, code).toString().trimmed(),
                                         m_def.kind == StockBill::Adv ? QStringLiteral("盘点数量不能小于0")
                                                                      : QStringLiteral("数量必须大于0")));
                return;
            }
        }
    }
    TMDComFrm::BitBtn1Click();
}

} // namespace aq
