/*
 * Drives a list window's work on its dataset, from the rights check to the log entry. An action
 * first checks the right, then hands the port a mode and a key text, and the number of saves that
 * comes back decides whether a log entry is written. Modify and delete narrow the shared dataset
 * to its ticked rows first, so their exits have to take that filter off again. The dataset also
 * holds one reconcile handler, which deletion swaps for its own during a single apply.
 */
#include "MainFrm/Common/ListWindowLogic.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/EditDialogLogic.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/KeyCondition.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"

#include <QSet>

namespace aq {

namespace {

// tickAll() writes the same Selected field, so the name must match in both places.
const QString kTickFilter = QStringLiteral("Selected =1");

bool isWhole(FieldType t) {
    return t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::AutoInc ||
           t == FieldType::LargeInt;
}

// A value as a set key: the same text for the same value, whatever its QVariant type.
QString valueKey(const QVariant& v) {
    return v.isNull() ? QStringLiteral("\x01null") : EditDialogLogic::valueText(v);
}

} // namespace

ListWindowLogic::ListWindowLogic(TMainDM& dm, MessageSeam& messages, ClientDataSet& dataSet, ListWindowPort& port)
    : m_dm(dm), m_msg(messages), m_ds(dataSet), m_port(port) {
    installReconcileHandler();
}

// The constructor sets this handler, and remove() sets it again after using its own.
void ListWindowLogic::installReconcileHandler() {
    // A row the server refuses: its message, and no more questions for this apply.
    m_ds.setReconcileHandler([this](const ClientDataSet::ReconcileInfo& info, Row&) {
        ShowHint(m_msg, refusalText(info.message));
        return ClientDataSet::ReconcileAction::Abort;
    });
}

QString ListWindowLogic::refusalText(const QString& message) {
    return QStringLiteral("  操作失败，错误信息： ") + message;
}

QString ListWindowLogic::keyWhere() const {
    const QString key = keyField();
    if (key.isEmpty() || !m_ds.isActive() || m_ds.isEmpty())
        return QString();
    const int f = m_ds.fieldIndex(key);
    if (f < 0)
        return QString();
    const FieldInfo& info = m_ds.fieldInfo(f);
    // The name is the dataset's own spelling of the field. An integer Id of 42 gives Id = 42, a
    // text Code of A1 gives Code = 'A1'.
    return KeyCondition::text(info.def.name, m_ds.currentValue(f), isWhole(info.def.type));
}

int ListWindowLogic::identityField() const {
    const QString key = keyField();
    if (!key.isEmpty()) {
        const int f = m_ds.fieldIndex(key);
        if (f >= 0)
            return f;
    }
    // Without a key, or with one the dataset doesn't have, the first visible data field names the
    // row. A result of -1 means there isn't one either, and callers test for it.
    for (int i = 0; i < m_ds.fieldCount(); ++i) {
        const FieldInfo& f = m_ds.fieldInfo(i);
        if (f.kind == FieldKind::Data && f.visible)
            return i;
    }
    return -1;
}

QString ListWindowLogic::identityOf(int field, const QVariant& value) const {
    if (field < 0)
        return QString();
    return m_ds.fieldInfo(field).label() + u':' + EditDialogLogic::valueText(value);
}

QString ListWindowLogic::rowIdentity() const {
    if (!m_ds.isActive() || m_ds.isEmpty())
        return QString();
    const int f = identityField();
    return f < 0 ? QString() : identityOf(f, m_ds.currentValue(f));
}

bool ListWindowLogic::filterTicked() {
    if (!m_ds.isActive())
        return false;
    // With the tick column hidden this block is skipped, so the cursor stays where it is and the
    // callers work on from the current row.
    if (m_port.tickColumnVisible()) {
        m_ds.setFiltered(false);
        m_ds.setFilter(kTickFilter);
        m_ds.setFiltered(true);
        m_ds.first();
    }
    return !m_ds.isEmpty();
}

void ListWindowLogic::filterOff() {
    if (m_ds.isActive() && m_ds.isFiltered())
        m_ds.setFiltered(false);
}

// The refresh comes before the actions are enabled, because their states depend on whether there
// are rows. If it throws, neither the enabling nor the log entry is reached, and the catch blocks
// in add() and copy() enable the actions instead.
void ListWindowLogic::afterDialog(int tag, const QString& text, int saves) {
    // The list shows what the dialog left on the server; only a save is an operation to log.
    if (m_ds.isActive())
        m_ds.refresh();
    m_port.setActionsEnabled(true);
    if (saves > 0)
        AddLog(m_dm, QString::number(tag), text);
}

void ListWindowLogic::add(int tag, const QString& hint) {
    if (!CheckPower(m_dm, tag))
        return;
    try {
        const int saves = m_port.showDialog(QStringLiteral("A"), QString());
        afterDialog(tag, hint + u'[' + m_port.caption() + QStringLiteral("] "), saves);
    } catch (const std::exception&) {
        ShowHint(m_msg, QStringLiteral("  新增操作失败，请检查原因！  "));
        m_port.setActionsEnabled(true);
    }
}

void ListWindowLogic::copy(int tag, const QString& hint) {
    if (!CheckPower(m_dm, tag))
        return;
    if (!m_ds.isActive() || m_ds.isEmpty())
        return;
    int saves = 0;
    // Showing the dialog and following it up are guarded apart, so a dialog that fails never
    // reaches the refresh or the log.
    try {
        saves = m_port.showDialog(QStringLiteral("C"), keyWhere());
    } catch (const std::exception&) {
        ShowHint(m_msg, QStringLiteral("  复制操作失败，请检查原因！  "));
        m_port.setActionsEnabled(true);
        return;
    }
    try {
        afterDialog(tag, hint + u'[' + m_port.caption() + QStringLiteral("] "), saves);
    } catch (const std::exception&) {
        ShowHint(m_msg, QStringLiteral("  复制操作失败，请检查原因！  "));
        m_port.setActionsEnabled(true);
    }
}

void ListWindowLogic::modify(int tag, const QString& hint) {
    if (!CheckPower(m_dm, tag))
        return;
    if (!filterTicked()) {
        ShowHint(m_msg, QStringLiteral("  数据为空，不能进行修改操作,请在要修改的记录前打勾。  "));
        // Nothing ticked means the filter shows no rows; left on, it would keep the list blank.
        filterOff();
        return;
    }
    try {
        while (m_ds.isActive() && !m_ds.isEmpty() && !m_ds.eof()) {
            const QString key = keyWhere();
            const QString identity = rowIdentity();
            const int saves = m_port.showDialog(QStringLiteral("M"), key);
            if (saves > 0)
                AddLog(m_dm, QString::number(tag),
                       hint + u'[' + m_port.caption() + QStringLiteral("] 之 ") + identity);
            m_ds.next();
        }
    } catch (const std::exception&) {
        ShowHint(m_msg, QStringLiteral("  修改出错请检查原因!   "));
    }
    try {
        // Runs after a failed dialog too, since earlier dialogs may have saved rows the list must
        // now show.
        filterOff();
        if (m_ds.isActive())
            m_ds.refresh();
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
    m_port.setActionsEnabled(true);
}

void ListWindowLogic::remove(int tag, const QString& hint) {
    if (!CheckPower(m_dm, tag))
        return;
    if (!filterTicked()) {
        ShowHint(m_msg, QStringLiteral("  数据为空，不能进行删除操作,请在要删除的记录前打勾。 "));
        filterOff();
        return;
    }
    if (m_msg.ask(kHintCaption(), QStringLiteral("  确定要删除此记录吗？  "), MsgButtons::OkCancel,
                  MsgIcon::Information) != MsgAnswer::Ok) {
        filterOff();
        return;
    }
    const int idField = identityField();
    const QString idName = idField >= 0 ? m_ds.fieldInfo(idField).def.name : QString();
    struct Deleted {
        QString key;      // the identity value as a set key
        QString identity; // label:value
        QString log;      // the window's own log text, when it has one
    };
    // Filled while the rows are still there, because log entries are written only after the server
    // has answered.
    QList<Deleted> deleted;
    struct Refused {
        QString key;
        QString text;
    };
    QList<Refused> refused;
    try {
        m_ds.setReadOnly(false);
        while (!m_ds.isEmpty() && !m_ds.eof()) {
            const QVariant v = idField >= 0 ? m_ds.currentValue(idField) : QVariant();
            deleted.append({valueKey(v), identityOf(idField, v), m_deleteLogText ? m_deleteLogText(hint) : QString()});
            // The loop has no next(): removing a row puts the following one under the cursor.
            m_ds.remove();
        }
        // The delta's own field order tells where the identity stands in a refused row.
        const Delta d = m_ds.delta();
        int deltaField = -1;
        for (int i = 0; i < d.fields.size(); ++i)
            if (d.fields[i].name.compare(idName, Qt::CaseInsensitive) == 0)
                deltaField = i;
        // This handler reads locals of remove() by reference, so it must not outlive the call.
        // That is why installReconcileHandler() runs both after the apply and in the catch.
        m_ds.setReconcileHandler([&](const ClientDataSet::ReconcileInfo& info, Row&) {
            const QVariant v = deltaField >= 0 && deltaField < info.oldValues.size() ? info.oldValues[deltaField]
                                                                                    : QVariant();
            refused.append({valueKey(v), identityOf(idField, v) + u' ' +
                                             EditDialogLogic::reconcileText(info.message)});
            // The refused row comes back as it was; the others stay deleted.
            return ClientDataSet::ReconcileAction::Cancel;
        });
        // With -1 no number of refusals stops the apply, so one refused row doesn't hold back the
        // rest.
        m_ds.applyUpdates(-1);
        installReconcileHandler();
    } catch (const std::exception&) {
        installReconcileHandler();
        ShowHint(m_msg, QStringLiteral("  此记录已经被其它数据引用，不能删除!   "));
        if (m_ds.isActive())
            m_ds.cancelUpdates();
        filterOff();
        return;
    }
    QSet<QString> refusedKeys;
    QStringList lines;
    for (const Refused& r : refused) {
        refusedKeys.insert(r.key);
        lines << r.text;
    }
    // If rows 7, 8 and 9 were ticked and the server refuses 8, refusedKeys holds 8, the log gets
    // entries for 7 and 9, and one message tells about 8.
    for (const Deleted& row : deleted) {
        if (!refusedKeys.contains(row.key))
            AddLog(m_dm, QString::number(tag),
                   !row.log.isEmpty() ? row.log
                                      : hint + u'[' + m_port.caption() + QStringLiteral("] 之 ") + row.identity);
    }
    if (!lines.isEmpty())
        ShowHint(m_msg, refusalText(lines.join(u'\n')));
    filterOff();
}

void ListWindowLogic::view() {
    if (!m_ds.isActive() || m_ds.isEmpty())
        return;
    // The save count is ignored, so viewing neither refreshes the list nor writes a log entry.
    m_port.showDialog(QStringLiteral("Q"), keyWhere());
}

void ListWindowLogic::tickAll(bool invert) {
    if (!m_ds.isActive())
        return;
    const int f = m_ds.fieldIndex(QStringLiteral("Selected"));
    if (f < 0)
        return;
    m_ds.setReadOnly(false);
    m_ds.checkBrowseMode();
    const int at = m_ds.recNo();
    m_ds.disableControls();
    try {
        for (int r = 0; r < m_ds.recordCount(); ++r)
            m_ds.setValueAt(r, f, invert ? !m_ds.valueAt(r, f).toBool() : true);
        if (at > 0)
            m_ds.setRecNo(at);
    } catch (...) {
        // The disableControls() above needs its enableControls() on failure too, or the bound grid
        // would stop following the dataset.
        m_ds.enableControls();
        throw;
    }
    m_ds.enableControls();
}

void ListWindowLogic::refresh() {
    m_ds.close();
    m_ds.open();
}

bool ListWindowLogic::nextPage() {
    return m_ds.isActive() && m_ds.getNextPacket();
}

bool ListWindowLogic::save() {
    try {
        // A record still being edited isn't among the changes yet, so it is posted before the
        // apply.
        if (m_ds.state() == ClientDataSet::State::Edit || m_ds.state() == ClientDataSet::State::Insert)
            m_ds.post();
        // A count other than 0 means refused rows. The reconcile handler has already shown the
        // reason, so no second message follows.
        if (m_ds.applyUpdates(-1) != 0)
            return false;
        ShowHint(m_msg, QStringLiteral("数据更新成功!"));
        m_ds.refresh();
        return true;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, exceptionText(e));
        return false;
    }
}

void ListWindowLogic::cancelChanges() {
    if (!m_ds.isActive())
        return;
    if (m_ds.state() == ClientDataSet::State::Edit || m_ds.state() == ClientDataSet::State::Insert)
        m_ds.cancel();
    m_ds.cancelUpdates();
}

bool ListWindowLogic::hasPendingChanges() const {
    if (!m_ds.isActive())
        return false;
    const bool editing = m_ds.state() == ClientDataSet::State::Edit || m_ds.state() == ClientDataSet::State::Insert;
    // An edit that was opened but not touched doesn't count as a change.
    return (editing && m_ds.isModified()) || m_ds.changeCount() > 0;
}

QString ListWindowLogic::gridHint() const {
    return m_port.caption() + QStringLiteral(":共") + QString::number(m_ds.recordCount()) +
           QStringLiteral("条记录,当前第") + QString::number(m_ds.recNo()) + QStringLiteral("条");
}

ListWindowLogic::ActionStates ListWindowLogic::actionStates(bool value) const {
    ActionStates s;
    const bool rows = m_ds.isActive() && !m_ds.isEmpty();
    s.add = value;
    // The value gates adding and the actions on rows; saving and cancelling follow the read-only
    // state alone, and printing and refreshing ask only for rows. So actionStates(false) on a
    // filled list still allows printing.
    s.copy = s.edit = s.del = s.filter = s.exp = value && rows;
    s.save = s.cancel = !m_ds.isReadOnly();
    s.print = s.refresh = rows;
    return s;
}

} // namespace aq
