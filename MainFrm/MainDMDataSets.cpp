// The data module's shared and scratch datasets: the declared statement of
// each. Their fields come from the server's packets; the lists that pickers
// show declare the labelled fields (their types still come from the packet),
// and the one dataset that is filled locally (CH_LateFrees) declares its own.

#include "MainFrm/MainDM.h"

#include "platform/dataset/ClientDataSet.h"

namespace aq {

namespace {

// Builds the data module's datasets and treats them as one group when the server connection opens
// or closes. createDataSets makes each one through makeDataSet, which hands ownership to the
// module as QObject parent and leaves the statement unset when given a null one. A missing
// statement later works as a marker: ConnectBroker and DisconnectBroker close just the datasets
// that have one, so rows filled locally or from a packet stay. Both walk dataSets(), which reads
// the member pointers, so createDataSets has to run first. The rights list arrives separately,
// through loadRightsDataSet.
ClientDataSet* makeDataSet(QObject* owner, const char* name, const char* statement, int packetRecords = -1)
{
    auto* ds = new ClientDataSet(owner);
    ds->setObjectName(QString::fromLatin1(name));
    if (statement)
        ds->setStatement(QString::fromLatin1(statement));
    ds->setPacketRecords(packetRecords);
    return ds;
}

} // namespace

void TMainDM::createDataSets()
{
    SY_Func = makeDataSet(this, "SY_Func", nullptr);
    SY_Company = makeDataSet(this, "SY_Company", "SY_Company");
    SY_Users = makeDataSet(this, "SY_Users", "V_Users.enabled");
    SY_Params = makeDataSet(this, "SY_Params", "SY_Params");
    CurrYearMonth = makeDataSet(this, "CurrYearMonth", "SY_MonthCheck.design");
    cdsPrintCom = makeDataSet(this, "cdsPrintCom", "SY_Reports.ofForm");
    cdsSaveReport = makeDataSet(this, "cdsSaveReport", "SY_Reports.body");
    RP_Type = makeDataSet(this, "RP_Type", "RP_Type.children", 1000);
    RP_Type->setFilterCaseInsensitive(true);
    RP_Type->addField(QStringLiteral("id"), FieldType::Integer, 0, QStringLiteral("编号"));
    RP_Type->addField(QStringLiteral("parentid"), FieldType::Integer);
    RP_Type->addField(QStringLiteral("TypeName"), FieldType::String, 100, QStringLiteral("名称"));
    V_AreaBooks = makeDataSet(this, "V_AreaBooks", "V_AreaBooks", 1000);
    V_AreaBooks->addField(QStringLiteral("AreaBook"), FieldType::String, 21, QStringLiteral("代码"));
    V_AreaBooks->addField(QStringLiteral("AreaCode"), FieldType::String, 10);
    V_AreaBooks->addField(QStringLiteral("BookCode"), FieldType::String, 10);
    V_AreaBooks->addField(QStringLiteral("AreaName"), FieldType::String, 50);
    V_AreaBooks->addField(QStringLiteral("BookName"), FieldType::String, 50, QStringLiteral("名称"));
    V_AreaBooks->addField(QStringLiteral("CompanyCode"), FieldType::String, 20);
    V_AreaBooks->addField(QStringLiteral("coCompanyName"), FieldType::String, 50, QStringLiteral("公司"));
    // The area tree's statement (the procedure SY_AreaTree with a company) is set by its users.
    CommAreaTree = makeDataSet(this, "CommAreaTree", nullptr, 1000);
    CH_WRLevels = makeDataSet(this, "CH_WRLevels", "CH_WRLevels", 1000);
    CH_WRLevels->setFilterCaseInsensitive(true);
    CH_WRLevels->addField(QStringLiteral("LevelsCode"), FieldType::String, 20, QStringLiteral("代码"));
    CH_WRLevels->addField(QStringLiteral("LevelName"), FieldType::String, 50, QStringLiteral("名称"));
    {
        const char16_t* const qtyLabels[] = {u"阶梯一", u"阶梯二", u"阶梯三", u"阶梯四"};
        const char16_t* const priceLabels[] = {u"单价一", u"单价二", u"单价三", u"单价四"};
        // Makes Qty1 to Qty4: i = 0 gives Qty1 with the first label, i = 3 gives Qty4 with the
        // last. The prices have their own loop so that the Qty fields all come before the Price
        // fields; a fifth step would need both label arrays and both bounds extended.
        for (int i = 0; i < 4; ++i)
            CH_WRLevels->addField(QStringLiteral("Qty%1").arg(i + 1), FieldType::Decimal, 0,
                                  QString::fromUtf16(qtyLabels[i]));
        for (int i = 0; i < 4; ++i)
            CH_WRLevels->addField(QStringLiteral("Price%1").arg(i + 1), FieldType::Decimal, 0,
                                  QString::fromUtf16(priceLabels[i]));
    }
    // Differs by one letter from CH_LateFrees below: this one has a server statement, the other is
    // filled locally and has none.
    CH_LateFree = makeDataSet(this, "CH_LateFree", "CH_LateFees");
    CH_LateFrees = makeDataSet(this, "CH_LateFrees", nullptr);
    CH_LateFrees->setFilterCaseInsensitive(true);
    {
        FieldInfo code;
        code.def = {QStringLiteral("LFCode"), FieldType::String, 20};
        CH_LateFrees->addField(code);
        FieldInfo ym;
        ym.def = {QStringLiteral("YearMonth"), FieldType::Integer, 0};
        ym.displayLabel = QStringLiteral("年月");
        CH_LateFrees->addField(ym);
        FieldInfo days;
        days.def = {QStringLiteral("FreeDay"), FieldType::Integer, 0};
        days.displayLabel = QStringLiteral("减免天数");
        CH_LateFrees->addField(days);
    }

    cdsFunc = makeDataSet(this, "cdsFunc", nullptr);
    // A rejected change is reported through cdsFuncReconcileError and then skipped. The handler
    // captures this, which holds because the dataset is a child of the module.
    cdsFunc->setReconcileHandler([this](const ClientDataSet::ReconcileInfo& info, Row&) {
        cdsFuncReconcileError(info.message);
        return ClientDataSet::ReconcileAction::Skip;
    });
    cdscom = makeDataSet(this, "cdscom", "V_Users");
    cdscom->setIndexFieldNames(QStringLiteral("suComanyCode"));
    cdsMasterNo = makeDataSet(this, "cdsMasterNo", nullptr);
}

QList<ClientDataSet*> TMainDM::dataSets() const
{
    // A dataset missing from this list would be neither closed nor given a connection when the
    // broker connects, nor detached when it disconnects.
    return {SY_Func, SY_Company, SY_Users, SY_Params, CurrYearMonth, cdsPrintCom, cdsSaveReport, RP_Type, V_AreaBooks,
            CommAreaTree, CH_WRLevels, CH_LateFree, CH_LateFrees, cdsFunc, cdscom, cdsMasterNo};
}

void TMainDM::ConnectBroker()
{
    for (ClientDataSet* ds : dataSets())
        if (ds->statement().size())
            ds->close();
    CB_SY.connect();
    // Datasets without a statement get the connection too, since one such as CommAreaTree is given
    // its statement later.
    for (ClientDataSet* ds : dataSets())
        ds->setConnection(&CB_SY.connection());
}

void TMainDM::DisconnectBroker()
{
    for (ClientDataSet* ds : dataSets()) {
        if (ds->statement().size())
            ds->close();
        // Clears the pointer before CB_SY.disconnect() runs, so no listed dataset still refers to
        // the connection as it goes down.
        ds->setConnection(nullptr);
    }
    CB_SY.disconnect();
}

void TMainDM::loadRightsDataSet(const DataPacket& rights)
{
    // Closing first drops the previous rights, so a packet without fields leaves SY_Func closed
    // instead of holding the old ones.
    SY_Func->close();
    if (!rights.fields.isEmpty())
        SY_Func->openFromPacket(rights);
}

} // namespace aq
