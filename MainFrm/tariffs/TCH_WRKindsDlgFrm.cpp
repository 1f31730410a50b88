/*
 * Edits one water-use kind, including a base price that can be mixed from up to three other kinds.
 * FormShow loads the company's kinds into m_kinds, which fills the component boxes and later
 * serves componentPrice as a price table. A change to a component or share runs recompute, which
 * rewrites that part's price and then the base price from all three. actPostExecute checks shares
 * and prices before the inherited post. DefaultCompany must be set before the dialog is shown,
 * since both the component list and new codes depend on it.
 */
#include "MainFrm/tariffs/TCH_WRKindsDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/tariffs/TariffParts.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/money/Money.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace aq {

namespace {
// Joins a field or parameter stem with a number that counts from 1, while the arrays count from 0:
// n("WRRatio", 0 + 1) gives "WRRatio1".
QString n(const char* f, int i) {
    return QString::fromLatin1(f) + QString::number(i);
}
} // namespace

TCH_WRKindsDlgFrm::TCH_WRKindsDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : custfiles::TCodeDlg(dm, messages, parent), m_kinds(std::make_unique<ClientDataSet>()) {
    setObjectName(QStringLiteral("CH_WRKindsDlgFrm"));
    setWindowTitle(QStringLiteral("用水性质"));
    setProperty("Tag", 4001);
    setStatement(QStringLiteral("Tariffs.WRKinds"));
    DefaultCompany = dm.vars().CurCompCode.trimmed();
    addEdit(QStringLiteral("WRCode"), QStringLiteral("性质代码"));
    addEdit(QStringLiteral("WRName"), QStringLiteral("性质名称"));
    edPrice = addEdit(QStringLiteral("WRPrice"), QStringLiteral("综合单价"));
    cbLateFee = addCodes(QStringLiteral("WRLFCode"), QStringLiteral("滞纳金"));
    addEdit(QStringLiteral("WRDesc"), QStringLiteral("说明"));

    gbItems = new QGroupBox(QStringLiteral("其它收费项目："), content);
    gbItems->setObjectName(QStringLiteral("gbItems"));
    auto* items = new QFormLayout(gbItems);
    for (int i = 0; i < 4; ++i) {
        edItems[i] = new QLineEdit(gbItems);
        edItems[i]->setObjectName(n("ARPrice", i + 1));
        lbItems[i] = new QLabel(gbItems);
        items->addRow(lbItems[i], edItems[i]);
    }
    form->addRow(gbItems);

    gbMixed = new QGroupBox(QStringLiteral("混合单价设置："), content);
    gbMixed->setObjectName(QStringLiteral("gbMixed"));
    auto* grid = new QGridLayout(gbMixed);
    grid->addWidget(new QLabel(QStringLiteral("用水性质"), gbMixed), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("单价"), gbMixed), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("单价"), gbMixed), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("比率(%)"), gbMixed), 0, 3);
    for (int i = 0; i < 3; ++i) {
        cbParts[i] = new QComboBox(gbMixed);
        cbParts[i]->setObjectName(n("WRCode", i + 1));
        cbParts[i]->setProperty(FieldBindings::kStoresItemData, true);
        lbPartPrices[i] = new QLabel(gbMixed);
        lbPartPrices[i]->setObjectName(n("Price", i + 1));
        edPartPrices[i] = new QLineEdit(gbMixed);
        edPartPrices[i]->setObjectName(n("WRPrice", i + 1));
        // Read-only because recompute writes this price from the component's price and share.
        edPartPrices[i]->setReadOnly(true);
        edRatios[i] = new QLineEdit(gbMixed);
        edRatios[i]->setObjectName(n("WRRatio", i + 1));
        grid->addWidget(cbParts[i], i + 1, 0);
        grid->addWidget(lbPartPrices[i], i + 1, 1);
        grid->addWidget(edPartPrices[i], i + 1, 2);
        grid->addWidget(edRatios[i], i + 1, 3);
        bindField(cbParts[i], n("WRCode", i + 1), QStringLiteral("混合用水性质%1").arg(i + 1));
        bindField(edPartPrices[i], n("WRPrice", i + 1), QStringLiteral("混合单价%1").arg(i + 1));
        bindField(edRatios[i], n("WRRatio", i + 1), QStringLiteral("比率%1").arg(i + 1));
        // Every component and every share recomputes, the third share too.
        connect(cbParts[i], &QComboBox::activated, this, [this, i] { recompute(i); });
        // textEdited, unlike textChanged, is not sent when code sets the text, so loading or
        // formatting a record leaves the stored prices as they are.
        connect(edRatios[i], &QLineEdit::textEdited, this, [this, i] { recompute(i); });
    }
    form->addRow(gbMixed);
    for (int i = 0; i < 4; ++i)
        bindField(edItems[i], n("ARPrice", i + 1), QString());
    setFooter(QStringLiteral("    定义用水性质的单价,滞纳金类型..."));
}

