#pragma once
// TCH_WSExportDlgFrm ("环卫标准导出", 4018001): a wizard that lists the
// meters of the ticked books or sub-areas (optionally customers created on
// or after a date, one water kind), shows them in a preview ordered by the
// prefixed customer number, and writes them to a tab-separated GBK file
// (WSStandardFile.h). A failing query or write is shown and the page stays.

#include "MainFrm/Common/WizardFrm.h"
#include "MainFrm/charges/WSStandardFile.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QRadioButton;

namespace aq {

class DBGrid;

class TCH_WSExportDlgFrm : public TWizardFrm {
    Q_OBJECT
public:
    TCH_WSExportDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QRadioButton* rbBook = nullptr;
    QRadioButton* rbSubArea = nullptr;
    ClientDataSet* cdsRange = nullptr; ///< ticked in "Selected"
    DBGrid* dxDBGrid1 = nullptr;
    QCheckBox* cbAll = nullptr;        ///< "全选"
    QCheckBox* cbNew = nullptr;        ///< "新建档用户"
    QDateEdit* dtCreate = nullptr;     ///< "建档日期大于"
    QCheckBox* cbKind = nullptr;       ///< "用水性质"
    QComboBox* cmbKind = nullptr;      ///< the kinds (code in the item data)
    ClientDataSet* cdsPreview = nullptr;
    DBGrid* dxDBGrid2 = nullptr;
    QLineEdit* edFile = nullptr;
    /// The rows of the preview as written (prefixed, ordered).
    QList<QVariantMap> Preview;

    void loadRanges();
    void tick(const QString& code, bool on);
    /// Ticks every range, or inverts every tick.
    void tickRanges(bool invert);
    /// The file's columns: the preview's shown ones in their order.
    QList<wsfile::Column> fileColumns() const;
    void next();
    void prior();
    /// Writes the preview to the file; false (and shown) on failure.
    bool writeFile(const QString& path);
    void chooseFile();
};

} // namespace aq
