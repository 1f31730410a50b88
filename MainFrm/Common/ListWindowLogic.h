#pragma once
// The rules of the list windows (TQueryFrm and its heirs) without their
// widgets: the key condition of the current row, the tick filter, adding,
// copying, modifying the ticked rows and deleting them through the
// record dialogs with their rights checks and log entries, ticking all rows
// or inverting the ticks, paging, saving the list's own changes, and which
// actions the dataset's state allows. The window binds it to its actions
// and answers the port; tests drive it with a port of their own.
//
// Log entries follow what the server accepted: an add or copy is logged
// when its dialog saved, a modification per dialog that saved, a deletion
// per row the server deleted. A deletion the server refuses for some rows
// deletes the others, tells which rows were refused and why, and shows
// the refused rows again.

#include <QString>
#include <functional>

namespace aq {

class ClientDataSet;
class MessageSeam;
class TMainDM;

/// What the logic asks of its window.
class ListWindowPort {
public:
    virtual ~ListWindowPort() = default;
    /// The window's caption (log texts, messages, the grid hint).
    virtual QString caption() const = 0;
    /// The field that identifies a record (the main grid's key field).
    virtual QString keyField() const { return QString(); }
    /// The tick column of the main grid is shown: modify, delete and print
    /// work the ticked rows.
    virtual bool tickColumnVisible() const = 0;
    /** Shows the record dialog in the mode ("A", "M", "C", "Q") for the key
     *  condition and answers how many saves it made (0: cancelled, or
     *  nothing saved). Throws when the dialog cannot be shown. */
    virtual int showDialog(const QString& mode, const QString& keyWhere) = 0;
    /// Enables the actions by the dataset's state (SetActionsEnabled).
    virtual void setActionsEnabled(bool value) = 0;
};

class ListWindowLogic {
public:
    ListWindowLogic(TMainDM& dm, MessageSeam& messages, ClientDataSet& dataSet, ListWindowPort& port);

    /// The field that identifies a record; by default the port's.
    void setKeyField(const QString& field) { m_keyField = field; }
    /// The log text of a deleted row, read from the row before it goes
    /// (given the action's hint); unset or empty: hint, caption and the
    /// row's identity.
    void setDeleteLogText(std::function<QString(const QString& hint)> text) { m_deleteLogText = std::move(text); }
    QString keyField() const { return m_keyField.isEmpty() ? m_port.keyField() : m_keyField; }

    /** The key condition of the current row: the key field, " = " and the
     *  value, quoted with inner quotes doubled unless the field is an
     *  integer (the record dialog parses it back and binds the value).
     *  Empty without a row or a key field. */
    QString keyWhere() const;
    /** The row as a log entry names it: the key field's label, ":" and its
     *  value (the first visible data field's when the window names no key). */
    QString rowIdentity() const;

    /// The tick filter "Selected =1" when the tick column is shown, on the
    /// first ticked row; answers whether any row remains to work on.
    bool filterTicked();
    void filterOff();

    /// "增加": rights, the dialog in mode A, refresh, and the log entry when it saved.
    void add(int tag, const QString& hint);
    /// "复制": the same in mode C on the current row.
    void copy(int tag, const QString& hint);
    /// "修改": a dialog in mode M for each ticked row (each row from the
    /// current one on without a tick column), one entry per dialog that saved.
    void modify(int tag, const QString& hint);
    /// "删除": the ticked rows after confirmation, in one apply.
    void remove(int tag, const QString& hint);
    /// Double click: the dialog in mode Q.
    void view();

    /// "全选" (invert false) and "反选" (invert true) over every row.
    void tickAll(bool invert);
    /// Runs the statement again.
    void refresh();
    /// "下一页": the next packet of rows; false when none was waiting.
    bool nextPage();
    /// "保存": the list's own changes; true when the server took them all.
    bool save();
    /// "取消": drops the list's own changes.
    void cancelChanges();
    /// A modified record or changes not sent yet.
    bool hasPendingChanges() const;

    /// caption + ":共" + rows + "条记录,当前第" + row + "条".
    QString gridHint() const;

    /// Which actions the dataset's state allows (SetActionsEnabled).
    struct ActionStates {
        bool add = false, copy = false, edit = false, del = false, filter = false, exp = false;
        bool save = false, cancel = false, print = false, refresh = false;
    };
    ActionStates actionStates(bool value) const;

    /// The reconcile text of a refused row of the list ("  操作失败，错误信息： " + message).
    static QString refusalText(const QString& message);

private:
    /// cdsDetailReconcileError: "  操作失败，错误信息： " + the message; the apply asks no more.
    void installReconcileHandler();
    int identityField() const;
    QString identityOf(int field, const QVariant& value) const;
    void afterDialog(int tag, const QString& text, int saves);

    TMainDM& m_dm;
    MessageSeam& m_msg;
    ClientDataSet& m_ds;
    ListWindowPort& m_port;
    QString m_keyField;
    std::function<QString(const QString& hint)> m_deleteLogText;
};

} // namespace aq
