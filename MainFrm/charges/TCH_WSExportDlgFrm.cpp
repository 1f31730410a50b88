/*
 * Runs a wizard in which next() and prior() act as a small state machine over step(). Step 0
 * queries once per ticked range and gathers the results into Preview, which is copied as text into
 * cdsPreview for the grid. The file is then written from Preview itself, while the grid decides
 * only which columns go in and in what order. Moving on from a page depends on its checks passing,
 * so a refused or failed step leaves the operator where they were. The base class supplies the
 * pages and the two step actions, and the constructor binds them here.
 */
#include "MainFrm/charges/TCH_WSExportDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/charges/WSStandardFile.h"
#include "platform/common/Condition.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QTabWidget>
#include <QVBoxLayout>

namespace aq {

// Builds all pages first and loads data last, so that a failing query is reported over a complete
// dialog. The signal connections come after the initial rbBook->setChecked(true), which therefore
// triggers no load of its own; the explicit loadRanges() further down does the first one.
TCH_WSExportDlgFrm::TCH_WSExportDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TWizardFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("CH_WSExportDlgFrm"));
    setWindowTitle(QStringLiteral("环卫标准导出"));
    setProperty("Tag", 4018001);
    rpHeader->setText(QStringLiteral("欢迎使用本向导"));

    // Page 0: ranges and options.
    auto* p0 = new QVBoxLayout(Step0);
    auto* kindRow = new QHBoxLayout;
    kindRow->addWidget(new QLabel(QStringLiteral("选择条件"), Step0));
    rbBook = new QRadioButton(QStringLiteral("区册"), Step0);
    rbSubArea = new QRadioButton(QStringLiteral("社区"), Step0);
    rbBook->setChecked(true);
    kindRow->addWidget(rbBook);
    kindRow->addWidget(rbSubArea);
    kindRow->addStretch(1);
    cbAll = new QCheckBox(QStringLiteral("全选"), Step0);
    kindRow->addWidget(cbAll);
    p0->addLayout(kindRow);
    cdsRange = new ClientDataSet(this);
    // The tick is a field added to the dataset here, not a column the range queries are asked for,
    // so it has to be declared before the first packet is opened.
    cdsRange->addInternalCalcField(QStringLiteral("Selected"), FieldType::Boolean, QStringLiteral("选择"));
    dxDBGrid1 = new DBGrid(Step0);
    dxDBGrid1->setObjectName(QStringLiteral("dxDBGrid1"));
    dxDBGrid1->setDataSet(cdsRange);
    dxDBGrid1->addColumn(QStringLiteral("Selected"), QStringLiteral("选择"), 40);
    dxDBGrid1->addColumn(QStringLiteral("AreaBook"), QStringLiteral("代码"), 90);
    dxDBGrid1->addColumn(QStringLiteral("BookName"), QStringLiteral("名称"), 180);
    dxDBGrid1->setEditable(true);
    p0->addWidget(dxDBGrid1, 1);
    auto* optRow = new QHBoxLayout;
    cbNew = new QCheckBox(QStringLiteral("新建档用户"), Step0);
    dtCreate = new QDateEdit(Step0);
    dtCreate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtCreate->setDate(dm.vars().LoginDate.isValid() ? dm.vars().LoginDate : QDate::currentDate());
    cbKind = new QCheckBox(QStringLiteral("用水性质"), Step0);
    cmbKind = new QComboBox(Step0);
    optRow->addWidget(cbNew);
    optRow->addWidget(new QLabel(QStringLiteral("建档日期大于"), Step0));
    optRow->addWidget(dtCreate);
    optRow->addWidget(cbKind);
    optRow->addWidget(cmbKind);
    p0->addLayout(optRow);
    // One connection serves both radio buttons: they exclude each other, so picking either one
    // toggles rbBook and reloads the list for the new kind.
    connect(rbBook, &QRadioButton::toggled, this, [this] { loadRanges(); });
    // Checking the box ticks every range. Unchecking it inverts the ticks, which clears a fully
    // ticked list.
    connect(cbAll, &QCheckBox::clicked, this, [this](bool on) { tickRanges(!on); });
    // The activated signal comes from the operator's choice and not from setCurrentIndex(), so
    // filling and resetting the box below does not switch the filter on.
    connect(cmbKind, &QComboBox::activated, this, [this] { cbKind->setChecked(true); });
    // The range grid's menu: tick all, invert.
    dxDBGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* all = new QAction(QStringLiteral("全选"), dxDBGrid1);
    connect(all, &QAction::triggered, this, [this] { tickRanges(false); });
    auto* inv = new QAction(QStringLiteral("反选"), dxDBGrid1);
    connect(inv, &QAction::triggered, this, [this] { tickRanges(true); });
    dxDBGrid1->addActions({all, inv});

    // Page 1: the preview.
    auto* p1 = new QVBoxLayout(Step1);
    cdsPreview = new ClientDataSet(this);
    dxDBGrid2 = new DBGrid(Step1);
    dxDBGrid2->setObjectName(QStringLiteral("dxDBGrid2"));
    dxDBGrid2->setDataSet(cdsPreview);
    // What the file writes, in its order: the telephone and the persons
    // are hidden columns the operator may show (the file follows), the
    // customer number is no column.
    for (const wsfile::Column& c : wsfile::allColumns()) {
        // The number stays in Preview and in cdsPreview, which carry every field; leaving it out
        // of the grid also keeps it out of fileColumns() and so out of the file.
        if (c.field == QLatin1String("CustID"))
            continue;
        const int col = dxDBGrid2->addColumn(c.field, c.title, 90);
        bool written = false;
        // Columns outside defaultColumns() are still added, only hidden, because fileColumns() can
        // pick up nothing that the grid does not hold.
        for (const wsfile::Column& d : wsfile::defaultColumns())
            written = written || d.field == c.field;
        dxDBGrid2->setColumnVisible(col, written);
    }
    p1->addWidget(dxDBGrid2);
    dsDetail = cdsPreview;

    // Page 2: the file.
    auto* p2 = new QHBoxLayout(Step2);
    p2->addWidget(new QLabel(QStringLiteral("导出文件："), Step2));
    edFile = new QLineEdit(Step2);
    edFile->setObjectName(QStringLiteral("edFile"));
    p2->addWidget(edFile, 1);
    auto* browse = new QPushButton(QStringLiteral("..."), Step2);
    p2->addWidget(browse);
    connect(browse, &QPushButton::clicked, this, [this] { chooseFile(); });
    new QLabel(QStringLiteral("导出环卫费标准完成。"), Step3);

    actCancel->setVisible(true);
    bindAction(actNextStep, [this] { next(); });
    bindAction(actPriorStep, [this] { prior(); });
    actPriorStep->setVisible(false);
    try {
        loadRanges();
        ProviderConnection& c = dm.connection();
        const DataPacket kinds = fetchRest(c, c.open(QStringLiteral("Cache.CH_WRKinds"), {}));
        // The column positions are looked up by name, ignoring case, and -1 means absent. Without
        // WRCode no kind is listed; without CompCode the kinds are not filtered by company.
        int code = -1, name = -1, comp = -1;
        for (int i = 0; i < kinds.fields.size(); ++i) {
            if (kinds.fields[i].name.compare(QLatin1String("WRCode"), Qt::CaseInsensitive) == 0)
                code = i;
            if (kinds.fields[i].name.compare(QLatin1String("WRName"), Qt::CaseInsensitive) == 0)
                name = i;
            if (kinds.fields[i].name.compare(QLatin1String("CompCode"), Qt::CaseInsensitive) == 0)
                comp = i;
        }
        for (const Row& r : kinds.rows)
            if (code >= 0 && (comp < 0 || r.value(comp).toString().trimmed() == dm.vars().CurCompCode.trimmed()))
                cmbKind->addItem(r.value(name).toString().trimmed(), r.value(code).toString().trimmed());
        // A combo box selects its first item once it is filled. Resetting to -1 lets next() tell
        // that no kind was chosen and keeps the first one from being used by accident.
        cmbKind->setCurrentIndex(-1);
    } catch (const ConnectionLost&) {
        // A lost connection is passed on to the caller; other errors are shown here and the dialog
        // still opens.
        throw;
    } catch (const std::exception& e) {
        ShowHintError(messages, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

// With invert false every row ends up ticked, whatever it was before. With invert true each row
// flips: ticked, unticked, ticked becomes unticked, ticked, unticked. Nothing happens while the
// list is closed.
void TCH_WSExportDlgFrm::tickRanges(bool invert) {
    if (!cdsRange->isActive())
        return;
    const int sel = cdsRange->fieldIndex(QStringLiteral("Selected"));
    for (int r = 0; r < cdsRange->recordCount(); ++r)
        cdsRange->setValueAt(r, sel, invert ? !cdsRange->valueAt(r, sel).toBool() : true);
}

// The packet is fetched before the old list is closed, so a query that throws leaves the previous
// ranges in place. Both statements have to deliver AreaBook, because the grid, tick() and next()
// read the code under that name for sub-areas too.
void TCH_WSExportDlgFrm::loadRanges() {
    ProviderConnection& c = dm().connection();
    const DataPacket p = fetchRest(c, c.open(rbBook->isChecked() ? QStringLiteral("WSRange.books")
                                                                  : QStringLiteral("WSRange.subAreas"),
                                              {{QStringLiteral("company"), dm().vars().CurCompCode}}));
    cdsRange->close();
    cdsRange->openFromPacket(p);
}

// Stored codes are trimmed before the comparison but the argument is not, so pass it without
// surrounding blanks. An unknown code changes nothing.
void TCH_WSExportDlgFrm::tick(const QString& code, bool on) {
    const int sel = cdsRange->fieldIndex(QStringLiteral("Selected"));
    const int key = cdsRange->fieldIndex(QStringLiteral("AreaBook"));
    for (int r = 0; r < cdsRange->recordCount(); ++r)
        if (cdsRange->valueAt(r, key).toString().trimmed() == code)
            cdsRange->setValueAt(r, sel, on);
}

void TCH_WSExportDlgFrm::chooseFile() {
    // The suggested name carries the login month: a login in March 2024 gives 环卫费标准202403.TXT.
    const QString name = QStringLiteral("环卫费标准%1.TXT").arg(dm().vars().LoginDate.toString(QStringLiteral("yyyyMM")));
    const QString f = messages().getSaveFileName(QStringLiteral("导出文件"), QString(), name, QStringLiteral("*.TXT"));
    // A cancelled dialog returns an empty name and keeps the earlier path. The ending is checked
    // without regard to case: "a.txt" stays, "a" becomes "a.TXT" and "a.csv" becomes "a.csv.TXT".
    if (!f.isEmpty())
        edFile->setText(f.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive) ? f : f + QStringLiteral(".TXT"));
}

// The outer loop runs over the grid's columns and not over allColumns(), which is what makes the
// file follow the grid's order. Names match exactly because the grid's columns were created from
// the same list.
QList<wsfile::Column> TCH_WSExportDlgFrm::fileColumns() const {
    // The preview's shown columns in the order the operator sees them.
    QList<wsfile::Column> out;
    for (int col : dxDBGrid2->visibleColumns()) {
        const QString field = dxDBGrid2->column(col).fieldName;
        for (const wsfile::Column& c : wsfile::allColumns())
            if (c.field == field)
                out << c;
    }
    return out;
}

bool TCH_WSExportDlgFrm::writeFile(const QString& path) {
    QString refusal;
    // The whole content is built before the file is touched, so a refusal from exportFile()
    // creates or changes nothing on disk.
    const QByteArray bytes = wsfile::exportFile(fileColumns(), Preview, &refusal);
    if (!refusal.isEmpty()) {
        ShowHintError(messages(), refusal);
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only in commit(). A failed
    // open, a short write or a failed commit therefore leaves an existing file as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        ShowHintError(messages(), QStringLiteral("文件[%1]写入失败:%2").arg(path, f.errorString()));
        return false;
    }
    return true;
}

// Each case checks its page, does its work and calls setStep() last; an early return keeps the
// page. The step after the last numbered case closes the dialog as accepted.
void TCH_WSExportDlgFrm::next() {
    switch (step()) {
    case 0: {
        // The dataset leaves edit mode before the ticks are read, so that a tick just made in the
        // grid is settled when the codes are collected.
        cdsRange->checkBrowseMode();
        QStringList codes;
        const int sel = cdsRange->fieldIndex(QStringLiteral("Selected"));
        const int key = cdsRange->fieldIndex(QStringLiteral("AreaBook"));
        for (int r = 0; cdsRange->isActive() && r < cdsRange->recordCount(); ++r)
            if (cdsRange->valueAt(r, sel).toBool())
                codes << cdsRange->valueAt(r, key).toString().trimmed();
        if (codes.isEmpty()) {
            ShowHint(messages(), QStringLiteral("   请选择导出范围!  "));
            return;
        }
        if (cbKind->isChecked() && cmbKind->currentIndex() < 0) {
            ShowHint(messages(), QStringLiteral("   请选择用水性质!  "));
            return;
        }
        // The rows are collected locally. If the third of five queries fails, the first two
        // results are dropped, and Preview and the page stay unchanged.
        QList<QVariantMap> rows;
        DataPacket shape;
        try {
            parts::Hourglass cursor;
            ProviderConnection& c = dm().connection();
            for (const QString& code : codes) {
                // The conditions of one query are joined with "and", and the ranges are covered by
                // repeating the query for each code. The radio button decides which field the code
                // is compared with.
                QList<Condition> parts{
                    Condition::eq(rbBook->isChecked() ? QStringLiteral("AreaBook") : QStringLiteral("SubArea"), code)};
                // The comparison includes the chosen day: 2024-03-05 takes in everything from
                // 00:00 on that date.
                if (cbNew->isChecked())
                    parts << Condition::compare(QStringLiteral("CreateDate"), CondOp::Ge, dtCreate->date().startOfDay());
                if (cbKind->isChecked())
                    parts << Condition::eq(QStringLiteral("WRKinds"), cmbKind->currentData().toString());
                const DataPacket p = fetchRest(c, c.open(QStringLiteral("WSExport.rows"),
                                                         {{QStringLiteral("company"), dm().vars().CurCompCode}}, -1,
                                                         RowQuery{Condition::all(parts), {}}));
                shape.fields = p.fields;
                for (const Row& r : p.rows) {
                    QVariantMap m;
                    // Map keys are case-sensitive, so each field name is changed to the spelling
                    // used in allColumns(). A field arriving as "custid" is stored as "CustID";
                    // otherwise the later lookups would find nothing. Names without a match are
                    // kept as they came.
                    for (int i = 0; i < p.fields.size(); ++i) {
                        QString name = p.fields[i].name;
                        for (const wsfile::Column& col : wsfile::allColumns())
                            if (col.field.compare(name, Qt::CaseInsensitive) == 0)
                                name = col.field;
                        m.insert(name, r.value(i));
                    }
                    rows << m;
                }
            }
        } catch (const ConnectionLost&) {
            throw;
        } catch (const std::exception& e) {
            ShowHintError(messages(), QStringLiteral("错误原因：") + exceptionText(e));
            return;
        }
        // Ordering is left until the rows of all ranges are together, since the queries deliver
        // them range by range.
        Preview = wsfile::previewRows(rows);
        // The grid gets a packet of plain text fields. Fields and row values are both appended in
        // the order of allColumns(), and the two loops must stay in step because values belong to
        // fields by position.
        DataPacket preview;
        for (const wsfile::Column& col : wsfile::allColumns()) {
            FieldDef f;
            f.name = col.field;
            f.type = FieldType::String;
            f.size = 100;
            preview.fields << f;
        }
        for (const QVariantMap& m : Preview) {
            Row r;
            for (const wsfile::Column& col : wsfile::allColumns())
                r << wsfile::fieldText(m.value(col.field));
            preview.rows << r;
        }
        cdsPreview->close();
        cdsPreview->openFromPacket(preview);
        rpHeader->setText(QStringLiteral("查询结果"));
        actPriorStep->setVisible(true);
        setStep(1);
        return;
    }
    case 1:
        // An empty result still opens the preview, where the operator can see it; it is stopped
        // here, before a file is asked for.
        if (Preview.isEmpty()) {
            ShowHint(messages(), QStringLiteral("未找到要导出数据，请检查!"));
            return;
        }
        rpHeader->setText(QStringLiteral("开始导出到文件"));
        setStep(2);
        return;
    case 2:
        if (edFile->text().trimmed().isEmpty()) {
            ShowHint(messages(), QStringLiteral("请选择导出文件保存路径!"));
            edFile->setFocus();
            return;
        }
        if (!writeFile(edFile->text().trimmed()))
            return;
        // Reached only after a successful write. The button now reads 完成, and the next press falls
        // through to the default case.
        rpHeader->setText(QStringLiteral("导出到文件完成"));
        actNextStep->setText(QStringLiteral("完成"));
        setStep(3);
        return;
    default:
        accept();
    }
}

// Steps back without querying again: the ticks, Preview and the file path are kept. Each case must
// undo the header and button changes that next() made on the way forward.
void TCH_WSExportDlgFrm::prior() {
    switch (step()) {
    case 1:
        rpHeader->setText(QStringLiteral("欢迎使用本向导"));
        actPriorStep->setVisible(false);
        setStep(0);
        break;
    case 2:
        rpHeader->setText(QStringLiteral("查询结果"));
        setStep(1);
        break;
    case 3:
        rpHeader->setText(QStringLiteral("开始导出到文件"));
        // Going back does not remove the written file; pressing the button on the file page again
        // writes it once more.
        actNextStep->setText(QStringLiteral("下一步"));
        setStep(2);
        break;
    default:
        break;
    }
}

} // namespace aq
