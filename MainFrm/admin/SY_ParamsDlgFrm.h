#pragma once
// TSY_ParamsDlgFrm: the editor of the one row of system parameters, on eight
// pages chosen from a navigation bar whose items follow the operator's rights.

#include "MainFrm/Common/EditComDlg.h"

#include <QHash>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QStackedWidget;

namespace aq {

class TMainFrm;

class TSY_ParamsDlgFrm : public TEditComDlg {
    Q_OBJECT
public:
    TSY_ParamsDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QListWidget* navBar = nullptr; ///< the group bar "系统参数"
    QStackedWidget* pages = nullptr;

    /// The control bound to a field (nullptr when the field has none).
    QWidget* control(const QString& field) const { return m_controls.value(field.toLower()); }
    /// Shows a page by its navigation item (0..7).
    void showPage(int index);

    void FormShow() override;
    void actPostExecute() override;
    /// Whether OK saves: the navigation is shown and the operator may
    /// edit at least one page.
    bool canSave() const { return m_canSave; }

    bool CheckCustExist();
    /// Rebuilds CustNoMask from the shown values (only while editing).
    void rebuildMask();

protected:
    void showControl(QWidget* control) override;

private:
    QSpinBox* addInt(QWidget* page, QFormLayout* form, const char* field, const QString& label, int min = 0,
                     int max = 9999);
    QComboBox* addChoice(QWidget* page, QFormLayout* form, const char* field, const QString& label,
                         const QStringList& items);
    QCheckBox* addCheck(QWidget* page, QFormLayout* form, const char* field, const QString& label);
    QLineEdit* addDecimal(QWidget* page, QFormLayout* form, const char* field, const QString& label,
                          double max = 1e15);
    void remember(const char* field, QWidget* w, const QString& label);
    void buildCoding(QWidget* page);
    void buildCustomers(QWidget* page);
    void buildReading(QWidget* page);
    void buildCharges(QWidget* page);
    void buildCollection(QWidget* page);
    void buildCounter(QWidget* page);
    void buildBank(QWidget* page);
    void buildAdvance(QWidget* page);
    void updateCompMonth();

    QHash<QString, QWidget*> m_controls;
    bool m_canSave = false;
};

/// Registers the administration windows with the main window's actions.
void registerAdminDialogs(TMainFrm& frame);

} // namespace aq
