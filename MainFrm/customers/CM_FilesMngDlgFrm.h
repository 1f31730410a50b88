#pragma once
// TCM_FilesMngDlgFrm ("用户档案", 2010001): one customer's file with all its
// meters, opened by the meter files manager and the customer enquiry in the
// modes "A", "M", "C" and "Q". It numbers new customers and meters by the
// system parameters' rules, makes single fields read-only by the operator's
// rights while a customer is modified, offers the meter actions (add,
// modify, delete, make default), assists entry (names, addresses, caliber
// maxima, rate shares), fills a new customer from an engineering project,
// and sends the customer and its meters to the server in one apply: all of
// it is written or nothing. Rules: docs/customers.md.

#include "MainFrm/Common/EditComDlg.h"

#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace aq {

class DBGrid;
class FieldBindings;

class TCM_FilesMngDlgFrm : public TEditComDlg {
    Q_OBJECT
public:
    TCM_FilesMngDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    ~TCM_FilesMngDlgFrm() override;

    /// The project picker of "...": shows the projects and answers the
    /// picked project's row (CustName, CustAddr, Phone, Connecter, MobileNo,
    /// FullName, TollType, BankCode, BankAccount, CustType, SubArea,
    /// MeterCaliber, WRCode, FixAddress, Number), nothing when cancelled.
    /// Until the projects' own picker is registered the default offers no project.
    using ProjectPicker = std::function<std::optional<QVariantMap>(TCM_FilesMngDlgFrm& owner)>;
    static void setProjectPicker(ProjectPicker picker);

    /// The reading book new customers go into (chosen when shown).
    QString DefaultBook;

    ClientDataSet* CM_Meters = nullptr;
    ClientDataSet* CM_Caliber = nullptr;
    ClientDataSet* CM_Type = nullptr;
    ClientDataSet* RE_Cycle = nullptr;
    ClientDataSet* RE_States = nullptr;
    ClientDataSet* CM_Suppliers = nullptr;
    ClientDataSet* TM_Toll = nullptr;
    ClientDataSet* TM_Banks = nullptr;
    ClientDataSet* CH_WRLevels = nullptr;
    ClientDataSet* RE_Sources = nullptr;
    ClientDataSet* V_Toller = nullptr;
    ClientDataSet* CH_WRKinds = nullptr;
    ClientDataSet* CH_PRKinds = nullptr;
    ClientDataSet* CM_SubArea = nullptr;
    ClientDataSet* V_IDType = nullptr;

    QGroupBox* GroupBox1 = nullptr; ///< "用户档案："
    QGroupBox* GroupBox2 = nullptr; ///< "水表资料："
    QGroupBox* GroupBox3 = nullptr; ///< "扩展属性："
    QGroupBox* GroupBox4 = nullptr; ///< "用水性质:"
    DBGrid* gridMeters = nullptr;

    QAction* actDefault = nullptr;
    QAction* ActLookup = nullptr;
    QAction* DataSetPost1 = nullptr;
    QAction* DataSetCancel1 = nullptr;

    /// The control bound to a customer field, or to a meter field.
    QWidget* custEditor(const QString& field) const;
    QWidget* meterEditor(const QString& field) const;
    /// Whether an editor is read-only (line edits) or disabled (other controls).
    static bool isLocked(const QWidget* editor);

    void FormShow() override;
    bool CheckRequired() override;
    bool SaveData() override;
    bool SaveDetail();

public slots:
    void actPostExecute() override;
    void actNewExecute();
    void actEditExecute();
    void actDelExecute();
    void actDefaultExecute();
    void ActLookupExecute();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    QLineEdit* custEdit(QWidget* parent, const char* field, const QString& label);
    QComboBox* custCodes(QWidget* parent, const char* field, const QString& label);
    QLineEdit* meterEdit(QWidget* parent, const char* field, const QString& label);
    QComboBox* meterCodes(QWidget* parent, const char* field, const QString& label);
    void loadLookups();
    void fillLookupEditors();
    void labelFields();
    void applyFieldRights(bool customerToo);
    void newCustomer();
    void newMeter();
    QString newMeterNo(const QString& cust, int count);
    /// The highest meter sequence of the customer's meters in the list.
    int highestLocalSeq(const QString& cust) const;
    bool customerEditing() const;
    bool meterEditing() const;
    void setMetersWritable(bool writable);
    void loadMeterControls();
    void storeMeterControls();
    /// A customer number typed by hand reaches the new meters' numbers.
    void followCustomerNumber(const QString& oldNo, const QString& newNo);
    void shareAssist(int which);
    QVariant firstValue(const ClientDataSet* ds, const char* field) const;
    QString companyOfBook() const;

    std::unique_ptr<FieldBindings> m_meterBindings;
    QList<std::pair<QWidget*, QString>> m_custEditors;
    QList<std::pair<QWidget*, QString>> m_meterEditors;
    QLabel* m_arLabels[10] = {};
    QCheckBox* m_arTolls[4] = {};
    bool m_shown = false;
    QString m_lastCustNo;
};

} // namespace aq
