/*
 * Builds and reads a criteria form from one table: kCriteria gives each criterion number its
 * caption, its kind of input and that input's number, and the constructor, input() and criteria()
 * all go through it. The constructor makes the controls and then calls FormCreate(), which opens
 * the shared book list before filling the lookups from cache files; each step uses what the one
 * before made. Later, leaving an input runs inputExit() and OK runs BitBtn1Click(), and both judge
 * a fresh criteria() snapshot.
 */
#include "MainFrm/pickers/CustDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/pickers/LookupEdit.h"
#include "platform/common/AppPaths.h"
#include "platform/dataset/ClientDataSet.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace aq {

using namespace pickers;

namespace {

/// A date box's blank value (shown as nothing).
const QDate kBlankDate(1900, 1, 1);

// Says which set of controls CriterionDef::input counts in: Edit, dxLookupEdit or the two date
// boxes.
enum class InputKind { Text, Lookup, Date };

// One criterion's row. Input numbers run separately for each kind, so Text 1, Lookup 1 and Date 1
// are three different controls.
struct CriterionDef {
    const char16_t* caption;
    InputKind kind;
    int input; ///< Edit / dxLookupEdit / dxDateEdit number
};

// Indexed by criterion number, with row 0 as a filler so that numbers start at 1. The row number
// and the input number differ: criterion 9 is Edit7, criterion 14 is dxLookupEdit3 and criterion
// 22 is Edit10. The constructor puts rows 1 to 8 in the first group and the rest in the second, so
// inserting a row shifts the grouping as well as the numbers used with CustCriteria.
const CriterionDef kCriteria[CustCriteria::kCount + 1] = {
    {u"", InputKind::Text, 0},
    {u"用户编号", InputKind::Text, 1},
    {u"用户卡号", InputKind::Text, 2},
    {u"用户名称", InputKind::Text, 3},
    {u"用户地址", InputKind::Text, 4},
    {u"用户电话", InputKind::Text, 5},
    {u"缴费类型", InputKind::Lookup, 1},
    {u"开户银行", InputKind::Lookup, 2},
    {u"银行账号", InputKind::Text, 6},
    {u"水表编号从", InputKind::Text, 7},
    {u"水表编号到", InputKind::Text, 8},
    {u"安装日期从", InputKind::Date, 1},
    {u"安装日期到", InputKind::Date, 2},
    {u"安装地址", InputKind::Text, 9},
    {u"用水性质", InputKind::Lookup, 3},
    {u"污水性质", InputKind::Lookup, 4},
    {u"水表厂商", InputKind::Lookup, 5},
    {u"水表口径", InputKind::Lookup, 6},
    {u"供水来源", InputKind::Lookup, 7},
    {u"抄表周期", InputKind::Lookup, 8},
    {u"水表状态", InputKind::Lookup, 9},
    {u"阶梯类型", InputKind::Lookup, 10},
    {u"表身号", InputKind::Text, 10},
};

/// The cache file of each lookup edit, its key and its list fields; a name
/// with "%1" carries the session company.
struct LookupDef {
    const char* file;
    const char* key;
    const char* list;
};

// Indexed by dxLookupEdit number, not by criterion number: entry 3 serves criterion 14. For
// company 01, CH_WRKinds_%1.dat becomes CH_WRKinds_01.dat; a name without %1 does not depend on
// the company.
const LookupDef kLookups[11] = {
    {"", "", ""},
    {"TM_Toll.Dat", "TollCode", "TollCode;TollKinds"},
    {"BK_Banks.Dat", "BankCode", "BankCode;BankName"},
    {"CH_WRKinds_%1.dat", "WRCode", "WRCode;WRName"},
    {"CH_PRKinds_%1.dat", "PRCode", "PRCode;PRName"},
    {"CM_Suppliers.Dat", "SupplierCode", "SupplierCode;SuppliersName"},
    {"CM_Caliber.Dat", "CaliberCode", "CaliberCode"},
    {"RE_Sources_%1.Dat", "SourceCode", "SourceCode;SourceName"},
    {"RE_Cycle_%1.Dat", "CycleCode", "CycleCode;CycleName"},
    {"RE_States.Dat", "StateCode", "StateCode;StateName"},
    {"CH_WRLevels_%1.Dat", "LevelsCode", "LevelsCode;LevelName"},
};

// Makes a text literal for a dataset filter. Inner quotes are doubled so that they do not end the
// literal: A'B becomes 'A''B'.
QString quoted(const QString& value) { return u'\'' + QString(value).replace(u'\'', QStringLiteral("''")) + u'\''; }

} // namespace

