#pragma once
// TRE_AbnormityDlgFrm ("异常审核", 3014): a period's read, abnormal, unissued
// rows of one reader (RE_AbnormalQuery; optionally one book and one kind of
// abnormality, matched as a whole code), the floating quantity ChaTon =
// CountTon - AvgTon with its footer sum, the legend filters and colours,
// approval of the ticked rows (RE_DatasNovel 1), correction in the entry
// dialog and printing of the ticked rows.

#include "MainFrm/reading/ReaderRowsFrm.h"
#include "MainFrm/reading/ReadingMngLogic.h"

class QComboBox;

namespace aq {

class TRE_AbnormityDlgFrm : public TReaderRowsFrm {
    Q_OBJECT
public:
    TRE_AbnormityDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void FormShow() override;
    /// 查询: the rows of the chosen period, reader, book and kind.
    void query();
    /// 审核: approves the ticked rows that are not approved yet.
    void approve();
    /// 修改: the ticked rows in the entry dialog.
    void correct();
    /// A legend label clicked: filters the loaded rows.
    void legend(readmng::Legend which);
    void actPrintExecute() override;
    void dxDBGrid1DblClick() override;

    QComboBox* cbKind = nullptr;
    QPushButton* btnQuery = nullptr;
    QPushButton* btnAudit = nullptr;
    QPushButton* btnEdit = nullptr;
    QList<QPushButton*> legendButtons;

protected:
    void dxDBGrid1CustomDrawCell(GridCellStyle& style) override;

private:
    ClientDataSet* m_kinds = nullptr;
};

} // namespace aq
