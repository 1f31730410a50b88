/*
 * Gives the customer windows their common helpers and two base dialogs. Cache files and a server
 * procedure fill datasets, and the drop-downs and the area tree are built from these; a cache file
 * that fails to load leaves its dataset closed, which fillCodes takes as an empty list. The code
 * dialog keeps its values in FDataSet, so defaults are written to the record first and then loaded
 * into the controls. The tick dialog works straight on the caller's list, whose tick column holds
 * the choice until OK collects it.
 */
#include "MainFrm/customers/CustWindowParts.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FieldBindings.h"
#include "MainFrm/LookupCache.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/TreeQueryFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace aq::custfiles {

bool loadCacheFile(TMainDM& dm, ClientDataSet& ds, const QString& fileName) {
    const CommonVar& v = dm.vars();
    try {
        LookupCache(v.AppPath, v.CurUserCode).load(ds, fileName);
        return true;
    } catch (const std::exception&) {
        // Drops whatever was read before the error, so a caller may ignore the answer and test
        // isActive later.
        ds.close();
        return false;
    }
}

QString cacheName(const char* prefix, const QString& company) {
    return QString::fromLatin1(prefix) + company.trimmed() + QStringLiteral(".Dat");
}

void fillCodes(QComboBox* box, const ClientDataSet& ds, const QString& keyField, const QString& listFields) {
    // The choice is remembered by its key and not by its position: if 02 moves from the third
    // entry to the second, it stays selected. A key that is gone falls back to the blank entry.
    const QVariant current = box->currentData();
    box->clear();
    box->setProperty(FieldBindings::kStoresItemData, true);
    box->addItem(QString(), QString());
    if (ds.isActive()) {
        const int key = ds.fieldIndex(keyField);
        QList<int> shown;
        for (const QString& f : listFields.split(u';', Qt::SkipEmptyParts))
            shown << ds.fieldIndex(f);
        // Without the key field only the blank entry remains, while a missing list field is just
        // left out of the text. A row with the name DN20 and the code 03, listed name first, reads
        // "DN20 03" and stores "03".
        for (int r = 0; key >= 0 && r < ds.recordCount(); ++r) {
            QStringList parts;
            for (int f : shown)
                if (f >= 0)
                    parts << ds.valueAt(r, f).toString().trimmed();
            box->addItem(parts.join(u' '), ds.valueAt(r, key).toString().trimmed());
        }
    }
    const int i = box->findData(current);
    box->setCurrentIndex(i < 0 ? 0 : i);
}

void openAreaTree(TMainDM& dm, ClientDataSet& tree, int mode) {
    const CommonVar& v = dm.vars();
    // The call comes before close, so a call that throws leaves the tree as it was.
    const CallResult r =
        dm.connection().callProcedure(QStringLiteral("SY_AreaTree"), {v.CurCompCode.trimmed(), v.CurUserCode, mode});
    tree.close();
    tree.openFromPacket(r.data);
    tree.setReadOnly(true);
}

void setUpAreaTree(TTreeQueryFrm& list, const QString& caption, std::function<void()> clicked) {
    list.RzGroup1->setCaption(caption);
    list.dxDBTreeMaster->addColumn(QStringLiteral("AreaOrBookName"), QStringLiteral("名称"), 180);
    list.dxDBTreeMaster->setTreeFields(QStringLiteral("KeyID"), QStringLiteral("ParentID"));
    // With the list as context the connection ends when the list is destroyed, so the callback
    // cannot run after it.
    QObject::connect(list.dxDBTreeMaster->view(), &QAbstractItemView::clicked, &list, std::move(clicked));
}

bool showAreaTree(TMainDM& dm, MessageSeam& messages, TTreeQueryFrm& list, int mode) {
    try {
        openAreaTree(dm, *list.cdsMaster, mode);
        list.dxDBTreeMaster->fullExpand();
        return true;
    } catch (const ConnectionLost&) {
        // Must stand ahead of the general handler, which would otherwise turn a lost connection
        // into an ordinary error message.
        throw;
    } catch (const std::exception& e) {
        ShowHintError(messages, QStringLiteral("错误原因：") + exceptionText(e));
        return false;
    }
}

int areaNodeKind(ClientDataSet& tree) {
    if (!tree.isActive() || tree.isEmpty())
        return -1;
    return tree.fieldByName(QStringLiteral("AreaOrBook")).asInteger();
}

