/*
 * Takes one record of a dataset from opening to saving, without touching widgets. The statement
 * and parameters are set beforehand and handed to the dataset again at each opening; openRecord
 * adds the condition for the mode and readies the record. saveData then checks required fields,
 * posts, reads the change text from the delta, applies the update and logs it. Both work on the
 * same m_ds, whose current record carries the operator's values from one call to the other.
 */
#include "MainFrm/Common/EditDialogLogic.h"

#include "MainFrm/Common/KeyCondition.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"

#include <QDateTime>

namespace aq {

EditDialogLogic::EditDialogLogic(TMainDM& dm, MessageSeam& messages, ClientDataSet& dataSet)
    : m_dm(dm), m_msg(messages), m_ds(dataSet) {}

EditModeKind EditDialogLogic::modeOf(const QString& letter) {
    if (letter == QLatin1String("A"))
        return EditModeKind::Add;
    if (letter == QLatin1String("M"))
        return EditModeKind::Modify;
    if (letter == QLatin1String("C"))
        return EditModeKind::Copy;
    if (letter == QLatin1String("Q"))
        return EditModeKind::View;
    // The comparisons are case-sensitive, so "a" or an empty text lands here too. openRecord
    // accepts this mode and just opens the dataset.
    return EditModeKind::Other;
}

QString EditDialogLogic::captionPrefix(EditModeKind mode) {
    switch (mode) {
    case EditModeKind::Add:
        return QStringLiteral("新增--");
    case EditModeKind::Modify:
        return QStringLiteral("修改--");
    case EditModeKind::Copy:
        return QStringLiteral("复制--");
    default:
        return QString();
    }
}

bool EditDialogLogic::openRecord(EditModeKind mode, const QString& keyWhere,
                                 const QVariant& firstFieldValue) {
    m_ds.close();
    m_ds.setStatement(m_statement);
    m_ds.setParams(m_params);
    if (mode == EditModeKind::Add) {
        m_lastCondition = Condition::none();
        m_ds.setWhere(m_lastCondition);
        m_ds.open();
        // An earlier View on the same dataset may have left it read-only, so the flag is cleared
        // before append().
        m_ds.setReadOnly(false);
        m_ds.append();
        // "0" (as text or number), like no value at all, means "none".
        const bool none = !firstFieldValue.isValid() || firstFieldValue.isNull() ||
                          firstFieldValue.toString().isEmpty() ||
                          firstFieldValue.toString() == QLatin1String("0");
        if (!none) {
            // The first field the operator can type: a number the database
            // assigns is never the default's target.
            for (int i = 0; i < m_ds.fieldCount(); ++i) {
                const FieldInfo& f = m_ds.fieldInfo(i);
                if (f.kind != FieldKind::Data || f.def.type == FieldType::AutoInc || f.readOnly ||
                    f.def.readOnly)
                    continue;
                m_ds.field(i).setValue(firstFieldValue);
                break;
            }
        }
        return true;
    }
    // An empty keyWhere leaves this condition empty, so the statement opens without being narrowed
    // to a key.
    Condition where;
    if (!keyWhere.isEmpty()) {
        const auto key = KeyCondition::parse(keyWhere);
        // Leaves with the dataset closed and m_lastCondition unchanged, since neither has been
        // touched for this key yet.
        if (!key)
            return false;
        where = key->condition();
    }
    m_lastCondition = where;
    m_ds.setWhere(where);
    m_ds.open();
    // Leaves before the empty check: this mode accepts a result without rows and starts no edit.
    if (mode == EditModeKind::Other)
        return true;
    if (m_ds.isEmpty())
        return false;
    if (mode == EditModeKind::View) {
        m_ds.setReadOnly(true);
        return true;
    }
    m_ds.setReadOnly(false);
    if (mode == EditModeKind::Modify) {
        m_ds.edit();
        return true;
    }
    // Copy: every value of the row, key included, into a new record.
    QVariantList values;
    // The values are read before append(), because afterwards field(i) refers to the new blank
    // record. Fields that will not be written back are collected too, so that values[i] stays in
    // step with field index i.
    for (int i = 0; i < m_ds.fieldCount(); ++i)
        values << m_ds.field(i).value();
    m_ds.append();
    for (int i = 0; i < m_ds.fieldCount(); ++i) {
        const FieldInfo& f = m_ds.fieldInfo(i);
        // An auto-increment key is left for the database to number; a key of another type is
        // copied like any other value.
        if (f.kind != FieldKind::Data || f.readOnly || f.def.readOnly || f.def.type == FieldType::AutoInc)
            continue;
        m_ds.field(i).setValue(values[i]);
    }
    return true;
}

// Repeats the steps of openRecord's Add branch but presets no first field. m_lastCondition is left
// alone; after an opening in Add mode it already is none().
void EditDialogLogic::reopenForNext() {
    m_ds.close();
    m_ds.setStatement(m_statement);
    m_ds.setParams(m_params);
    m_ds.setWhere(Condition::none());
    m_ds.open();
    m_ds.setReadOnly(false);
    m_ds.append();
}

QString EditDialogLogic::labelOf(const FieldInfo& f) const {
    // labelFor is optional. Testing it first matters because calling an empty std::function
    // throws.
    const QString bound = labelFor ? labelFor(f.def.name) : QString();
    return bound.isEmpty() ? f.label() : bound;
}

bool EditDialogLogic::checkRequired() {
    for (int i = 0; i < m_ds.fieldCount(); ++i) {
        const FieldInfo& f = m_ds.fieldInfo(i);
        if (f.kind != FieldKind::Data || !f.def.required || f.def.type == FieldType::AutoInc)
            continue;
        const Field field = m_ds.field(i);
        bool missing = field.isNull();
        // For the types listed here only null counts as missing. The others are also missing when
        // their text is empty; a number 0 has the text "0" and passes.
        switch (f.def.type) {
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::DateTime:
        case FieldType::Blob:
        case FieldType::Memo:
        case FieldType::Boolean:
            break;
        default:
            missing = missing || field.asString().isEmpty();
        }
        if (missing) {
            ShowHint(m_msg, labelOf(f) + QStringLiteral("不能为空，请重新输入。"));
            return false;
        }
    }
    return true;
}

// FieldBindings loads line edits with this text and compares them with it later, so a change of
// format here also changes what counts as an edited value there.
QString EditDialogLogic::valueText(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return QString();
    // Decimal is not one of Qt's built-in types and has no constant for the switch below, so it is
    // recognised by its meta type first.
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>().toString();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime:
        // Milliseconds are dropped, so two times within the same second give equal text and
        // changeText reports no change between them.
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    default:
        return value.toString();
    }
}