TCustDlgFrm::TCustDlgFrm(TMainDM& dm, QWidget* parent)
    : TDlgComFrm(dm.vars(), parent), m_dm(dm), m_msg(dm.messages()) {
    setObjectName(QStringLiteral("CustDlgFrm"));
    setWindowTitle(QStringLiteral("高级查询"));

    auto* body = new QVBoxLayout(content);
    GroupBox1 = new QGroupBox(QStringLiteral("查询用户："), content);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox2 = new QGroupBox(QStringLiteral("查询水表："), content);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto* grid1 = new QGridLayout(GroupBox1);
    auto* grid2 = new QGridLayout(GroupBox2);
    body->addWidget(GroupBox1);
    body->addWidget(GroupBox2);
    body->addStretch(1);

    for (int n = 1; n <= CustCriteria::kCount; ++n) {
        const CriterionDef& d = kCriteria[n];
        QGroupBox* group = n <= 8 ? GroupBox1 : GroupBox2;
        QGridLayout* grid = n <= 8 ? grid1 : grid2;
        auto* check = new QCheckBox(QString::fromUtf16(d.caption), group);
        check->setObjectName(QStringLiteral("CheckBox%1").arg(n));
        CheckBox[size_t(n)] = check;
        QWidget* editor = nullptr;
        switch (d.kind) {
        case InputKind::Text: {
            auto* e = new QLineEdit(group);
            e->setObjectName(QStringLiteral("Edit%1").arg(d.input));
            Edit[size_t(d.input)] = e;
            editor = e;
            break;
        }
        case InputKind::Lookup: {
            auto* e = new LookupEdit(group);
            e->setObjectName(QStringLiteral("dxLookupEdit%1").arg(d.input));
            dxLookupEdit[size_t(d.input)] = e;
            editor = e;
            break;
        }
        case InputKind::Date: {
            auto* e = new QDateEdit(group);
            e->setObjectName(QStringLiteral("dxDateEdit%1").arg(d.input));
            e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
            e->setCalendarPopup(true);
            // A QDateEdit cannot be empty, so its minimum date serves as blank: at the minimum Qt
            // shows the special text, here a space. The date 1900-01-01 itself can therefore not
            // be used as a criterion.
            e->setMinimumDate(kBlankDate);
            e->setSpecialValueText(QStringLiteral(" "));
            e->setDate(kBlankDate);
            (d.input == 1 ? dxDateEdit1 : dxDateEdit2) = e;
            editor = e;
            break;
        }
        }
        // Routes the input's FocusOut to eventFilter(), which finds the criterion again by
        // comparing pointers.
        editor->installEventFilter(this);
        // Two criteria a row.
        const int index = n <= 8 ? n - 1 : n - 9;
        // A check box takes an even column and its input the next one. Criterion 8 has index 7, so
        // row 3, columns 2 and 3; criterion 9 starts again at index 0 in the second group's grid.
        grid->addWidget(check, index / 2, (index % 2) * 2);
        grid->addWidget(editor, index / 2, (index % 2) * 2 + 1);
    }
    Edit[3]->setToolTip(QStringLiteral("用户简称、用户开票名称、银行帐户名称"));
    Edit[6]->setToolTip(QStringLiteral("按银行帐号查询"));

    Label12 = new QLabel(QStringLiteral("用户高级查询，请选择查询条件..."), Panel1);
    Label12->setObjectName(QStringLiteral("Label12"));
    // The unchecked cast holds only while the base form gives Panel1 a QHBoxLayout. Position 0
    // puts the label before the panel's other items.
    static_cast<QHBoxLayout*>(Panel1->layout())->insertWidget(0, Label12);

    // "确认" has no result of its own: the checks decide.
    disconnect(BitBtn1, &QPushButton::clicked, this, nullptr);
    // Slots this form already had on the button are dropped just above; one that accepted would
    // close the form before the checks had run.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    resize(620, 520);
    // Comes last because loadLookups() uses the dxLookupEdit controls made in the loop above.
    FormCreate();
}

void TCustDlgFrm::FormCreate() {
    TDlgComFrm::FormCreate();
    const CommonVar& v = m_dm.vars();
    const bool head = v.CompParentNo == 0;
    ClientDataSet* books = m_dm.V_AreaBooks;
    // The book list belongs to the data module, so one that is already open is left as it is, rows
    // and cursor included. Without a connection it stays closed, and loadLookups() falls back to
    // the session company.
    if (books && !books->isActive() && m_dm.CB_SY.connected()) {
        if (!books->connection())
            books->setConnection(&m_dm.connection());
        // The empty condition leaves the list unrestricted for the head company; any other company
        // gets its own books only.
        books->setWhere(head ? Condition() : Condition::eq(QStringLiteral("CompanyCode"), v.CurCompCode.trimmed()));
        books->open();
    }
    loadLookups();
}

