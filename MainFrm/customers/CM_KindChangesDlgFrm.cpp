/*
 * Lays out one change order as pairs of before and after boxes, and keeps the shares of its water
 * and sewage kinds in step. Each box is looked up by an object name equal to its order field, so
 * the field names tie together the constructor, shareLeft, checkBeforeSave and the list's
 * descriptor. The constructor loads the code lists before the combos are filled from them, then
 * enables rows by the system parameters. Leaving a share box leads to shareLeft, which puts the
 * remainder into the next share. checkBeforeSave is the last gate: it reads the boxes for totals
 * and gaps, and the dataset for the comparison of before and after.
 */
#include "MainFrm/customers/CM_KindChangesDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FieldBindings.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CM_KindChangesFrm.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/money/Exact.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>

namespace aq {

namespace {

QString kindLatin(const char* s) { return QString::fromLatin1(s); }

// The four arrays run in parallel: row i of a kind array belongs to row i of its share array, and
// row 0 is the base kind. shareLeft and the loops below rely on that order.
const char* const kWaterKinds[] = {"WRNewKind", "WRNewKind1", "WRNewKind2"};
const char* const kWaterShares[] = {"WRNewRate", "WRNewRate1", "WRNewRate2"};
const char* const kSewageKinds[] = {"PRNewKind", "PRNewKind1", "PRNewKind2"};
const char* const kSewageShares[] = {"PRNewRate", "PRNewRate1", "PRNewRate2"};

// The text of a box: a combo's stored code, else the text typed.
QString valueOf(QWidget* w) {
    // A combo yields the code stored with the chosen item, not the caption it shows. With no item
    // chosen this is an empty string, which the callers take as "no kind in this row".
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentData().toString().trimmed();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text().trimmed();
    if (auto* s = qobject_cast<QSpinBox*>(w))
        return QString::number(s->value());
    if (auto* b = qobject_cast<QCheckBox*>(w))
        return b->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    // A null pointer also ends up here, because qobject_cast passes null through; a field without
    // a box therefore reads as empty.
    return QString();
}

// A share as an exact decimal; empty counts 0, anything else unreadable too.
Exact share(const QString& text) {
    if (text.isEmpty())
        return Exact();
    return Exact::parse(text).value_or(Exact());
}

// Equal values of a pair: codes as exact texts, shares as decimals.
bool sameValue(const QString& a, const QString& b, bool decimal) {
    // Codes must match letter for letter, while shares are compared by value: an empty share
    // before and a typed 0 after are equal and do not count as a change.
    if (!decimal)
        return a == b;
    return share(a) == share(b);
}

} // namespace

TCM_KindChangesDlgFrm::TCM_KindChangesDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TCM_OrderDlgFrm(dm, messages, TCM_KindChangesFrm::descriptor(), parent) {
    const QString company = dm.vars().CurCompCode.trimmed();
    // The datasets are children of the dialog and are deleted with it. Their cache files are named
    // by company code, so each company has its own lists.
    CH_WRKinds = new ClientDataSet(this);
    CH_PRKinds = new ClientDataSet(this);
    RE_Cycle = new ClientDataSet(this);
    CH_WRLevels = new ClientDataSet(this);
    RE_Sources = new ClientDataSet(this);
    using custfiles::cacheName;
    custfiles::loadCacheFile(dm, *CH_WRKinds, cacheName("CH_WRKinds_", company));
    custfiles::loadCacheFile(dm, *CH_PRKinds, cacheName("CH_PRKinds_", company));
    custfiles::loadCacheFile(dm, *RE_Cycle, cacheName("RE_Cycle_", company));
    custfiles::loadCacheFile(dm, *CH_WRLevels, cacheName("CH_WRLevels_", company));
    custfiles::loadCacheFile(dm, *RE_Sources, cacheName("RE_Sources_", company));

    addInfo(QStringLiteral("用户编号"), QStringLiteral("CustID"));
    addInfo(QStringLiteral("用户名称"), QStringLiteral("CustName"));
    addInfo(QStringLiteral("用户电话"), QStringLiteral("CustPhone"));
    addInfo(QStringLiteral("用户地址"), QStringLiteral("CustAddr"));
    OldGroup->setTitle(QStringLiteral("变更前用水性质"));
    NewGroup->setTitle(QStringLiteral("变更后用水性质"));

    // Returns a factory that builds a combo filled from one code list. It keeps the bare pointers
    // it is given, so the key and column names must outlive it, as the string literals passed
    // below do. Several shown columns are separated by semicolons.
    auto codes = [](ClientDataSet* ds, const char* key, const char* shown) {
        return [ds, key, shown](QWidget* p) -> QWidget* {
            auto* c = new QComboBox(p);
            // Marks the combo as one whose field holds the item's stored code; valueOf reads the
            // same item data.
            c->setProperty(FieldBindings::kStoresItemData, true);
            custfiles::fillCodes(c, *ds, QString::fromLatin1(key), QString::fromLatin1(shown));
            return c;
        };
    };
    auto check = [](QWidget* p) -> QWidget* { return new QCheckBox(p); };
    const char* rowNames[] = {"基本类型", "类型二", "类型三"};
    // Each row names the old kind field and then the old share field. Row i must match row i of
    // the arrays at the top, or a before value would stand beside the wrong after value.
    const char* waterOld[][2] = {{"WROldKind", "WROldRate"}, {"WROldKind1", "WROldRate1"}, {"WROldKind2", "WROldRate2"}};
    const char* sewageOld[][2] = {{"PROldKind", "PROldRate"}, {"PROldKind1", "PROldRate1"}, {"PROldKind2", "PROldRate2"}};
    for (int i = 0; i < 3; ++i) {
        addPair(QStringLiteral("用水性质 ") + QString::fromUtf8(rowNames[i]), kindLatin(waterOld[i][0]), kindLatin(kWaterKinds[i]),
                codes(CH_WRKinds, "WRCode", "WRName;WRPrice"));
        addPair(QStringLiteral("比率(%)"), kindLatin(waterOld[i][1]), kindLatin(kWaterShares[i]));
    }
    for (int i = 0; i < 3; ++i) {
        addPair(QStringLiteral("污水性质 ") + QString::fromUtf8(rowNames[i]), kindLatin(sewageOld[i][0]), kindLatin(kSewageKinds[i]),
                codes(CH_PRKinds, "PRCode", "PRName;PRPrice1"));
        addPair(QStringLiteral("比率(%)"), kindLatin(sewageOld[i][1]), kindLatin(kSewageShares[i]));
    }
    addPair(QStringLiteral("滞纳金"), QStringLiteral("WROldLF"), QStringLiteral("WRNewLF"), check);
    // In these flags the prefix b marks the value before the change and a the value after it, as
    // in bARToll1 and aARToll1.
    for (int i = 1; i <= 4; ++i)
        addPair(QStringLiteral("其它费用%1").arg(i), QStringLiteral("bARToll%1").arg(i), QStringLiteral("aARToll%1").arg(i),
                check);
    addPair(QStringLiteral("供水来源"), QStringLiteral("OldSources"), QStringLiteral("NewSources"),
            codes(RE_Sources, "SourceCode", "SourceName"));
    addPair(QStringLiteral("阶梯类型"), QStringLiteral("OldLevelCode"), QStringLiteral("NewLevelCode"),
            codes(CH_WRLevels, "LevelsCode", "LevelName"));
    addPair(QStringLiteral("用水人数"), QStringLiteral("OldPNumber"), QStringLiteral("NewPNumber"), [](QWidget* p) -> QWidget* {
        auto* s = new QSpinBox(p);
        // A QSpinBox runs from 0 to 99 unless told otherwise and clamps what lies outside, so a
        // larger number of persons would be cut to 99 without this range.
        s->setRange(0, 9999);
        return s;
    });
    addPair(QStringLiteral("抄表周期"), QStringLiteral("OldCycle"), QStringLiteral("NewCycle"),
            codes(RE_Cycle, "CycleCode", "CycleName"));
    addOther(QStringLiteral("备　　注"), QStringLiteral("mcDesc"));
    addOther(QStringLiteral("创建日期"), QStringLiteral("CreateDate"))->setEnabled(false);
    addOther(QStringLiteral("创建人员"), QStringLiteral("CreateUser"))->setEnabled(false);

    // Multiple water-use kinds only when they are split by share; the new
    // sewage rows follow whether sewage is charged at all.
    const bool split = custfiles::param(dm, "ChangCycle") == 2;
    // Starts at 1: the base water kind and its share stay enabled whatever the parameter says.
    for (int i = 1; i < 3; ++i) {
        box(kWaterKinds[i])->setEnabled(split);
        box(kWaterShares[i])->setEnabled(split);
    }
    const bool sewage = custfiles::param(dm, "pToll") != 0;
    for (int i = 0; i < 3; ++i) {
        box(kSewageKinds[i])->setEnabled(sewage);
        box(kSewageShares[i])->setEnabled(sewage);
    }
    // One index covers both groups: 0 to 2 are the water shares, 3 to 5 the sewage shares, so 4
    // means kSewageShares[1]. The index is captured by value because the handler runs long after
    // the loop. Filling a box with setText does not emit editingFinished, so a computed share does
    // not start a further split by itself.
    for (int i = 0; i < 6; ++i) {
        auto* e = qobject_cast<QLineEdit*>(box(i < 3 ? kWaterShares[i] : kSewageShares[i - 3]));
        connect(e, &QLineEdit::editingFinished, this, [this, i] { shareLeft(i); });
    }
}

// Searches the dialog's children by object name and gives null when none has that name.
QWidget* TCM_KindChangesDlgFrm::box(const char* field) const { return findChild<QWidget*>(kindLatin(field)); }

void TCM_KindChangesDlgFrm::FormShow() {
    // The other-charge pairs show only the charges in use, under their names.
    for (int i = 1; i <= 4; ++i) {
        const bool used = custfiles::param(m_dm, QStringLiteral("aToll%1").arg(i).toLatin1().constData()) != 0;
        const QString name = custfiles::paramText(m_dm, QStringLiteral("aName%1").arg(i).toLatin1().constData());
        // Before and after boxes are treated alike, so a pair is shown or hidden as a whole. An
        // empty charge name leaves the text of the box as it was.
        for (const QString& field : {QStringLiteral("bARToll%1").arg(i), QStringLiteral("aARToll%1").arg(i)})
            if (auto* c = findChild<QCheckBox*>(field)) {
                c->setVisible(used);
                if (!name.isEmpty())
                    c->setText(name);
            }
    }
    TCM_OrderDlgFrm::FormShow();
}

// Computes the share that follows the one just left and moves the focus there, so the operator can
// walk down the rows. Leaving the last share of a group (2 or 5) changes nothing, as no row
// follows it.
void TCM_KindChangesDlgFrm::shareLeft(int i) {
    // Boxes also lose focus while an order is merely viewed; the shares may be rewritten just
    // while one is being added or modified.
    if (!FDataSet->isActive() || (mode() != EditModeKind::Add && mode() != EditModeKind::Modify))
        return;
    const bool split = custfiles::param(m_dm, "ChangCycle") == 2;
    auto text = [this](const char* field) { return valueOf(box(field)); };
    auto set = [this](const char* field, const Exact& v) {
        static_cast<QLineEdit*>(box(field))->setText(v.toString());
    };
    const Exact hundred = Exact::fromText(u"100");
    if (i == 0 && split) {
        if (!text(kWaterKinds[1]).isEmpty()) {
            // The third share must be zeroed before the next statement, which reads it back from
            // its box. With 60 in the first share and 10 in the third, the second becomes 100 - 60
            // - 10 = 30; without a third kind the 10 is dropped first and the second becomes 40.
            if (text(kWaterKinds[2]).isEmpty())
                set(kWaterShares[2], Exact());
            set(kWaterShares[1], hundred - share(text(kWaterShares[0])) - share(text(kWaterShares[2])));
            box(kWaterShares[1])->setFocus();
        } else {
            set(kWaterShares[1], Exact());
        }
    } else if (i == 1 && !text(kWaterKinds[2]).isEmpty()) {
        set(kWaterShares[2], hundred - share(text(kWaterShares[0])) - share(text(kWaterShares[1])));
        box(kWaterShares[2])->setFocus();
    } else if ((i == 3 && split) || i == 4) {
        // The sewage shares add up to the ratio of the first (base) sewage
        // kind chosen in this order, not of whichever kind row is current.
        const int next = i == 3 ? 1 : 2;
        // Without a kind in the next row there is nothing to give the remainder to.
        if (text(kSewageKinds[next]).isEmpty())
            return;
        // Stays at 100 when the kind list is not open, lacks one of the two columns or does not
        // hold the base kind. A base kind that is found with an empty ratio gives 0 instead.
        Exact ratio = hundred;
        const QString base = text(kSewageKinds[0]);
        const int code = CH_PRKinds->fieldIndex(QStringLiteral("PRCode"));
        const int r1 = CH_PRKinds->fieldIndex(QStringLiteral("PRRatio1"));
        for (int r = 0; CH_PRKinds->isActive() && code >= 0 && r1 >= 0 && r < CH_PRKinds->recordCount(); ++r)
            if (CH_PRKinds->valueAt(r, code).toString().trimmed() == base)
                ratio = share(CH_PRKinds->valueAt(r, r1).toString());
        // With a base ratio of 90 and a first share of 50, leaving the first box puts 40 into the
        // second. If the operator lowers that to 30, leaving it puts 90 - 50 - 30 = 10 into the
        // third.
        Exact rest = ratio - share(text(kSewageShares[0]));
        if (next == 2)
            rest = rest - share(text(kSewageShares[1]));
        set(kSewageShares[next], rest);
        box(kSewageShares[next])->setFocus();
    }
}

// Runs the checks in turn and stops at the first that fails, with a hint and the focus on the box
// concerned. Totals and gaps are read from the boxes, but the comparison reads FDataSet, so what
// was typed must have reached the dataset by then.
bool TCM_KindChangesDlgFrm::checkBeforeSave() {
    auto text = [this](const char* field) { return valueOf(box(field)); };
    // Returns false so that a check can show its message and leave the method in one statement.
    auto refuse = [this](const QString& message, const char* focus) {
        ShowHint(m_msg, message);
        if (QWidget* w = box(focus))
            w->setFocus();
        return false;
    };
    // Exactly 100 passes, and so does less: 60 + 30 with an empty third share counts as 90. The
    // sums are exact decimals, so no rounding can push a total of 100 over the limit.
    const Exact hundred = Exact::fromText(u"100");
    if (share(text(kWaterShares[0])) + share(text(kWaterShares[1])) + share(text(kWaterShares[2])) > hundred)
        return refuse(QStringLiteral("水费比率不能大于100%！"), kWaterShares[0]);
    if (share(text(kSewageShares[0])) + share(text(kSewageShares[1])) + share(text(kSewageShares[2])) > hundred)
        return refuse(QStringLiteral("污水处理费比率不能大于100%！"), kSewageShares[0]);
    // Kinds must be filled without a gap. The third asks for the second and the second for the
    // first, so a third kind alone is refused as well.
    if (!text(kWaterKinds[1]).isEmpty() && text(kWaterKinds[0]).isEmpty())
        return refuse(QStringLiteral("存在第二种用水类型时，第一种类型不能为空！"), kWaterKinds[0]);
    if (!text(kWaterKinds[2]).isEmpty() && text(kWaterKinds[1]).isEmpty())
        return refuse(QStringLiteral("存在第三种用水类型时，第二种类型不能为空！"), kWaterKinds[1]);
    if (!text(kSewageKinds[1]).isEmpty() && text(kSewageKinds[0]).isEmpty())
        return refuse(QStringLiteral("存在第二种污水类型时，第一种类型不能为空！"), kSewageKinds[0]);
    if (!text(kSewageKinds[2]).isEmpty() && text(kSewageKinds[1]).isEmpty())
        return refuse(QStringLiteral("存在第三种污水类型时，第二种类型不能为空！"), kSewageKinds[1]);
    // Every pair, the other-charge flags included: an order that changes
    // only them is a change.
    const std::pair<const char*, const char*> pairs[] = {
        {"WROldKind", "WRNewKind"},   {"PROldKind", "PRNewKind"},       {"WROldRate", "WRNewRate"},
        {"WROldToll", "WRNewToll"},   {"WROldLF", "WRNewLF"},           {"PROldRate", "PRNewRate"},
        {"PROldToll", "PRNewToll"},   {"PROldLF", "PRNewLF"},           {"OldCycle", "NewCycle"},
        {"OldLevelCode", "NewLevelCode"}, {"OldPNumber", "NewPNumber"}, {"OldSources", "NewSources"},
        {"WROldKind1", "WRNewKind1"}, {"WROldRate1", "WRNewRate1"},     {"WROldKind2", "WRNewKind2"},
        {"WROldRate2", "WRNewRate2"}, {"PROldKind1", "PRNewKind1"},     {"PROldRate1", "PRNewRate1"},
        {"PROldKind2", "PRNewKind2"}, {"PROldRate2", "PRNewRate2"},     {"bARToll1", "aARToll1"},
        {"bARToll2", "aARToll2"},     {"bARToll3", "aARToll3"},         {"bARToll4", "aARToll4"}};
    bool changed = false;
    for (const auto& [o, n] : pairs) {
        // The name of the before field decides how its pair is compared, so a pair added above
        // must follow the same naming. WROldRate1 holds "Rate" and is compared as a decimal,
        // bARToll2 holds "Toll" and WROldLF ends in "LF", so both are flags, and OldCycle is
        // compared as text.
        const QString field = kindLatin(o);
        const bool decimal = field.contains(QLatin1String("Rate"));
        const QString before = FDataSet->fieldByName(field).asString().trimmed();
        const QString after = FDataSet->fieldByName(kindLatin(n)).asString().trimmed();
        const bool flag = field.contains(QLatin1String("Toll")) || field.endsWith(QLatin1String("LF"));
        // Flags go through toBool on both sides, so two ways of writing the same state do not pass
        // for a change.
        if (flag ? TMainDM::toBool(FDataSet->fieldByName(field).value()) !=
                       TMainDM::toBool(FDataSet->fieldByName(kindLatin(n)).value())
                 : !sameValue(before, after, decimal))
            changed = true;
    }
    if (!changed)
        return refuse(QStringLiteral("未作任何修改，请输入新的用水性质！"), kWaterKinds[0]);
    return true;
}

} // namespace aq
