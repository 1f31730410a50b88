#pragma once
// The rules of the record edit dialog without its widgets: opening the one
// record in its mode, the required-field check, the change text of a saved
// modification, applying the change and translating the server's refusals.
// TEditComDlg binds it to its widgets; tests call it directly.

#include "platform/common/Condition.h"

#include <QString>
#include <functional>
#include <QVariant>
#include <QVariantMap>

namespace aq {

class ClientDataSet;
struct FieldInfo;
class MessageSeam;
class TMainDM;

enum class EditModeKind { Add, Modify, Copy, View, Other };

class EditDialogLogic {
public:
    EditDialogLogic(TMainDM& dm, MessageSeam& messages, ClientDataSet& dataSet);

    /// The name messages give a field: the label of the control the dialog
    /// binds to it (empty: the field's display label).
    std::function<QString(const QString& field)> labelFor;

    static EditModeKind modeOf(const QString& letter);
    /// "新增--", "修改--", "复制--"; nothing for the other modes.
    static QString captionPrefix(EditModeKind mode);

    /// The declared select of the dialog's dataset: opened without rows to
    /// add a record, narrowed to the key's row for the other modes.
    void setStatement(const QString& name) { m_statement = name; }
    /// Values of the statement's parameters (a list's, say), kept for every opening.
    void setParams(const QVariantMap& params) { m_params = params; }
    const QString& statement() const { return m_statement; }

    /** Opens the record for the mode. Add: an empty new record, the first
     *  field set to firstFieldValue unless it is the text "0". Modify, copy,
     *  view: the row of the key condition (bound, never pasted); copy appends
     *  a new record with every value of it; view makes the dataset read-only.
     *  @return false when the dialog must close at once: no row for the key,
     *          or a key condition that is not one comparison of a field. */
    bool openRecord(EditModeKind mode, const QString& keyWhere, const QVariant& firstFieldValue);
    /// Add mode's "save and add another": reopens on the design statement and appends.
    void reopenForNext();

    /** The required-field check: the first required data field that is null
     *  (or, for text and number fields, empty) shows its label followed by
     *  "不能为空，请重新输入。" and answers false. Fields the database numbers
     *  (auto-increment) are not checked. */
    bool checkRequired();

    /** One piece per changed field of the posted modification: "修改" +
     *  label + "原字段值：[" + old + "],改为新值:[" + new + "]", no
     *  separator; memo and binary fields are left out. */
    QString changeText() const;

    /** Check, post, change text (mode M), apply, log and move to the last
     *  record. A refusal or any error shows "错误原因：" and its (translated)
     *  message and answers false; the operator's values stay in the dataset.
     *  @param[in] caption the dialog caption with its mode prefix (the log text)
     *  @param[in] tag     the function code the log entry is written under */
    bool saveData(EditModeKind mode, const QString& caption, int tag);

    /// The text of a refused update as the operator sees it (after "错误原因：").
    static QString reconcileText(const QString& serverMessage);
    /// A value as the change text writes it (null: empty).
    static QString valueText(const QVariant& value);

    /// The key condition used at the last open (empty in mode A).
    /// The condition of the last open (none: no row, for a new record).
    const Condition& lastCondition() const { return m_lastCondition; }

private:
    QString labelOf(const FieldInfo& f) const;
    TMainDM& m_dm;
    MessageSeam& m_msg;
    ClientDataSet& m_ds;
    QString m_statement;
    QVariantMap m_params;
    Condition m_lastCondition;
};

} // namespace aq
