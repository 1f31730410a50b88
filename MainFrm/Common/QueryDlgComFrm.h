#pragma once
// TQueryDlgComFrm ("数据查找"): the find dialog of every list window. The
// operator builds up to 25 rows of field, operator, value and AND/OR; OK
// turns them into a condition (FindConditions: typed, bound values, the
// session company outside every OR), reopens the searched dataset with it
// and keeps the rows per operator and window under Query/, so the next
// find in that window starts from them. A refusal says what is wrong and
// changes nothing. When the server refuses the find, the list gets its
// previous condition back and the rows are not stored.

#include "MainFrm/Common/FindConditions.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace aq {

class ClientDataSet;
class MessageSeam;
class TMainDM;

class TQueryDlgComFrm : public QDialog {
    Q_OBJECT
public:
    /** @param[in] dataSet    the searched dataset (QueryDS); must not be null
     *  @param[in] windowName the list window the find belongs to (its saved rows) */
    TQueryDlgComFrm(TMainDM& dm, MessageSeam& messages, ClientDataSet* dataSet, const QString& windowName,
                    QWidget* parent = nullptr);

    ClientDataSet* QueryDS = nullptr;
    QString QueryFile;

    QFrame* Panel11 = nullptr;
    QLabel* yuTitle = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Image1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QPushButton* btnAppend = nullptr;
    QPushButton* btnInsert = nullptr;
    QPushButton* btnDelete = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    QFrame* Panel1 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    /// The boxes of one row: comFields<n>, comROP<n>, ComValues<n>, comLOP<n> (n from 1).
    struct RowBoxes {
        QComboBox* field = nullptr;
        QComboBox* op = nullptr;
        QComboBox* value = nullptr;
        QComboBox* logic = nullptr;
    };
    const QList<RowBoxes>& rowBoxes() const { return m_boxes; }
    const FindRowList& rows() const { return m_rows; }
    const QList<FindField>& fields() const { return m_fields; }

    void LoadConditions();
    bool SaveConditions();
    /// The lowest and the highest integer a field type accepts.
    static qint64 TypeLowBound(FieldType type);
    static qint64 TypeHighBound(FieldType type);

    void btnAppendClick();
    void btnInsertClick();
    void btnDeleteClick();
    void btnOkClick();
    /// A field chosen in a row: the row's operator and value preset.
    void comFieldsClick(int row);
    /// An AND/OR chosen in a row (appends a row when it is the last).
    void comLOPClick(int row);
    /// Leaving a row's value box: LIKE on a field that is not text is warned about.
    void ComValuesExit(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncBoxes();
    /// After rows were added, inserted or removed: the boxes, the row buttons, the focus on the row's field.
    void rowsChanged(int focusRow);
    void focusBox(int row, int which);
    int rowOf(const QObject* box, int* which = nullptr) const;

    TMainDM& m_dm;
    MessageSeam& m_msg;
    QList<FindField> m_fields;
    FindRowList m_rows;
    QList<RowBoxes> m_boxes;
    QWidget* m_rowHost = nullptr;
    QGridLayout* m_grid = nullptr;
    bool m_syncing = false;
};

} // namespace aq
