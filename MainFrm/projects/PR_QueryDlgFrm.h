#pragma once
// TPR_QueryDlgFrm (查询工程档案): the project picker of the step dialogs,
// the customer editor and the stock-out bill. The list is PR_ProjectsQuery
// in its picker shape (the session's company, the creation dates, the
// customer name and address), run when the picker shows and on 查询.

#include "MainFrm/Common/DlgQueryFrm.h"

#include <QVariantMap>
#include <optional>

class QDateEdit;
class QLineEdit;

namespace aq {

class TPR_QueryDlgFrm : public TDlgQueryFrm {
public:
    /// `ownerName`: the object name of the window that picks (the server
    /// is told who asks; the customer editor's name sends flag 1).
    TPR_QueryDlgFrm(TMainDM& dm, MessageSeam& messages, const QString& ownerName, QWidget* parent = nullptr);

    QDateEdit* dxDateEdit1 = nullptr; ///< 起始日期
    QDateEdit* dxDateEdit2 = nullptr; ///< 结束日期
    QLineEdit* dxEdit1 = nullptr;     ///< 用户名称
    QLineEdit* dxEdit2 = nullptr;     ///< 用户地址

    void FormShow() override;
    void actQueryExecute() override;
    /// A double click picks the row of a non-empty list.
    void dxDBGrid1DblClick() override;
    /// The current row, by field name.
    QVariantMap pickedRow() const;

    /// Shows the picker modally over `owner` and answers the picked row.
    static std::optional<QVariantMap> pick(TMainDM& dm, MessageSeam& messages, QWidget* owner);

    /// The values the picker sends (for its tests).
    QVariantList queryArgs() const;

private:
    QString m_owner;
};

/// Gives the customer editor its project picker.
void registerProjectPicker();

} // namespace aq