// Defined here, where ClientDataSet.h is included, because destroying the unique_ptr needs the
// complete type.
TCH_WRKindsDlgFrm::~TCH_WRKindsDlgFrm() = default;

void TCH_WRKindsDlgFrm::FormShow() {
    // Read first, since the formatting below and every later recompute use this number of
    // decimals.
    m_priceScale = tariffs::param(m_dm, QStringLiteral("wPriceScale"));
    for (int i = 0; i < 4; ++i) {
        const QString name = tariffs::paramText(m_dm, n("aName", i + 1)).trimmed();
        lbItems[i]->setText(name.isEmpty() ? QStringLiteral("附加费%1").arg(i + 1) : name);
        // An item whose aToll parameter is 0 stays visible but cannot be edited. Its label still
        // shows the configured name, or a numbered default when that name is blank.
        const bool used = tariffs::param(m_dm, n("aToll", i + 1)) != 0;
        lbItems[i]->setEnabled(used);
        edItems[i]->setEnabled(used);
    }
    gbMixed->setEnabled(tariffs::param(m_dm, QStringLiteral("ChangCycle")) == 1);
    tariffs::fillLateFeeTypes(m_dm, cbLateFee);
    // Component kinds are the kinds of the dialog's own company: codes are
    // unique only per company.
    m_kinds->setConnection(&m_dm.connection());
    // The same statement that the dialog edits, opened as a separate dataset so that looking up
    // components does not move the edited record.
    m_kinds->setStatement(QStringLiteral("Tariffs.WRKinds"));
    m_kinds->setWhere(Condition::eq(QStringLiteral("CompCode"), DefaultCompany));
    try {
        m_kinds->open();
        for (QComboBox* box : cbParts)
            custfiles::fillCodes(box, *m_kinds, QStringLiteral("WRCode"), QStringLiteral("WRName"));
    } catch (const ConnectionLost&) {
        // Only a lost connection is passed on. After any other standard exception the dialog still
        // opens; if m_kinds is not active then, componentPrice returns 0 for every part.
        throw;
    } catch (const std::exception&) {
    }
    // Runs after the component boxes and late-fee list are filled, so their entries exist by then.
    // The price formatting and the looked-up labels follow it because they read what the controls
    // hold.
    custfiles::TCodeDlg::FormShow();
    if (FDataSet->isActive())
        FDataSet->setFieldRequired(QStringLiteral("WRName"), true);
    tariffs::showDecimals(edPrice, m_priceScale);
    for (int i = 0; i < 4; ++i)
        tariffs::showDecimals(edItems[i], tariffs::param(m_dm, n("aPriceScale", i + 1)));
    for (int i = 0; i < 3; ++i) {
        // Only the label shows the component's current price. The stored part price beside it is
        // formatted but not recalculated, so the two can differ until the user changes the
        // component or share.
        lbPartPrices[i]->setText(componentPrice(i).toString(m_priceScale));
        tariffs::showDecimals(edPartPrices[i], m_priceScale);
    }
}

Decimal TCH_WRKindsDlgFrm::componentPrice(int part) const {
    const QString code =
        cbParts[part]->currentIndex() < 0 ? QString() : cbParts[part]->currentData().toString().trimmed();
    // No choice, a blank code and an unopened list all count as price 0, as does a code that the
    // search below does not find.
    if (code.isEmpty() || !m_kinds->isActive())
        return Decimal();
    const int key = m_kinds->fieldIndex(QStringLiteral("WRCode"));
    const int price = m_kinds->fieldIndex(QStringLiteral("WRPrice"));
    // Reads rows by index, so the dataset's current record does not matter. Codes are trimmed on
    // both sides, so padding blanks do not prevent a match.
    for (int r = 0; r < m_kinds->recordCount(); ++r)
        if (TMainDM::toText(m_kinds->valueAt(r, key)).trimmed() == code)
            return TMainDM::toDecimal(m_kinds->valueAt(r, price));
    return Decimal();
}