QString areaNodeCode(ClientDataSet& tree) {
    if (!tree.isActive() || tree.isEmpty())
        return QString();
    return tree.fieldByName(QStringLiteral("AreaBookCode")).asString().trimmed();
}

// Counts rows from 1 to match setRecNo. The search moves the cursor even when nothing matches, so
// a caller that needs the former node has to remember it first.
bool selectAreaNode(ClientDataSet& tree, int kind, const QString& code) {
    int row = 1;
    for (tree.first(); !tree.eof(); tree.next(), ++row)
        if (areaNodeKind(tree) == kind && areaNodeCode(tree) == code) {
            tree.setRecNo(row);
            return true;
        }
    return false;
}

void rewriteAreaBookFile(TMainDM& dm) { LookupCache::rewrite(dm, dm.vars(), 3); }

// A field the table does not have also reads as 0, so a caller cannot tell it from a stored 0. A
// Boolean gives 1 or 0.
int param(TMainDM& dm, const char* field) {
    ClientDataSet* p = dm.SY_Params;
    if (!p || !p->isActive() || p->isEmpty() || p->fieldIndex(QString::fromLatin1(field)) < 0)
        return 0;
    const QVariant v = p->fieldByName(QString::fromLatin1(field)).value();
    return v.typeId() == QMetaType::Bool ? int(v.toBool()) : v.toInt();
}

bool searchBoxReady(TMainDM& dm, MessageSeam& messages, const QList<QLineEdit*>& boxes, int n,
                    const QStringList& emptyTexts) {
    // A number outside the list gives a null box here, and the search is refused without a
    // message.
    QLineEdit* box = boxes.value(n - 1);
    if (!box)
        return false;
    if (box->text().isEmpty()) {
        ShowHint(messages, emptyTexts.value(n - 1));
        box->setFocus();
        return false;
    }
    const int len = dm.vars().CustIDLen;
    // With a CustIDLen of 8, "12345" has 5 characters and is refused, while 8 or more pass. Blanks
    // around the number do not count.
    if (n == 1 && box->text().trimmed().size() < len) {
        ShowHint(messages, QStringLiteral("用户编号长度不能小于%1位，请重新输入!").arg(len));
        box->setFocus();
        return false;
    }
    return true;
}

// Has the same guards as param, with an empty string for a missing value; the stored text is not
// trimmed.
QString paramText(TMainDM& dm, const char* field) {
    ClientDataSet* p = dm.SY_Params;
    if (!p || !p->isActive() || p->isEmpty() || p->fieldIndex(QString::fromLatin1(field)) < 0)
        return QString();
    return p->fieldByName(QString::fromLatin1(field)).asString();
}

TCodeDlg::TCodeDlg(TMainDM& dm, MessageSeam& messages, QWidget* parent) : TEditComDlg(dm, messages, parent) {
    auto* box = new QVBoxLayout(content);
    // The form sits above the stretch, so rows added later by heirs stay at the top and the footer
    // at the bottom.
    form = new QFormLayout;
    box->addLayout(form);
    box->addStretch(1);
    footer = new QLabel(content);
    footer->setObjectName(QStringLiteral("Label5"));
    box->addWidget(footer);
}

QLineEdit* TCodeDlg::addEdit(const QString& field, const QString& label, int maxLength) {
    auto* e = new QLineEdit(content);
    e->setObjectName(field);
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    form->addRow(label, e);
    bindField(e, field, label);
    // The first edit added becomes the code box, which is locked and focused by the methods below,
    // so heirs must add the code before other edits.
    if (!codeEdit)
        codeEdit = e;
    return e;
}

QComboBox* TCodeDlg::addCodes(const QString& field, const QString& label) {
    auto* c = new QComboBox(content);
    c->setObjectName(field);
    c->setProperty(FieldBindings::kStoresItemData, true);
    form->addRow(label, c);
    bindField(c, field, label);
    return c;
}

void TCodeDlg::setFooter(const QString& text) { footer->setText(text); }

// Asks the dataset's state and not the dialog's mode, so the answer changes as soon as the record
// is no longer being inserted.
bool TCodeDlg::isNew() const { return FDataSet->state() == ClientDataSet::State::Insert; }

void TCodeDlg::lockForEdit() {
    if (codeEdit)
        codeEdit->setEnabled(mode() == EditModeKind::Add || mode() == EditModeKind::Copy);
}

