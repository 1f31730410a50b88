#pragma once
// TCM_BooksDlgFrm ("抄表册资料"): one reading book: code (proposed by the
// server for the area, at most BooksLen characters), name, description,
// area and meter reader. An existing book keeps its code and area.

#include "MainFrm/customers/CustWindowParts.h"

namespace aq {

class TCM_BooksDlgFrm : public custfiles::TCodeDlg {
    Q_OBJECT
public:
    TCM_BooksDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    /// The area a new book starts in; empty: the first area of the list.
    QString DefaultArea;
    QComboBox* dxDBLookupCombo1 = nullptr; ///< 所属区域
    QComboBox* dxDBLookupCombo2 = nullptr; ///< 抄表人员
    ClientDataSet* cdsAreas = nullptr;
    ClientDataSet* cdsReaders = nullptr;

    void FormShow() override;

protected:
    void newRecord() override;
    void lockForEdit() override;
};

} // namespace aq
