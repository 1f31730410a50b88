/*
 * Holds the parameter editor's rules as static functions and fixed tables, with no widgets or
 * state of its own. The editor takes its navigation and spin-box ranges from the tables; the
 * customer check alone uses the server.
 */
#include "MainFrm/admin/SY_ParamsLogic.h"

#include "MainFrm/MainDM.h"
#include "platform/common/Common.h"
#include "platform/dataset/ClientDataSet.h"

namespace aq {

namespace {

QString run(int width) {
    return GetFormatStr(u"", width);
}

} // namespace

// Rule 2 ignores compLen, and rule 3 ignores areaLen too. Any other rule, -1 included, gets the
// fixed mask.
QString SY_ParamsLogic::custNoMask(int rule, int compLen, int areaLen, int booksLen, int recSeq) {
    const QString sep = QStringLiteral("\\-");
    const QString tail = QStringLiteral(";0;_");
    switch (rule) {
    case 0:
        return QString();
    case 1:
        return run(compLen) + sep + run(areaLen) + sep + run(booksLen) + sep + run(recSeq) + tail;
    case 2:
        return run(areaLen) + sep + run(booksLen) + sep + run(recSeq) + tail;
    case 3:
        return run(booksLen) + sep + run(recSeq) + tail;
    default:
        return QStringLiteral("00\\-00\\-0000;0;_");
    }
}

QStringList SY_ParamsLogic::numberingFields() {
    return {QStringLiteral("AreaLen"), QStringLiteral("BooksLen"), QStringLiteral("CompLen"),
            QStringLiteral("CustNoFmt"), QStringLiteral("MeterIDFmt")};
}

// Borrows the shared cdsFunc, so leftover parameters and conditions are cleared first and the
// dataset is closed afterwards. An empty result counts as 0.
bool SY_ParamsLogic::CheckCustExist(TMainDM& dm) {
    ClientDataSet* f = dm.cdsFunc;
    f->close();
    f->setStatement(QStringLiteral("CM_Files.count"));
    f->setParams({});
    f->setWhere({});
    f->open();
    const int count = f->isEmpty() ? 0 : TMainDM::toInt(f->field(0).value());
    f->close();
    return count > 0;
}

// Position matters: the editor uses it as navigation row and page index.
const QList<SY_ParamsLogic::Page>& SY_ParamsLogic::pages() {
    static const QList<Page> list = {
        {u"编码规则", 1005002, nullptr},
        {u"用户管理", 1005003, nullptr},
        {u"抄表管理", 1005004, nullptr},
        {u"费用管理", 1005005, u"设置费用、金额相关参数"},
        {u"收费管理", 1005006, u"设置收费相关参数"},
        {u"营业厅收费", 1005007, nullptr},
        {u"银行业务", 1005008, nullptr},
        {u"预收款业务", 1005009, nullptr},
    };
    return list;
}

const QList<ParamLimit>& SY_ParamsLogic::limits() {
    static const QList<ParamLimit> list = {
        {"RecSeq", 1, 4},
        {"RecInc", 1, 100},
        {"MeterSeqLen", 0, 3},
        {"TM_Day", 1, 31},
    };
    return list;
}

} // namespace aq
