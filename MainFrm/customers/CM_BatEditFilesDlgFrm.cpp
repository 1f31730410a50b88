/*
 * Changes one property of the customer files for whole reading books at a time. The opener sets
 * EditKind before the first show; showEvent then reveals the matching group and fills its boxes
 * from cache files. In run the ticked books are collected, the input is checked and confirmed, and
 * walk calls the server once per book, with a log entry after each success. EditKind, clamped to 0
 * to 3, selects the group, the new-value box, the messages and the log code, so the arrays indexed
 * by it must keep the same order.
 */
#include "MainFrm/customers/CM_BatEditFilesDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CM_MeterFilesMngFrm.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QShowEvent>

namespace aq {

namespace {

// key gives the stored code that goes to the server, while shown gives the visible text that the
// checks for an empty choice use.
QString key(QComboBox* box) { return box->currentData().toString().trimmed(); }
QString shown(QComboBox* box) { return box->currentText().trimmed(); }

} // namespace

TCM_BatEditFilesDlgFrm::TCM_BatEditFilesDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TBatchRunDlg(dm, messages, QStringLiteral("批量修改"), QStringLiteral("请选择目标区册..."), parent) {
    setObjectName(QStringLiteral("CM_BatEditFilesDlgFrm"));
    cdsAreaBook = new ClientDataSet(this);
    dxDBGrid1 = new DBGrid(this);
    dxDBGrid1->setDataSet(cdsAreaBook);
    dxDBGrid1->addColumn(QStringLiteral("Selected"), QStringLiteral("选择"), 40);
    dxDBGrid1->addColumn(QStringLiteral("AreaBook"), QStringLiteral("区册号"), 90);
    dxDBGrid1->addColumn(QStringLiteral("BookName"), QStringLiteral("册名"), 140);
    dxDBGrid1->setKeyField(QStringLiteral("AreaBook"));
    body->addWidget(dxDBGrid1, 1);
    const char16_t* captions[] = {u"修改抄表周期", u"修改水表口径", u"修改阶梯类型", u"调换收费员："};
    for (int i = 0; i < 4; ++i) {
        groups[i] = new QGroupBox(QString::fromUtf16(captions[i]), this);
        groups[i]->setVisible(false);
        body->addWidget(groups[i]);
    }
    // The first call for a group creates its form layout and later calls find it again, so the
    // cashier group gets two rows in one form.
    auto add = [](QGroupBox* g, const QString& label, const QString& hint = QString()) {
        auto* form = qobject_cast<QFormLayout*>(g->layout());
        if (!form)
            form = new QFormLayout(g);
        auto* box = new QComboBox(g);
        box->setToolTip(hint);
        form->addRow(label, box);
        return box;
    };
    dxLookupEdit1 = add(groups[0], QStringLiteral("新的抄表周期"));
    dxLookupEdit2 = add(groups[1], QStringLiteral("新的水表口径"));
    dxLookupEdit3 = add(groups[2], QStringLiteral("新的阶梯类型"));
    dxLookupEdit4 = add(groups[3], QStringLiteral("原收费员"), QStringLiteral("注意：原收费员为空，表示全部改为新收费员。"));
    dxLookupEdit5 = add(groups[3], QStringLiteral("新收费员"), QStringLiteral("注意：新收费员为空，表示除清符合条件的收费员。"));
    // The tick is a local calculated field, not a column of the books, and is defined before the
    // books are loaded.
    cdsAreaBook->addInternalCalcField(QStringLiteral("Selected"), FieldType::Boolean, QStringLiteral("选择"));
    custbatch::openBooks(m_dm, *cdsAreaBook);
    dxDBGrid1->setEditable(true);
}

void TCM_BatEditFilesDlgFrm::showEvent(QShowEvent* event) {
    TBatchRunDlg::showEvent(event);
    // A window can receive several show events; the lists are loaded on the first one, so later
    // ones keep the user's choices. A change of EditKind after that would not switch the group.
    if (m_loaded)
        return;
    m_loaded = true;
    // Values out of range go to the nearest kind: -1 becomes 0 and 7 becomes 3.
    const int kind = std::clamp(EditKind, 0, 3);
    groups[kind]->setVisible(true);
    // Only the list of the kind, from the operator's cache files.
    const QString company = m_dm.vars().CurCompCode.trimmed();
    auto* ds = new ClientDataSet(this);
    switch (kind) {
    case 0:
        custfiles::loadCacheFile(m_dm, *ds, custfiles::cacheName("RE_Cycle_", company));
        custfiles::fillCodes(dxLookupEdit1, *ds, QStringLiteral("CycleCode"), QStringLiteral("CycleName"));
        break;
    case 1:
        custfiles::loadCacheFile(m_dm, *ds, QStringLiteral("CM_Caliber.Dat"));
        custfiles::fillCodes(dxLookupEdit2, *ds, QStringLiteral("CaliberCode"), QStringLiteral("CaliberName"));
        break;
    case 2:
        custfiles::loadCacheFile(m_dm, *ds, custfiles::cacheName("CH_WRLevels_", company));
        custfiles::fillCodes(dxLookupEdit3, *ds, QStringLiteral("LevelsCode"), QStringLiteral("LevelName"));
        break;
    default:
        custfiles::loadCacheFile(m_dm, *ds, custfiles::cacheName("V_Toller_", company));
        custfiles::fillCodes(dxLookupEdit4, *ds, QStringLiteral("suUserCode"), QStringLiteral("suUserName"));
        custfiles::fillCodes(dxLookupEdit5, *ds, QStringLiteral("suUserCode"), QStringLiteral("suUserName"));
    }
}

// The row counter advances with the cursor because setValueAt addresses rows by index: a match on
// the third record writes row 2. The dataset's code is trimmed but the argument is not, so callers
// pass it without blanks. The cursor ends behind the last record.
void TCM_BatEditFilesDlgFrm::tick(const QString& areaBook, bool on) {
    const int sel = cdsAreaBook->fieldIndex(QStringLiteral("Selected"));
    int row = 0;
    for (cdsAreaBook->first(); !cdsAreaBook->eof(); cdsAreaBook->next(), ++row)
        if (cdsAreaBook->fieldByName(QStringLiteral("AreaBook")).asString().trimmed() == areaBook)
            cdsAreaBook->setValueAt(row, sel, on);
}

void TCM_BatEditFilesDlgFrm::run() {
    const int kind = std::clamp(EditKind, 0, 3);
    // The codes are copied out before any question or server call, so the run does not depend on
    // the cursor or on later ticks.
    QStringList books;
    for (cdsAreaBook->first(); !cdsAreaBook->eof(); cdsAreaBook->next())
        if (cdsAreaBook->fieldByName(QStringLiteral("Selected")).asBoolean())
            books << cdsAreaBook->fieldByName(QStringLiteral("AreaBook")).asString().trimmed();
    if (books.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("数据集为空，请在要修改的记录前打勾！"));
        return;
    }
    auto ok = [this](const QString& q) {
        return m_msg.ask(QStringLiteral("系统提示"), q, MsgButtons::OkCancel, MsgIcon::Information) == MsgAnswer::Ok;
    };
    // Kind 3 takes its new value from the fifth box, since the fourth holds the old cashier. The
    // list of messages below has three entries, which the test kind < 3 keeps in range.
    QComboBox* const newBox[] = {dxLookupEdit1, dxLookupEdit2, dxLookupEdit3, dxLookupEdit5};
    const char16_t* const empty[] = {u"抄表周期不能为空！", u"水表口径不能为空！", u"新阶梯类型不能为空！"};
    if (kind < 3 && shown(newBox[kind]).isEmpty()) {
        ShowHint(m_msg, QString::fromUtf16(empty[kind]));
        return;
    }
    // Either cashier may be blank, but each blank needs its own confirmation. With both blank the
    // user answers three questions, counting the general one below.
    if (kind == 3) {
        if (shown(dxLookupEdit4).isEmpty() && !ok(QStringLiteral("注意：原收费员为空，表示全部改为新收费员,是否确认?")))
            return;
        if (shown(dxLookupEdit5).isEmpty() &&
            !ok(QStringLiteral("注意：新收费员为空，表示符合条件的记录，清空收费员,是否确认?")))
            return;
    }
    if (!ok(QStringLiteral("确定要修改用户档案吗?")))
        return;
    // Both are reset so that a second run in the same dialog starts afresh.
    Stop = false;
    ProgressBar1->setValue(0);
    const QString newCode = key(newBox[kind]);
    const QString oldCode = kind == 3 ? key(dxLookupEdit4) : QString();
    // Indexed by kind and not in numeric order: kind 2 is logged under 2010029, kind 3 under
    // 2010033.
    static const char* const codes[] = {"2010030", "2010031", "2010029", "2010033"};
    static const char16_t* const what[] = {u"抄表周期", u"水表口径", u"阶梯类型"};
    walk(int(books.size()), [&](int i) { return books[i] + QStringLiteral("的用户档案"); },
         [&](int i) {
             // A book whose call fails gets no log entry.
             if (!m_dm.BatEditFiles(books[i], oldCode, newCode, QString::number(kind)))
                 return false;
             // For book 01-02, kind 0 and new code 5 the text reads 批量修改区册:[01-02]的[抄表周期]为新值[5].
             // Kind 3 takes the first branch, so the three names in what are enough.
             const QString text =
                 kind == 3 ? QStringLiteral("批量修改区册:[%1]的[收费员]由[%2]，改为新值[%3]").arg(books[i], oldCode, newCode)
                           : QStringLiteral("批量修改区册:[%1]的[%2]为新值[%3]")
                                 .arg(books[i], QString::fromUtf16(what[kind]), newCode);
             AddLog(m_dm, QString::fromLatin1(codes[kind]), text);
             return true;
         });
}

} // namespace aq