void TCodeDlg::FormShow() {
    TEditComDlg::FormShow();
    if (!FDataSet->isActive())
        return;
    // A number the server gives (calibers, suppliers) is never typed.
    if (FDataSet->fieldIndex(QStringLiteral("RecNo")) >= 0)
        FDataSet->setFieldRequired(QStringLiteral("RecNo"), false);
    if (isNew()) {
        // The defaults go into the record, and loadControls then brings them into the boxes; in
        // the other order the boxes would still show the old values.
        newRecord();
        loadControls();
    }
    lockForEdit();
    if (mode() == EditModeKind::Add && codeEdit)
        codeEdit->setFocus();
}

void TCodeDlg::actPostExecute() {
    // A count that has grown after the base method means that a record was saved. The further
    // tests leave out a dialog that has closed and a record that is not a new one.
    const int before = SaveCount;
    TEditComDlg::actPostExecute();
    // "保存并新增": the next record starts with fresh defaults.
    if (SaveCount > before && isVisible() && FDataSet->isActive() && isNew()) {
        newRecord();
        loadControls();
        if (codeEdit && codeEdit->isEnabled())
            codeEdit->setFocus();
    }
}

TTickListDlg::TTickListDlg(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TDlgComFrm(dm.vars(), parent), m_msg(messages) {
    auto* layout = new QVBoxLayout(content);
    GroupBox1 = new QGroupBox(content);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* box = new QVBoxLayout(GroupBox1);
    dxDBGrid1 = new DBGrid(GroupBox1);
    dxDBGrid1->setObjectName(QStringLiteral("dxDBGrid1"));
    box->addWidget(dxDBGrid1);
    CheckBox1 = new QCheckBox(QStringLiteral("全选"), GroupBox1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    box->addWidget(CheckBox1);
    layout->addWidget(GroupBox1);
    connect(CheckBox1, &QCheckBox::clicked, this, [this](bool on) { selectAll(on); });
    // Removes the base dialog's own handler for OK, which could otherwise end the dialog before
    // collect has checked the ticks. It has to come before the connect below, since it drops every
    // connection of this click to the dialog.
    QObject::disconnect(BitBtn1, &QPushButton::clicked, this, nullptr);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { collect(); });
    resize(420, 420);
}

// To be called once per dialog: each call connects the click handler again, and two handlers would
// toggle a tick on and straight back off.
void TTickListDlg::setList(ClientDataSet* list, const QString& tickField, const QString& nameField) {
    m_list = list;
    m_tick = tickField;
    m_name = nameField;
    dxDBGrid1->setDataSet(list);
    // A click on a tick sets it: the grid edits only the tick column.
    connect(dxDBGrid1->view(), &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (!m_list || !m_list->isActive())
            return;
        const int f = m_list->fieldIndex(m_tick);
        if (index.column() == 0 && f >= 0)
            tick(index.row(), !m_list->valueAt(index.row(), f).toBool());
    });
}

void TTickListDlg::tick(int row, bool on) {
    if (!m_list || !m_list->isActive() || row < 0 || row >= m_list->recordCount())
        return;
    // The list may have been opened read-only, and the tick could not be written then.
    m_list->setReadOnly(false);
    m_list->setValueAt(row, m_list->fieldIndex(m_tick), on);
}

void TTickListDlg::selectAll(bool on) {
    if (!m_list || !m_list->isActive())
        return;
    // Keeps the grid from following each single row while all of them change.
    m_list->disableControls();
    for (int r = 0; r < m_list->recordCount(); ++r)
        tick(r, on);
    m_list->enableControls();
}

bool TTickListDlg::collect() {
    // Cleared first, so a second press of OK does not append to the names of an earlier one.
    m_result.clear();
    if (!m_list || !m_list->isActive())
        return false;
    // With the filter on, the loop below runs over the ticked rows alone: ticked rows named A and
    // C give "A;C;". When nothing is ticked the filter is taken off again, so that the user sees
    // the whole list and can choose.
    m_list->setFilter(m_tick + QStringLiteral("=1"));
    m_list->setFiltered(true);
    if (m_list->isEmpty()) {
        ShowHint(m_msg, m_notice);
        m_list->setFiltered(false);
        return false;
    }
    const int name = m_list->fieldIndex(m_name);
    for (int r = 0; r < m_list->recordCount(); ++r)
        m_result += m_list->valueAt(r, name).toString().trimmed() + u';';
    accept();
    return true;
}

} // namespace aq::custfiles
