#pragma once
// TNewRepDlgfrm: the template manager's small dialog for a template's title,
// company and flags. The manager sets the caption ("新增样式", "复制样式",
// "修改样式属性"), the values and which editors are enabled, shows it and
// reads the values back.

#include "MainFrm/Common/DlgComFrm.h"

#include <QList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;

namespace aq {

class TPrintDlgFrm;

class TNewRepDlgfrm : public TDlgComFrm {
    Q_OBJECT
public:
    /// The order of the flags in RzCheckGroup1.
    enum Flag { IsDefault = 0, Preview = 1, ShowPrintDialog = 2, ShowProgress = 3, IsSaveDB = 4 };

    /** Fills the company box from the owner's tabs (caption shown, tab value
     *  kept) and selects the owner's current tab. */
    TNewRepDlgfrm(const CommonVar& vars, TPrintDlgFrm& owner, QWidget* parent = nullptr);

    QLineEdit* RepName = nullptr;    ///< "样式名称"
    QComboBox* RzComboBox1 = nullptr; ///< "所属公司"
    QGroupBox* RzCheckGroup1 = nullptr; ///< "样式属性:"
    QList<QCheckBox*> flags;          ///< in Flag order

    /// The chosen company's value ("null" for the shared templates).
    QString companyValue() const;
    /// Selects the company of a value ("" and "null" select the shared tab).
    void selectCompany(const QString& value);
    bool flag(Flag f) const;
    void setFlag(Flag f, bool on);
    void setFlagsEnabled(bool enabled);
};

} // namespace aq