// Works from the delta, so the edit has to be posted before the call and not yet applied. Inserted
// and deleted rows contribute nothing.
QString EditDialogLogic::changeText() const {
    QString text;
    const Delta d = m_ds.delta();
    for (const DeltaRow& row : d.rows) {
        if (row.state != RowState::Modified)
            continue;
        for (int i = 0; i < d.fields.size() && i < row.newValues.size() && i < row.oldValues.size(); ++i) {
            const FieldType t = d.fields[i].type;
            if (t == FieldType::Memo || t == FieldType::Blob)
                continue;
            const QString before = valueText(row.oldValues[i]);
            const QString after = valueText(row.newValues[i]);
            // Equal texts are still reported when just one side is null: null replaced by an empty
            // text gives a piece with two empty brackets.
            if (before == after && row.oldValues[i].isNull() == row.newValues[i].isNull())
                continue;
            // The delta names fields by their database name; the display label is looked up in the
            // dataset, and the bare name serves when the field is not found there.
            const int fi = m_ds.fieldIndex(d.fields[i].name);
            const QString label = fi >= 0 ? m_ds.fieldInfo(fi).label() : d.fields[i].name;
            text += QStringLiteral("修改") + label + QStringLiteral("原字段值：[") + before +
                    QStringLiteral("],改为新值:[") + after + u']';
        }
    }
    return text;
}

QString EditDialogLogic::reconcileText(const QString& serverMessage) {
    QString text = TMainDM::TranslateDbMessage(serverMessage, 1, 9);
    // An unchanged text means the first translation found nothing to replace, so the second one
    // gets its turn.
    if (text == serverMessage)
        text = TMainDM::TranslateRangeMessage(serverMessage, QStringLiteral("is not a valid value for"));
    text.replace(u'\'', u'"');
    return text;
}

bool EditDialogLogic::saveData(EditModeKind mode, const QString& caption, int tag) {
    try {
        if (!checkRequired())
            return false;
        if (m_ds.state() == ClientDataSet::State::Edit || m_ds.state() == ClientDataSet::State::Insert)
            m_ds.post();
        // Taken between post() and applyUpdates(), while the modification is still pending in the
        // delta.
        const QString change = mode == EditModeKind::Modify ? changeText() : QString();
        // The handler captures this and is not removed here, so this object has to outlive any
        // later applyUpdates() on the dataset.
        m_ds.setReconcileHandler([this](const ClientDataSet::ReconcileInfo& info, Row&) {
            ShowHintError(m_msg, QStringLiteral("错误原因：") + reconcileText(info.message));
            return ClientDataSet::ReconcileAction::Skip;
        });
        const int errors = m_ds.applyUpdates(-1);
        // No message here: the reconcile handler has already shown the reason for a refused row.
        if (errors != 0)
            return false;
        // Logged after the update went through, and just for a modification that changed
        // something; change is empty in the other modes.
        if (!change.isEmpty())
            AddLog(m_dm, QString::number(tag), caption + u':' + change);
        m_ds.last();
        return true;
    } catch (const ServerError& e) {
        // Exceptions show their own message as it is; reconcileText is applied just to refusals
        // reported through the handler.
        ShowHintError(m_msg, QStringLiteral("错误原因：") + e.message());
    } catch (const ConnectionLost& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + e.message());
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + QString::fromUtf8(e.what()));
    }
    return false;
}

} // namespace aq