void TCH_WRKindsDlgFrm::recompute(int part) {
    if (mode() == EditModeKind::View)
        return;
    // Only the changed part is priced again; the other two are read back from their edits. With
    // two decimals, 3.00 at 60% gives 1.80 and 2.00 at 40% gives 0.80, so the base price becomes
    // 2.60.
    const Decimal price = componentPrice(part);
    lbPartPrices[part]->setText(price.toString(m_priceScale));
    const Decimal ratio = tariffs::decimalOf(edRatios[part]).value_or(Decimal());
    edPartPrices[part]->setText(
        money::kindPrice(Exact(ratio), Exact(price), m_priceScale).toString(m_priceScale));
    QList<Decimal> parts;
    // The sum uses the part prices as displayed, already rounded, so the base price agrees with
    // the figures on screen. An edit without a value counts as 0.
    for (QLineEdit* e : edPartPrices)
        parts << tariffs::decimalOf(e).value_or(Decimal());
    // Replaces whatever base price was there, including one typed by hand.
    edPrice->setText(money::total(parts, m_priceScale).toString(m_priceScale));
}

void TCH_WRKindsDlgFrm::newRecord() {
    FDataSet->fieldByName(QStringLiteral("CompCode")).setValue(DefaultCompany);
    // Drawn for a copy as well, so the copy does not reuse its source's code within the company.
    FDataSet->fieldByName(QStringLiteral("WRCode")).setValue(GetWRCode(m_dm, DefaultCompany));
    // A copy keeps the copied values; only a new row starts from the defaults.
    if (mode() != EditModeKind::Add)
        return;
    // Prices and shares start at an explicit zero instead of being left unset.
    for (const char* f : {"WRPrice", "ARPrice1", "ARPrice2", "ARPrice3", "ARPrice4", "WRRatio1", "WRRatio2",
                          "WRRatio3", "WRPrice1", "WRPrice2", "WRPrice3"})
        FDataSet->fieldByName(QString::fromLatin1(f)).setValue(QVariant::fromValue(Decimal()));
}

void TCH_WRKindsDlgFrm::actPostExecute() {
    if (mode() != EditModeKind::View) {
        bool component = false;
        Decimal sum;
        for (int i = 0; i < 3; ++i) {
            component = component || (cbParts[i]->currentIndex() >= 0 &&
                                      !cbParts[i]->currentData().toString().trimmed().isEmpty());
            // Each share is checked by itself first, even in a row without a component; 0 and 100
            // are both allowed, and a missing value adds 0 to the sum.
            const auto share = tariffs::decimalOf(edRatios[i]);
            if (share && (*share < Decimal() || *share > Decimal(100))) {
                ShowHint(m_msg, QStringLiteral("比率必须在0到100之间!"));
                edRatios[i]->setFocus();
                return;
            }
            sum += share.value_or(Decimal());
        }
        // The total matters only once a component is chosen. Shares of 60, 30 and 20 make 110 and
        // are refused; 60 and 40 make exactly 100 and pass, and a total below 100 passes too.
        if (component && sum > Decimal(100)) {
            ShowHint(m_msg, QStringLiteral(" 各种用水性质相加不能大于100%! "));
            return;
        }
        // Covers the base price and the four extra charges, including disabled ones. The part
        // prices are left out because they are calculated.
        QList<QLineEdit*> prices{edPrice};
        for (QLineEdit* e : edItems)
            prices << e;
        for (QLineEdit* e : prices) {
            const auto v = tariffs::decimalOf(e);
            if (v && *v < Decimal()) {
                ShowHint(m_msg, QStringLiteral("单价不能为负数!"));
                e->setFocus();
                return;
            }
        }
    }
    custfiles::TCodeDlg::actPostExecute();
}

} // namespace aq
