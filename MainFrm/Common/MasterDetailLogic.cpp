/*
 * Takes a master dataset and its lines through opening, line editing, checking and saving. Opening
 * is left to an EditDialogLogic over the same master, whose edit state then decides whether lines
 * may be touched. Saving does not run the line check, so the caller has to call checkLines first
 * and stop when it answers false.
 */
#include "MainFrm/Common/MasterDetailLogic.h"

#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"

#include <QHash>

namespace aq {

namespace {

bool editing(const ClientDataSet& ds) {
    // Insert counts too, so a new master can take lines before it is first posted.
    return ds.state() == ClientDataSet::State::Edit || ds.state() == ClientDataSet::State::Insert;
}

} // namespace

MasterDetailLogic::MasterDetailLogic(TMainDM& dm, MessageSeam& messages, ClientDataSet& master,
                                     ClientDataSet& detail)
    : m_dm(dm), m_msg(messages), m_master(master), m_detail(detail), m_open(dm, messages, master) {
    // FDataSetReconcileError and cdsDetailReconcileError: the same message.
    const auto handler = [this](const ClientDataSet::ReconcileInfo& info, Row&) {
        ShowHintError(m_msg, refusalText(info.message));
        return ClientDataSet::ReconcileAction::Skip;
    };
    m_master.setReconcileHandler(handler);
    m_detail.setReconcileHandler(handler);
}

QString MasterDetailLogic::refusalText(const QString& message) {
    return QStringLiteral("错误原因：") + EditDialogLogic::reconcileText(message);
}

bool MasterDetailLogic::openMaster(EditModeKind mode, const QString& keyWhere, const QVariant& firstFieldValue) {
    // Every mode but add, modify and copy only shows the document.
    const EditModeKind m = mode == EditModeKind::Other ? EditModeKind::View : mode;
    return m_open.openRecord(m, keyWhere, firstFieldValue);
}

void MasterDetailLogic::reopenForNext() {
    m_open.reopenForNext();
}

bool MasterDetailLogic::masterEditing() const {
    return editing(m_master);
}

bool MasterDetailLogic::addLine(ClientDataSet& lines) {
    // Refused before anything is touched: the lines stay closed or read-only as they were.
    if (!masterEditing())
        return false;
    if (!lines.isActive())
        lines.open();
    lines.setReadOnly(false);
    lines.append();
    return true;
}

bool MasterDetailLogic::editLine(ClientDataSet& lines) {
    if (!masterEditing())
        return false;
    if (!lines.isActive())
        lines.open();
    lines.setReadOnly(false);
    lines.edit();
    return true;
}

bool MasterDetailLogic::checkLines(ClientDataSet& lines, const QStringList& fields, const QStringList& captions) {
    // Lines never opened hold nothing typed, so they pass.
    if (!lines.isActive())
        return true;
    try {
        // The line being typed is posted first; the dataset refuses it without its required values.
        lines.checkBrowseMode();
    } catch (const DataSetError& e) {
        ShowHint(m_msg, e.message());
        return false;
    }
    QList<int> required;
    QHash<int, QString> shown;
    for (int i = 0; i < fields.size(); ++i) {
        const int f = lines.fieldIndex(fields[i]);
        // A column whose field the dataset does not have is skipped, not refused.
        if (f < 0)
            continue;
        const FieldInfo& info = lines.fieldInfo(f);
        // An auto-increment field may still be empty before the row is written, so it is not
        // demanded.
        if (info.kind == FieldKind::Data && info.def.required && info.def.type != FieldType::AutoInc) {
            required << f;
            // Captions pair with fields by place. With fields A, B and the single caption "Code",
            // A shows as "Code"; value(1) is empty, so B shows its own label.
            shown.insert(f, captions.value(i).trimmed().isEmpty() ? info.label() : captions.value(i).trimmed());
        }
    }
    if (required.isEmpty())
        return true;
    // Every line the operator touched, not only the current one.
    for (int r = 0; r < lines.recordCount(); ++r) {
        // Record numbers start at 1 while valueAt counts from 0, so row 0 is record 1. The move is
        // needed because rowState reads the current line; it also leaves the cursor on the line
        // that fails, or on the last one when all pass.
        lines.setRecNo(r + 1);
        const RowState state = lines.rowState();
        if (state != RowState::Inserted && state != RowState::Modified)
            continue;
        for (int f : std::as_const(required)) {
            const QVariant v = lines.valueAt(r, f);
            // A value that is not null but displays as empty text counts as missing too.
            if (v.isNull() || lines.displayTextAt(r, f).isEmpty()) {
                ShowHint(m_msg, shown.value(f) + QStringLiteral("不能为空，请重新输入。"));
                return false;
            }
        }
    }
    return true;
}

bool MasterDetailLogic::save() {
    try {
        // Rows still being typed are posted before the apply, the master ahead of its lines.
        if (editing(m_master))
            m_master.post();
        for (ClientDataSet* d : m_master.details())
            if (editing(*d))
                d->post();
        // Catches lines that are not linked to the master; linked ones were posted in the loop
        // above and are no longer in edit state.
        if (editing(m_detail))
            m_detail.post();
        // The argument 0 tolerates no refused row; the result is the number of errors.
        int errors = m_master.applyUpdates(0);
        // Lines that are not the master's detail go second, as their own apply.
        if (errors == 0 && m_detail.isActive() && m_detail.master() != &m_master)
            errors = m_detail.applyUpdates(0);
        // Refused rows are reported by the reconcile handler, not here; with errors the code falls
        // through to the recovery below.
        if (errors == 0)
            return true;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
    // Back to editing with everything the operator entered still pending.
    try {
        // A closed, empty or read-only master cannot go back to editing. An exception here is
        // dropped, as the answer is false either way.
        if (m_master.isActive() && !m_master.isEmpty() && !m_master.isReadOnly() && !editing(m_master))
            m_master.edit();
    } catch (const std::exception&) {
    }
    return false;
}

} // namespace aq
