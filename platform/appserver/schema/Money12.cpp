/*
 * Defines the tables that hold meter readings, fees, charges, refunds, balances and bank
 * collections, together with the database rules that protect posted money. moneyTables assembles
 * the definitions, and seedMoney then adds indexes, triggers and the charge number counter once
 * the tables exist. Charges are tied to the rows they collect through TM_ChargeRows, and ChargeID
 * is the common reference between the tables. Partial unique indexes prevent double collection and
 * double posting, while triggers refuse deleting a charge, changing one in a closed period, or
 * altering the money log. The triggers are written separately for PostgreSQL and SQLite but
 * enforce the same rules.
 */
#include "platform/appserver/schema/Money12.h"

#include "platform/appserver/db/Database.h"
#include "platform/appserver/schema/ColumnHelpers.h"
#include "platform/appserver/schema/Migrator.h"

namespace aq::server {
namespace {
namespace money12_cpp {

using namespace columns;

// Money columns of the money tables start at 0, so sums and checks never
// meet a NULL amount.
ColumnDef m0(const char* n) { return col(n, ColKind::Money, 0, 19, 4, false, "0"); }
ColumnDef qty(const char* n) { return numeric(n, 18, 4); }
// The width of 20 matches TM_Details.ChargeID, so a reference can hold whatever number a charge
// has. Widening one means widening the other.
ColumnDef chargeId(const char* n = "ChargeID") { return code(n, 20); }
ColumnDef date(const char* n) { return datetime(n); }

// Builds numbered column names: nameOf("ARTotail", 7) gives ARTotail7.
QString nameOf(const char* prefix, int i, const char* suffix = "") {
    return QString::fromLatin1(prefix) + QString::number(i) + QString::fromLatin1(suffix);
}
ColumnDef named(ColumnDef c, const QString& name) {
    c.name = name;
    return c;
}

// Builds RE_DATA and RE_DATA_BAK from one list, so the two cannot drift apart within this step. A
// later migration that adds a column to one of them has to consider the other as well.
TableDef readingRows(const char* name) {
    // Comparing with a QByteArray compares the text; two plain const char* would compare
    // addresses. RE_DATA numbers its own rows, whereas RE_DATA_BAK has an ordinary key that the
    // writer must supply, so a row can keep its RecNo when it is copied there.
    QList<ColumnDef> c{name == QByteArray("RE_DATA") ? autoinc("RecNo") : integerNN("RecNo"),
                       integer("YearMonth", "0"),
                       codeNN("MeterNo", 18),
                       code("CustID", 18),
                       code("ParentNo", 18),
                       code("AreaBook", 10),
                       code("SubArea"),
                       code("CompCode"),
                       code("Recorder"),
                       text("FullName", 100),
                       text("Address", 100),
                       text("Phone", 50),
                       text("MeterName", 100),
                       code("CaliberCode"),
                       text("CardNo", 20),
                       code("PayKind"),
                       integer("BillKind", "0"),
                       integer("MaxTon", "0"),
                       qty("Multiple"),
                       qty("AvgTon"),
                       date("LastDate"),
                       date("ThisDate"),
                       integer("LastTon", "0"),
                       integer("ThisTon", "0"),
                       integer("MinusLastTon", "0"),
                       integer("MinusThisTon", "0"),
                       code("REState"),
                       code("Sources"),
                       text("RE_Desc", 4000),
                       integer("RecordTon", "0"),
                       integer("AddTon", "0"),
                       qty("DerateTon"),
                       integer("ForfeitTon", "0"),
                       qty("CountTon")};
    // The three parts of each fee (first, 4, 5) and the three tiers (1-3).
    for (const char* fee : {"WR", "PR"}) {
        // Two fees with six suffixes and four columns each make 48 columns. For PR and suffix "4"
        // these are PRCode4, PRRatio4, PRPrice4 and PRTon4.
        for (const char* suffix : {"", "4", "5", "1", "2", "3"}) {
            // A QByteArray is needed for joining with +, since two const char* cannot be added.
            const QByteArray f(fee);
            c << named(code("x", 50), QString::fromLatin1(f + "Code" + suffix))
              << named(qty("x"), QString::fromLatin1(f + "Ratio" + suffix))
              << named(qty("x"), QString::fromLatin1(f + "Price" + suffix))
              << named(qty("x"), QString::fromLatin1(f + "Ton" + suffix));
        }
    }
    c << m0("WRTotail") << m0("PRTotail") << boolean("WRLFToll") << boolean("PRLFToll") << m0("WRLFTotail")
      << m0("PRLFTotail") << date("LFDate") << integer("LFDays", "0") << m0("ForfeitTotail") << m0("DerateTotail");
    // The quantities change their prefix after the fourth: ARTon1 to ARTon4, then ARQty5 to
    // ARQty10. Prices and amounts keep one prefix from 1 to 10, so code that builds a quantity
    // name from an index has to switch at 5.
    for (int i = 1; i <= 4; ++i)
        c << named(qty("x"), nameOf("ARTon", i));
    for (int i = 5; i <= 10; ++i)
        c << named(qty("x"), nameOf("ARQty", i));
    for (int i = 1; i <= 10; ++i)
        c << named(qty("x"), nameOf("ARPrice", i));
    for (int i = 1; i <= 10; ++i)
        c << named(m0("x"), nameOf("ARTotail", i));
    // WSPrice1 has five decimals, one more than the other prices here, and is therefore declared
    // directly and not through qty().
    c << qty("WSTon1") << numeric("WSPrice1", 19, 5) << m0("WSTotail") << m0("SumTotail") << code("LevelCode")
      << integer("PNumber", "0") << integer("WRDays", "0") << boolean("IsChange") << date("UpdateDate")
      << code("UpdateUser") << date("AuditDate") << code("AuditUser") << integer("Recorded", "0")
      << integer("Novel", "0") << text("NovelMsg", 100) << text("TrackNo", 50) << integer("Audited", "0")
      << integer("Charged", "0") << boolean("Banked") << date("BankDate") << text("VerifyCode", 50)
      // Money columns of the postings: the charge that collected the row,
      // its VAT share, how it was settled (0 collected, 1 treated as paid,
      // 2 bad debt) and the holder of a bank or consignment hold.
      << chargeId() << m0("VATTotail") << integer("SettleKind", "0") << text("HoldRef", 30);
    return table(name, c, k({"RecNo"}));
}

// The unique key on MeterNo and YearMonth allows one sanitation row per meter and period; a second
// insert for the same pair fails.
TableDef sanitationRows() {
    return table("CH_WSTotail",
                 {autoinc("RecNo"), codeNN("MeterNo", 18), code("CustID", 18), code("AreaBook", 10), code("SubArea", 10),
                  text("CustName", 100), text("CustAddr", 100), text("CustPhone", 60), integer("YearMonth", "0"),
                  numeric("WSTon1", 18, 2), numeric("WSPrice1", 19, 5), m0("WSTotail1"), numeric("WSTon2", 18, 2),
                  m0("WSPrice2"), m0("WSTotail2"), m0("WSTotail"), m0("WSLFTotail"), date("CreateDate"),
                  code("CreateUser"), boolean("Audited"), date("AuditDate"), code("AuditUser"), chargeId(),
                  boolean("Charged"), date("ChargeDate"), code("ChargeUser"), text("WSDesc", 200), code("CompCode"),
                  boolean("Banked"), date("BankDate"), integer("WRRecNo"), integer("SettleKind", "0"),
                  text("HoldRef", 30)},
                 k({"RecNo"}), {k({"MeterNo", "YearMonth"})});
}

// Unlike the sanitation rows, there is no unique key on meter and period, so a meter can have
// several other charges in the same month.
TableDef otherCharges() {
    return table("CH_Other",
                 {autoinc("RecNo"), codeNN("MeterNo", 18), code("CustID", 18), text("CustName", 100),
                  text("CustAddr", 100), text("CustPhone", 50), integer("YearMonth", "0"), code("TypeCode"),
                  text("TypeName", 50), m0("Totail"), date("CreateDate"), code("CreateUser"), boolean("Audited"),
                  date("AuditDate"), code("AuditUser"), chargeId(), boolean("Charged"), date("ChargeDate"),
                  code("ChargeUser"), text("PayType", 20), m0("Cash"), m0("BankTotal"), m0("VAT"),
                  text("mcDesc", 200), code("CompCode"), m0("VATTotail"), integer("SettleKind", "0"),
                  text("HoldRef", 30)},
                 k({"RecNo"}));
}

// RecNo is the technical key, while ChargeID is unique and is what other tables refer to.
// YearMonth starts at 0, which the triggers read as "period still open"; any other value freezes
// the listed columns.
TableDef charges() {
    return table("TM_Details",
                 {autoinc("RecNo"), col("ChargeID", ColKind::Code, 20, 0, 0, true), date("ChargeDate"),
                  code("ChargeUser"), integer("PayKind", "0"), integer("BillKind", "0"), code("TollType"),
                  code("CustID", 18), text("CustName", 100), text("CustAddress", 100), m0("LastTotail"),
                  m0("DealTotail"), m0("PaiedTotail"), m0("ThisAdv"), m0("ThisMinus"), m0("BalanceTotail"),
                  m0("AdvTotail"), m0("CashTotail"), m0("BankTotail"), m0("PosTotail"), text("sDesc", 400),
                  text("RecNoLists", 1000), text("RecNoLists2", 1000), code("CompCode"), boolean("InvCreated"),
                  integer("YearMonth", "0"), text("VerifyCode", 50),
                  // The fee of a channel, the charge a negation or write-off
                  // refers to, the client's request id, the checkout.
                  m0("FeeTotail"), chargeId("RefChargeID"), text("RequestID", 64), integer("CheckRecNo")},
                 k({"RecNo"}), {k({"ChargeID"})});
}

// Collects the definitions in the order in which they will be created. Smaller tables are written
// in place, and the two that need loops build their column list in a block of their own.
QList<TableDef> moneyTables() {
    QList<TableDef> t;
    t << readingRows("RE_DATA") << readingRows("RE_DATA_BAK") << sanitationRows() << otherCharges() << charges();
    // RowKind is part of the key because RecNo is numbered separately in each source table: a
    // reading and a sanitation row can both have number 17. Active starts at 1 and is what the
    // unique index looks at, so a link set to 0 stays as history while its row can be collected by
    // another charge.
    t << table("TM_ChargeRows",
               {col("ChargeID", ColKind::Code, 20, 0, 0, true), textNN("RowKind", 1), integerNN("RecNo"),
                m0("Amount"), m0("LFAmount"), m0("VATAmount"), boolean("Active", "1")},
               k({"ChargeID", "RowKind", "RecNo"}));
    t << table("TM_MoneyLog",
               {autoinc("LogID"), date("LogDate"), code("UserCode"), code("CompCode"), code("CustID", 18), chargeId(),
                text("Action", 30), m0("Amount"), m0("AdvanceBefore"), m0("AdvanceAfter"), text("Detail", 1000)},
               k({"LogID"}));
    // One counter per name. BigInt leaves room for numbers beyond the 32-bit range.
    t << table("SY_Sequences", {codeNN("SeqName", 30), col("SeqValue", ColKind::BigInt, 0, 0, 0, true, "0")},
               k({"SeqName"}));
    t << table("TM_VATNO",
               {codeNN("CompCode"), integer("bZZInvNo", "0"), integer("eZZInvNo", "0"), integer("cZZInvNo", "0"),
                integer("iZZCount", "0")},
               k({"CompCode"}));
    {
        QList<ColumnDef> c{autoinc("RecNo"),     code("MeterNo", 18),   code("CustID", 18), text("CustName", 100),
                           text("CustAddress", 100), text("Phone", 50), code("CompCode"),   code("AreaBook", 10),
                           m0("WRTotail"),       m0("WRLFTotail"),      m0("PRTotail"),     m0("PRLFTotail"),
                           m0("WSTotail")};
        for (int i = 1; i <= 10; ++i)
            c << named(m0("x"), nameOf("ARTotail", i));
        c << m0("SumTotail") << text("CreateUser", 50) << date("CreateDate") << date("ChargeDate")
          << code("ChargeUser") << integer("PayKind", "0") << text("ReFoundDesc", 400) << chargeId()
          << boolean("Audited");
        t << table("TM_ReFound", c, k({"RecNo"}));
    }
    {
        QList<ColumnDef> c{autoinc("RecNo"),       date("CheckDate"),   text("CheckUser", 50),
                           date("BeginChargeDate"), date("EndChargeDate"), chargeId("BeginChargeID"),
                           chargeId("EndChargeID")};
        // Each of the three kinds gets six counters and two text lists, 24 columns in all, such as
        // VATNoBegin, VATUseCount and VATCancelNo.
        for (const char* kind : {"WR", "VAT", "PR"}) {
            for (const char* n : {"NoBegin", "NoEnd", "UseCount", "CanCount", "DeductCount", "SumCount"})
                c << named(integer("x", "0"), QString::fromLatin1(QByteArray(kind) + n));
            c << named(text("x", 800), QString::fromLatin1(QByteArray(kind) + "CancelNo"))
              << named(text("x", 800), QString::fromLatin1(QByteArray(kind) + "DeductNo"));
        }
        // The names are not spelled alike: WRLFTotal and WRFOTotal stand beside WRTotail1 and
        // WRSumTotail. Statements that use them have to follow this list letter by letter.
        for (const char* n : {"WRTotail1", "WRTotail2", "WRTotail3", "WRTotail4", "WRADTotail", "WRLFTotal",
                              "WRFOTotal", "WROTTotail", "WRDETotail", "WRSumTotail", "VATTotail", "VATDETotail",
                              "VATSumTotail", "PRTotail", "PRLFTotail", "PRADTotail", "PRDETotail", "PRSumTotail",
                              "CashTotail", "BankTotail", "AdvTotail", "SumTotail", "WRDerateTotail"})
            c << m0(n);
        c << integer("SumCheckCount", "0") << m0("SumCheckTotail") << integer("NoCheckCount", "0")
          << m0("NoCheckTotail") << code("CompCode") << boolean("Audited") << date("AuditDate") << code("AuditUser");
        t << table("TM_Balances", c, k({"RecNo"}));
    }
    // HoldRef is unique, so a hold belongs to one history row. Rows without a hold leave it NULL,
    // and a unique key lets NULL occur repeatedly in both databases.
    t << table("BK_History",
               {autoinc("RecNo"), code("CompCode"), code("BankCode"), text("bankname", 50), code("CustID", 18),
                integer("YearMonth", "0"), date("OutDate"), text("CustName", 100), text("FullName", 100),
                text("Address", 100), text("Phone", 50), text("Connecter", 50), text("tMobile", 11),
                text("AccName", 100), text("Accounts", 50), integer("AccKinds", "0"), m0("LastAdv"),
                m0("DealTotail"), m0("OtherTotail"), m0("SumTotail"), text("RecNoList", 1000),
                text("RecNoList2", 1000), date("InDate"), m0("PaiedTotail"), col("Succeed", ColKind::Text, 1, 0, 0,
                                                                                    false, "'0'"),
                text("BankFlag", 50), text("BankDesc", 200), code("UserCode"), chargeId(), boolean("IsVAT"),
                // Answers that came for a run already settled, kept for review.
                text("Review", 400), text("HoldRef", 30)},
               k({"RecNo"}), {k({"HoldRef"})});
    // A consignment number has to be unique only within its company, so two companies may both use
    // the same ConsignNo. Succeed starts as '0', which the index in seedMoney treats as an open
    // bill.
    t << table("BK_ConsignBill",
               {autoinc("RecNo"), code("ConsignNo", 20), chargeId(), chargeId("NoChargeid"), code("CustID", 18),
                code("AreaBook", 10), text("CustName", 100), text("FullName", 100), text("Address", 100),
                text("Phone", 50), text("Connecter", 50), text("tMobile", 11), date("OutDate"), code("TollType"),
                code("ConsignBankCode"), code("BankCode", 50), text("bankname", 50), text("AccName", 100),
                text("Accounts", 50), integer("AccKinds", "0"), m0("LastAdv"), m0("DealTotail"), m0("OtherTotail"),
                m0("SumTotail"), m0("PaiedTotail"), text("RecNoList", 1000), text("RecNoList2", 1000),
                col("Succeed", ColKind::Text, 1, 0, 0, false, "'0'"), date("InDate"), code("InUserCode"),
                text("BankFlag", 50), text("BankDesc", 200), code("ChargeUser"), code("UserCode"), code("CompCode"),
                boolean("IsVAT"), boolean("Checked"), text("HoldRef", 30)},
               k({"RecNo"}), {k({"CompCode", "ConsignNo"}), k({"HoldRef"})});
    return t;
}

// Columns of a charge that a closed period freezes: who, whom, when, which
// channel and every amount.
const char* const kFrozenChargeColumns[] = {
    "ChargeID",    "ChargeDate",  "ChargeUser", "CustID",     "CompCode",   "TollType",  "LastTotail",
    "DealTotail",  "PaiedTotail", "ThisAdv",    "ThisMinus",  "BalanceTotail", "AdvTotail", "CashTotail",
    "BankTotail",  "PosTotail",   "FeeTotail",  "RefChargeID"};

// Installs the guards in the database itself, so they hold for every statement that reaches these
// tables and not just for one code path. The tables must exist beforehand.
void createTriggers(MigrationContext& ctx) {
    // Any dialect whose name does not contain "postgres" gets the SQLite syntax below, so a third
    // database would need a branch of its own.
    const bool pg = ctx.dialect().name().contains(QStringLiteral("postgres"), Qt::CaseInsensitive);
    // The messages are placed between single quotes in the SQL, so they must not contain one. In
    // the PostgreSQL function this text is also the RAISE format, where a percent sign would ask
    // for an argument.
    const QString closedMsg = QStringLiteral("已月结期间的收费记录不能修改金额或身份");
    const QString chargeDeleteMsg = QStringLiteral("收费记录不能删除");
    const QString logMsg = QStringLiteral("资金日志只能追加,不能修改或删除");
    QStringList changed;
    // The comparison has to cope with NULL. With <>, setting RefChargeID from NULL to a number
    // would give NULL instead of true and the change would pass; IS DISTINCT FROM and SQLite's IS
    // NOT report it as a change.
    for (const char* c : kFrozenChargeColumns) {
        const QString n = QString::fromLatin1(c);
        changed << (pg ? QStringLiteral("NEW.%1 IS DISTINCT FROM OLD.%1").arg(n)
                       : QStringLiteral("NEW.%1 IS NOT OLD.%1").arg(n));
    }
    // The statements below put this chain in parentheses, because AND binds tighter than OR.
    // Without them the YearMonth test would apply to the first column only, and open charges would
    // be refused too.
    const QString anyChanged = changed.join(QStringLiteral(" OR "));
    if (pg) {
        // A PostgreSQL trigger calls a function, so the functions are created before the triggers.
        // This one takes its message from the trigger's argument and can therefore serve both the
        // charge and the log table.
        runSql(ctx.db(), QStringLiteral("CREATE FUNCTION aq_refuse() RETURNS trigger LANGUAGE plpgsql AS $$ "
                                        "BEGIN RAISE EXCEPTION '%', TG_ARGV[0]; END $$"));
        // Closing a charge is itself allowed: when YearMonth goes from 0 to 202401, OLD.YearMonth
        // is still 0. Later updates pass as long as they leave the frozen columns alone, for
        // example a new sDesc. RETURN NEW is required, as returning NULL from a BEFORE row trigger
        // would silently skip the update.
        runSql(ctx.db(), QStringLiteral("CREATE FUNCTION aq_charge_closed() RETURNS trigger LANGUAGE plpgsql AS $$ "
                                        "BEGIN IF OLD.YearMonth <> 0 AND (%1) THEN RAISE EXCEPTION '%2'; END IF; "
                                        "RETURN NEW; END $$")
                                 .arg(anyChanged, closedMsg));
        runSql(ctx.db(), QStringLiteral("CREATE TRIGGER TR_TM_Details_Closed BEFORE UPDATE ON TM_Details "
                                        "FOR EACH ROW EXECUTE FUNCTION aq_charge_closed()"));
        runSql(ctx.db(), QStringLiteral("CREATE TRIGGER TR_TM_Details_NoDelete BEFORE DELETE ON TM_Details "
                                        "FOR EACH ROW EXECUTE FUNCTION aq_refuse('%1')").arg(chargeDeleteMsg));
        runSql(ctx.db(), QStringLiteral("CREATE TRIGGER TR_TM_MoneyLog_Append BEFORE UPDATE OR DELETE ON TM_MoneyLog "
                                        "FOR EACH ROW EXECUTE FUNCTION aq_refuse('%1')").arg(logMsg));
        // SQLite has no sequences, so this exists on PostgreSQL only. The counter row in
        // SY_Sequences is added for both.
        runSql(ctx.db(), QStringLiteral("CREATE SEQUENCE SQ_ChargeID"));
    } else {
        // RAISE(ABORT) makes the statement fail and undoes what it had changed, but leaves the
        // surrounding transaction open for the caller to roll back.
        runSql(ctx.db(), QStringLiteral("CREATE TRIGGER TR_TM_Details_Closed BEFORE UPDATE ON TM_Details "
                                        "WHEN OLD.YearMonth <> 0 AND (%1) BEGIN SELECT RAISE(ABORT, '%2'); END")
                             .arg(anyChanged, closedMsg));
        runSql(ctx.db(), QStringLiteral("CREATE TRIGGER TR_TM_Details_NoDelete BEFORE DELETE ON TM_Details "
                                        "BEGIN SELECT RAISE(ABORT, '%1'); END").arg(chargeDeleteMsg));
        // A SQLite trigger handles a single event, so the one PostgreSQL trigger for UPDATE OR
        // DELETE becomes two here.
        runSql(ctx.db(), QStringLiteral("CREATE TRIGGER TR_TM_MoneyLog_NoUpdate BEFORE UPDATE ON TM_MoneyLog "
                                        "BEGIN SELECT RAISE(ABORT, '%1'); END").arg(logMsg));
        runSql(ctx.db(), QStringLiteral("CREATE TRIGGER TR_TM_MoneyLog_NoDelete BEFORE DELETE ON TM_MoneyLog "
                                        "BEGIN SELECT RAISE(ABORT, '%1'); END").arg(logMsg));
    }
    // The row has to exist from the start, because an UPDATE that advances the counter would
    // otherwise match nothing.
    ctx.exec(QStringLiteral("INSERT INTO SY_Sequences (SeqName, SeqValue) VALUES (:n, 0)"),
             {{QStringLiteral("n"), QString::fromLatin1(kChargeSequence)}});
}

// Runs after the tables of this step are created. The unique indexes here are rules the posting
// relies on and not just a means to speed up queries.
void seedMoney(MigrationContext& ctx) {
    // A row is collected by at most one active link; a request id posts once.
    runSql(ctx.db(), QStringLiteral("CREATE UNIQUE INDEX UX_TM_ChargeRows_Active ON TM_ChargeRows (RowKind, RecNo) "
                                    "WHERE Active = 1"));
    // Charges without a request id are outside the index. A missing id therefore has to be stored
    // as NULL, since any other value that repeats is refused.
    runSql(ctx.db(), QStringLiteral("CREATE UNIQUE INDEX UX_TM_Details_Request ON TM_Details (RequestID) "
                                    "WHERE RequestID IS NOT NULL"));
    // At most one open consignment bill per customer.
    runSql(ctx.db(), QStringLiteral("CREATE UNIQUE INDEX UX_BK_ConsignBill_Open ON BK_ConsignBill (CustID) "
                                    "WHERE Succeed = '0'"));
    // With RecNo as the second column, the rows of one customer can be read in the order of entry
    // without a separate sort. The customer indexes on RE_DATA, CH_WSTotail and CH_Other follow
    // the same pattern.
    runSql(ctx.db(), QStringLiteral("CREATE INDEX IX_TM_Details_Cust ON TM_Details (CustID, RecNo)"));
    runSql(ctx.db(), QStringLiteral("CREATE INDEX IX_TM_Details_Ref ON TM_Details (RefChargeID)"));
    runSql(ctx.db(), QStringLiteral("CREATE INDEX IX_TM_MoneyLog_Charge ON TM_MoneyLog (ChargeID)"));
    runSql(ctx.db(), QStringLiteral("CREATE INDEX IX_RE_DATA_Cust ON RE_DATA (CustID, RecNo)"));
    runSql(ctx.db(), QStringLiteral("CREATE INDEX IX_RE_DATA_Meter ON RE_DATA (MeterNo, YearMonth)"));
    runSql(ctx.db(), QStringLiteral("CREATE INDEX IX_CH_WSTotail_Cust ON CH_WSTotail (CustID, RecNo)"));
    runSql(ctx.db(), QStringLiteral("CREATE INDEX IX_CH_Other_Cust ON CH_Other (CustID, RecNo)"));
    // The sanitation price per ton carries five decimals (created so from
    // now on; older PostgreSQL databases are widened here, SQLite keeps any
    // number in a NUMERIC column).
    if (ctx.dialect().name().contains(QStringLiteral("postgres"), Qt::CaseInsensitive))
        runSql(ctx.db(), QStringLiteral("ALTER TABLE CM_Meters ALTER COLUMN WSPrice1 TYPE NUMERIC(19,5)"));
    createTriggers(ctx);
}

} // namespace money12_cpp
} // namespace

// The step depends on its place in the sequence: it alters CM_Meters on PostgreSQL, which an
// earlier step must have created, and migration 24 later puts an index on the RE_DATA table
// created here.
Migration moneyCoreMigration() {
    using namespace money12_cpp;
    return Migration{12, QStringLiteral("money tables, charge links, money log, sequences and their guards"),
                     moneyTables(), seedMoney};
}

} // namespace aq::server
