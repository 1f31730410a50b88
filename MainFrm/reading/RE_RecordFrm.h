#pragma once
// TRE_RecordFrm ("手工抄表", 3012): a round's reading rows of a reader, book
// or customer (RE_RecordQuery) typed straight into a grid. Each edited row
// is checked in order, completed by the reading rules and stored at once
// with RE_DatasUpdate whenever anything the row keeps changed (a reading, a
// date, a note, the source, the abnormality reason) or the row was unread
// (a reading equal to the last one is a reading); the row is then read back
// from the server, so the grid shows what was stored (its verify code
// included) and a refused row shows the server's values again. Ctrl+S
// stores what a refused row still holds, checks every row's verify code,
// logs the changes since the query and names the rows it could not store
// instead of reporting success. From the grid: the entry dialog on ticked
// rows or a double click, the meters' states (CM_UpdateState), the
// master-meter calculation (through the opener registered by the
// master-meter windows).

#include "MainFrm/reading/ReaderRowsFrm.h"
#include "MainFrm/reading/ReadingMngLogic.h"
#include "platform/money/Reading.h"

#include <functional>

class QComboBox;
class QLineEdit;

namespace aq {

class TRE_RecordFrm : public TReaderRowsFrm {
    Q_OBJECT
public:
    TRE_RecordFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    void FormShow() override;
    /// 查询.
    void query();
    /// The grid's end of edit of a row (what the operator typed is in it).
    void rowEdited(int row);
    /// Ctrl+S.
    void actSaveExecute() override;
    /// 修改 (Ctrl+M): the ticked rows in the entry dialog.
    void editTicked();
    /// 更新状态: each ticked row's state to its meter.
    void updateStates();
    /// 计算: the master-meter calculation.
    void calculate();
    void legend(readmng::Legend which);
    void dxDBGrid1DblClick() override;

    QLineEdit* edPeriod = nullptr;
    QLineEdit* edCust = nullptr;
    QComboBox* cbState = nullptr;
    QPushButton* btnQuery = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnCalc = nullptr;
    QPushButton* btnState = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dxDBGrid1CustomDrawCell(GridCellStyle& style) override;

private:
    struct Snapshot {
        QVariantMap values; ///< the compared fields as loaded
    };
    static const QStringList& comparedFields();
    static const QStringList& noteFields();
    Snapshot snapshotOf(int row) const;
    static QString changeText(const Snapshot& was, const Snapshot& now, bool stateAsMeter);
    static QString noteText(const Snapshot& was, const Snapshot& now);
    enum class Stored {
        Refused, ///< a check refused it: the row keeps what was typed
        Failed,  ///< the server refused it: the row shows the server's values
        Done     ///< stored now, or nothing to store
    };
    /// Checks, completes and stores one edited row.
    Stored storeRow(int row);
    /// The row shows something the server does not hold.
    bool pending(int row) const;
    bool periodOpen();
    void applyRights();
    bool reload(int row);
    void restoreAll();
    reading::Params params() const;
    QVariant at(int row, const QString& field) const;
    void put(int row, const QString& field, const QVariant& value);
    void pickCustomer();

    ClientDataSet* m_states = nullptr;
    QHash<qint64, Snapshot> m_queried; ///< as the query loaded them (the save's log)
    QHash<qint64, Snapshot> m_stored;  ///< as the server holds them
    bool m_internal = false;
    int m_editRow = -1;
};

} // namespace aq
