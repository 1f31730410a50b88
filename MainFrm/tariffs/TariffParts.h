#pragma once
// What the tariff windows share: the system parameters they read, prices
// shown with a number of decimals, the late-fee types offered by name, and
// the list of a company's kinds (water-use or sewage) with its company
// tree, fast search and the batch copy, move and clear actions.

#include "MainFrm/Common/TreeQueryFrm.h"
#include "platform/common/Decimal.h"

#include <functional>

class QComboBox;
class QLineEdit;

namespace aq {

class TEditComDlg;

namespace tariffs {

/// An integer or Boolean of SY_Params (0 while it is not open).
int param(TMainDM& dm, const QString& field);
QString paramText(TMainDM& dm, const QString& field);
/// A decimal typed in a box; nullopt when the text is not a number, 0 when empty.
std::optional<Decimal> decimalOf(const QLineEdit* edit);
/// Shows the box's number with the decimals (a text that is not a number stays).
void showDecimals(QLineEdit* edit, int places);
/// Fills a drop-down with the late-fee types ("LFName LFCode", the code stored).
void fillLateFeeTypes(TMainDM& dm, QComboBox* box);
/// Fills a drop-down with the companies of SY_Company (the name shown, the code stored).
void fillCompanies(TMainDM& dm, QComboBox* box);
/// The company's name in SY_Company; the code when it is unknown.
QString companyName(TMainDM& dm, const QString& code);

/// What distinguishes the water-use list from the sewage list.
struct KindDef {
    int functionCode;      ///< 4001 / 4002
    const char* statement; ///< Tariffs.WRKinds / Tariffs.PRKinds
    const char* codeField; ///< WRCode / PRCode
    const char* nameField;
    const char* descField;
    const char* kindType; ///< "" / "PR" (TCM_MoveWRDlgFrm.KindType)
};

/// The list of a company's kinds. With several companies (DBVerType 9) the
/// company tree is shown and the list fills on a click; otherwise every
/// kind the session may see is listed at once. A branch operator's list
/// holds only the kinds of the session's companies (the server's scope).
class TKindsFrm : public TTreeQueryFrm {
    Q_OBJECT
public:
    TKindsFrm(const KindDef& def, TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QAction* actCopyTo = nullptr; ///< 复制到...
    QAction* ActMove = nullptr;   ///< 移动到...
    QAction* ActClear = nullptr;  ///< 批量删除

    void FormCreate() override;
    void FormShow() override;
    void dxDBTreeMasterClick();
    void fastSearch(int box);
    /// The company a new kind starts in: the tree node's, else the session's.
    QString currentCompany() const;
    /// The name shown for the source company (the tree node's, else the session's company).
    QString currentCompanyName() const;
    void actCopyToExecute();
    void ActMoveExecute();
    void ActClearExecute();
    /// The listed kinds, first to last, each with its own company.
    QList<std::pair<QString, QString>> listedKinds() const;

protected:
    void openMoveDialog(QAction* action, const QString& mode);
    void refreshList();
    KindDef m_def;
};

} // namespace tariffs
} // namespace aq
