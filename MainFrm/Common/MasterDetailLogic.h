#pragma once
// The rules of the master-detail dialogs (TMDComFrm, TMDTabComFromFrm)
// without their widgets: the master record opened by its key in one of the
// four modes, the lines added, changed and deleted only while the master is
// being edited, the check of the lines, and the save: master and lines
// travel in one apply and are written in one transaction, all or nothing
// (the lines must be a detail of the master, ClientDataSet::addDetail). A
// save the server refuses keeps everything pending in the dialog.

#include "MainFrm/Common/EditDialogLogic.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace aq {

class ClientDataSet;
class MessageSeam;
class TMainDM;

class MasterDetailLogic {
public:
    MasterDetailLogic(TMainDM& dm, MessageSeam& messages, ClientDataSet& master, ClientDataSet& detail);

    /// The master's declared select (its rows are narrowed to the key).
    void setStatement(const QString& name) { m_open.setStatement(name); }

    /** Opens the master for the mode: add a new record (the first field set
     *  unless firstFieldValue is "0" or none), modify or copy the key's row,
     *  or view it read-only (every other mode).
     *  @return false when the dialog must close: no row for the key */
    bool openMaster(EditModeKind mode, const QString& keyWhere, const QVariant& firstFieldValue);
    /// "保存并新增": a new master record on the design statement.
    void reopenForNext();
    /// The master is being edited: lines may be added, changed and deleted.
    bool masterEditing() const;

    /// A new line of the lines dataset; false (nothing done) unless the master is being edited.
    bool addLine(ClientDataSet& lines);
    /// The current line into edit state; false unless the master is being edited.
    bool editLine(ClientDataSet& lines);

    /** Every new or changed line of the master's lines must have a value in
     *  each required field of `fields` (the visible columns): the first that
     *  has none shows "<label>不能为空，请重新输入。" (the label: the caption
     *  of `captions` at the field's place, else the field's), stays current
     *  and answers false. */
    bool checkLines(ClientDataSet& lines, const QStringList& fields, const QStringList& captions = {});

    /** Posts the master and the lines and applies them in one apply. A
     *  refused row shows "错误原因：" and the server's message; then nothing
     *  is written, the master is back in edit state and the changes stay.
     *  @return true when the server took every row */
    bool save();

    /// "错误原因：" + the (translated) message of a refused row.
    static QString refusalText(const QString& message);

private:
    TMainDM& m_dm;
    MessageSeam& m_msg;
    ClientDataSet& m_master;
    ClientDataSet& m_detail;
    EditDialogLogic m_open;
};

} // namespace aq
