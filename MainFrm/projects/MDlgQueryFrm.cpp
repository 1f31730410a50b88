/*
 * Lets the operator search a warehouse's stock or the materials catalogue and tick the rows
 * wanted. The caller sets Catalogue and PickCKCode before the query runs, as they choose the
 * statement, the number field and the warehouse condition. Each query builds its conditions afresh
 * from the three boxes and reopens the dataset. Afterwards tickedRows turns the ticked rows into
 * PickedMaterial values, the same for both sources.
 */
#include "MainFrm/projects/MDlgQueryFrm.h"

#include "MainFrm/projects/CK_BillKinds.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "platform/common/Condition.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace aq {

TMDlgQueryFrm::TMDlgQueryFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent) : TDlgQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("MDlgQueryFrm"));
    setWindowTitle(QStringLiteral("商品查询"));
    cdsDetail->setStatement(QStringLiteral("CK.quantity"));
    cdsDetail->setWhere(Condition::none());
    // The amount is worked out on the client from each row's stock and stock price: 12 pieces at
    // 3.5 show 42. A missing quantity or price counts as 0.
    cdsDetail->addCalculatedField(
        QStringLiteral("Totail"), FieldType::Decimal,
        [](const RecordRef& r) -> QVariant {
            return decimalProduct(r.value(QStringLiteral("Quantity")), r.value(QStringLiteral("CK_Price")));
        },
        QStringLiteral("金额"));
    dxDBGrid1->setColumnVisible(tickColumn(), true);
    // Captions go through fromUtf8 because they hold Chinese text; the field names are plain Latin
    // letters.
    const std::pair<const char*, const char*> columns[] = {
        {"CKName", "仓库名称"}, {"MeterialsNo", "商品编号"}, {"MaterialName", "商品名称"},
        {"MaterialSpecification", "规格"}, {"MaterialUnit", "单位"}, {"MenPrice", "进货价"},
        {"MaterialPrice", "销售单价"}, {"CK_Price", "库存价"}, {"Quantity", "当前库存"}, {"Totail", "金额"}};
    for (const auto& [field, caption] : columns)
        dxDBGrid1->addColumn(QString::fromLatin1(field), QString::fromUtf8(caption));
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));

    auto* box = new QGroupBox(Panel1);
    auto* row = new QHBoxLayout(box);
    edtNo = new QLineEdit(box);
    edtName = new QLineEdit(box);
    edtSpec = new QLineEdit(box);
    row->addWidget(new QLabel(QStringLiteral("商品编号"), box));
    row->addWidget(edtNo);
    row->addWidget(new QLabel(QStringLiteral("商品名称"), box));
    row->addWidget(edtName);
    row->addWidget(new QLabel(QStringLiteral("商品规格"), box));
    row->addWidget(edtSpec);
    auto* run = new QPushButton(QStringLiteral("查询"), box);
    row->addWidget(run);
    auto* prompt = new QLabel(QStringLiteral("请输入商品编号或名称、规格查询..."), Panel1);
    // The unchecked cast needs a box layout on Panel1. The search boxes come first and the prompt
    // follows them.
    static_cast<QBoxLayout*>(Panel1->layout())->insertWidget(0, box);
    static_cast<QBoxLayout*>(Panel1->layout())->insertWidget(1, prompt);
    connect(run, &QPushButton::clicked, this, [this] { actQueryExecute(); });
    // Each box starts the query on Enter and when it loses focus, so moving from box to box
    // narrows the list without the button.
    for (QLineEdit* e : {edtNo, edtName, edtSpec})
        connect(e, &QLineEdit::editingFinished, this, [this] { actQueryExecute(); });
}

void TMDlgQueryFrm::actQueryExecute() {
    // The two sources spell the material number field differently, MaterialNo in the catalogue and
    // MeterialsNo in the stock. The name chosen here serves both the search and the sort order.
    const QString code = Catalogue ? QStringLiteral("MaterialNo") : QStringLiteral("MeterialsNo");
    QList<Condition> parts;
    // The stock is always limited to the one warehouse, even when the boxes are empty; the
    // catalogue has no such limit.
    if (!Catalogue)
        parts << Condition::eq(QStringLiteral("CKCode"), PickCKCode.trimmed());
    const std::pair<QLineEdit*, QString> boxes[] = {{edtNo, code},
                                                    {edtName, QStringLiteral("MaterialName")},
                                                    {edtSpec, QStringLiteral("MaterialSpecification")}};
    // Blank boxes add no condition. With "A1" as number and "pipe" as name, a row must contain
    // both, each in its own field.
    for (const auto& [box, field] : boxes)
        if (!box->text().trimmed().isEmpty())
            parts << Condition::compare(field, CondOp::Contains, box->text().trimmed());
    cdsDetail->close();
    // Without a live connection the dataset keeps the one it has, and a failure then surfaces in
    // the open below.
    if (m_dm.CB_SY.connected())
        cdsDetail->setConnection(&m_dm.connection());
    cdsDetail->setStatement(Catalogue ? QStringLiteral("PR.materialByCode") : QStringLiteral("CK.quantity"));
    cdsDetail->setQuery(RowQuery{Condition::all(parts), {{code, false}}});
    // Set before opening, so that one query brings in no more than this many rows; a longer result
    // has to be narrowed through the boxes.
    cdsDetail->setPacketRecords(1000);
    try {
        cdsDetail->open();
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QString::fromUtf8(e.what()));
    }
}

// A double click closes the dialog as accepted and leaves the ticks as they are.
void TMDlgQueryFrm::dxDBGrid1DblClick() { accept(); }

QList<PickedMaterial> TMDlgQueryFrm::tickedRows() {
    QList<PickedMaterial> out;
    // A query that never ran or failed leaves no open rows to read, and the caller gets an empty
    // list.
    if (!cdsDetail->isActive())
        return out;
    // A field the current statement does not deliver gives a null value instead of an invalid
    // index, since the catalogue and the stock need not have the same fields.
    const auto at = [this](int r, const char* f) {
        const int i = cdsDetail->fieldIndex(QString::fromLatin1(f));
        return i < 0 ? QVariant() : cdsDetail->valueAt(r, i);
    };
    const int sel = cdsDetail->fieldIndex(QStringLiteral("Selected"));
    for (int r = 0; r < cdsDetail->recordCount(); ++r) {
        if (!TMainDM::toBool(cdsDetail->valueAt(r, sel)))
            continue;
        // The values follow the member order of PickedMaterial. Prices stay variants, so a missing
        // price reaches the caller as null and not as 0.
        out.append({(Catalogue ? at(r, "MaterialNo") : at(r, "MeterialsNo")).toString().trimmed(),
                    at(r, "MaterialName").toString(), at(r, "MaterialSpecification").toString(),
                    at(r, "MaterialUnit").toString(), at(r, "MenPrice"), at(r, "MaterialPrice")});
    }
    return out;
}

} // namespace aq