void TCustDlgFrm::loadLookups() {
    const CommonVar& v = m_dm.vars();
    const QString company = v.CurCompCode.trimmed();
    const AppPaths paths(v.AppPath);
    // The head company's kinds files hold every company's kinds: the lists
    // show those of the company of the current book.
    QString kindsCompany;
    if (v.CompParentNo == 0) {
        ClientDataSet* books = m_dm.V_AreaBooks;
        kindsCompany = books && books->isActive() && !books->isEmpty()
                           ? books->fieldByName(QStringLiteral("CompanyCode")).asString().trimmed()
                           : company;
    }
    for (int i = 1; i <= 10; ++i) {
        const LookupDef& d = kLookups[i];
        auto* ds = new ClientDataSet(this);
        ds->setObjectName(QStringLiteral("cdsLookup%1").arg(i));
        lookups[size_t(i)] = ds;
        const QString name = QString::fromLatin1(d.file).replace(QStringLiteral("%1"), company);
        const QString path = paths.commFile(v.CurUserCode, name);
        try {
            // An empty path skips the load and leaves the dataset closed, the same state as after
            // a failed load.
            if (!path.isEmpty())
                ds->loadFromFile(path);
        } catch (const DataSetError&) {
            // A missing cache file leaves its list empty; the other criteria still work.
            ds->close();
        }
        // kindsCompany is empty for a company that has a parent, so its lists are not filtered.
        // For the head company only lookups 3 and 4 are narrowed, and only when the loaded file
        // has the CompCode field the filter names.
        if (ds->isActive() && !kindsCompany.isEmpty() && (i == 3 || i == 4) &&
            ds->fieldIndex(QStringLiteral("CompCode")) >= 0) {
            ds->setFilter(QStringLiteral("CompCode=") + quoted(kindsCompany));
            ds->setFiltered(true);
        }
        // Attached even when the dataset is closed, so the edit knows its key and list fields in
        // either case.
        dxLookupEdit[size_t(i)]->setLookup(*ds, QString::fromLatin1(d.key), QString::fromLatin1(d.list));
    }
}

// Gives the minimum date back as an invalid QDate, which is how criteria() recognises a blank box.
QDate TCustDlgFrm::dateOf(const QDateEdit* edit) {
    const QDate d = edit->date();
    return d == edit->minimumDate() ? QDate() : d;
}

// The reverse of dateOf(): an invalid date is stored as the minimum, so reading the box gives an
// invalid date again.
void TCustDlgFrm::setDate(QDateEdit* edit, const QDate& date) {
    edit->setDate(date.isValid() ? date : edit->minimumDate());
}

// Returns null for a number outside 1 to kCount, so callers with an unchecked number must test the
// result.
QWidget* TCustDlgFrm::input(int n) const {
    if (n < 1 || n > CustCriteria::kCount)
        return nullptr;
    const CriterionDef& d = kCriteria[n];
    switch (d.kind) {
    case InputKind::Text:
        return Edit[size_t(d.input)];
    case InputKind::Lookup:
        return dxLookupEdit[size_t(d.input)];
    case InputKind::Date:
        return d.input == 1 ? dxDateEdit1 : dxDateEdit2;
    }
    return nullptr;
}

// Copies every tick and value, whether ticked or not. A blank input leaves an invalid QVariant:
// text is trimmed first, so three spaces count as blank, and so does a date box at its minimum. A
// lookup's key is passed on just as keyValue() gives it.
CustCriteria TCustDlgFrm::criteria() const {
    CustCriteria c;
    for (int n = 1; n <= CustCriteria::kCount; ++n) {
        c.checked[size_t(n)] = CheckBox[size_t(n)]->isChecked();
        const CriterionDef& d = kCriteria[n];
        QVariant value;
        switch (d.kind) {
        case InputKind::Text: {
            const QString t = Edit[size_t(d.input)]->text().trimmed();
            if (!t.isEmpty())
                value = t;
            break;
        }
        case InputKind::Lookup:
            value = dxLookupEdit[size_t(d.input)]->keyValue();
            break;
        case InputKind::Date: {
            const QDate date = dateOf(d.input == 1 ? dxDateEdit1 : dxDateEdit2);
            if (date.isValid())
                value = date;
            break;
        }
        }
        c.value[size_t(n)] = value;
    }
    return c;
}

// Derives the tick from the content alone, so running it twice changes nothing more. A tick set by
// hand is overwritten when that criterion's input is left.
void TCustDlgFrm::inputExit(int n) {
    if (n < 1 || n > CustCriteria::kCount)
        return;
    CheckBox[size_t(n)]->setChecked(!criteria().isBlank(n));
}

// firstBlank() gives 0 when no ticked criterion is blank, and only then is the form tested for
// having no tick at all. Either refusal keeps the form open and moves the focus to an input to
// fill.
void TCustDlgFrm::BitBtn1Click() {
    const CustCriteria c = criteria();
    if (const int n = c.firstBlank()) {
        ShowHint(m_msg, CustCriteria::blankMessage(n));
        input(n)->setFocus();
        return;
    }
    if (!c.anyChecked()) {
        ShowHint(m_msg, noCriterionMessage());
        Edit[1]->setFocus();
        return;
    }
    accept();
}

// Only watches: the event still goes on to the base form. Qt also sends FocusOut when the whole
// window loses focus, and the tick is then simply derived again.
bool TCustDlgFrm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        for (int n = 1; n <= CustCriteria::kCount; ++n)
            if (input(n) == watched) {
                inputExit(n);
                break;
            }
    }
    return TDlgComFrm::eventFilter(watched, event);
}

} // namespace aq
