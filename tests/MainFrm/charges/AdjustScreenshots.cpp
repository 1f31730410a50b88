// Renders the adjustment windows for docs/screenshots; not a test:
// adjust-forfeit-list.png (the supplementary charges under their date tree),
// adjust-forfeit-dialog.png, adjust-lfderates-dialog.png (a waiver with its
// after-values recomputed) and adjust-other-list.png (other charges).
//   adjust_screenshots <output folder>

#include "../ScreenshotSession.h"
#include "../ScreenshotSupport.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/charges/TCH_ForfeitFrm.h"
#include "MainFrm/charges/TCH_LFDeratesFrm.h"
#include "MainFrm/charges/TCH_OtherFrm.h"
#include "MainFrm/charges/TCH_WRQueryDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"

#include <QDateEdit>
#include <QLineEdit>

// Builds a small database of one month's adjustments, opens the real windows on it and saves four
// pictures. Data is seeded first, then the session logs in, and only then are the windows created
// on the session's data module. Each window gets its own block, so it is destroyed before the next
// block starts. The dialogs are driven by calling their handlers directly, and nothing is posted
// from them, so the seeded records stay as they are.
int main(int argc, char** argv) {
    aq::test::ScreenshotProgram shots(argc, argv);
    // A failed folder argument ends the run with 2 before any session is built; a failed login
    // further down gives 1.
    if (!shots.takeFolder("adjust_screenshots"))
        return 2;
    using namespace aq;
    test::ScreenshotSession session;
    // The names are bound by reference, so the assignments to vars below reach the session itself.
    auto& [db, dir, vars, msg, module] = session;
    // The login date and period fall in March 2026, the month carried by the seeded CH_Forfeit and
    // CH_Other rows. Move them together, because the list takes its year and month from
    // CurrPeriod.
    vars.LoginDate = QDate(2026, 3, 20);
    vars.CurrPeriod = 202603;
    vars.ShowSidePanel = true;
    // The adjustment rows are inserted directly with Audited 0, so no audit procedure has touched
    // the amounts in RE_DATA. The two CH_Forfeit rows show both signs: 25.20 is a supplementary
    // charge, -12.50 a waiver.
    const char* const seed[] = {
        "UPDATE SY_Params SET wPriceScale = 2, wTotalScale = 2, pPriceScale = 2, pTotalScale = 2",
        "INSERT INTO CH_LateFees (LFCode, LFName, CalcType, CalcRatio, CalcPrice, IncCalc, MinTotail, MaxTotail, "
        "BeginType, BeginDay, EndType, LFScale) VALUES ('01', '居民滞纳金', 0, 0.1, 0, 0, 0, 0, 2, 1, 0, 2)",
        "INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice, WRLFCode) VALUES ('00', '01', '居民生活用水', 2.80, '01')",
        "INSERT INTO CH_PRKinds (CompCode, PRCode, PRName, PRPrice1, PRRatio1, PRLFCode1) VALUES ('00', '01', '生活污水', "
        "0.95, 100, '01')",
        "INSERT INTO CM_Files (CustID, FullName, Address, Phone, CompCode, AreaBook, Advance, Enabled, DelFlag) VALUES "
        "('03001001', '王建国', '中山路18号3单元', '13800001111', '00', '03-001', 0, 0, 0)",
        "INSERT INTO CM_Files (CustID, FullName, Address, Phone, CompCode, AreaBook, Advance, Enabled, DelFlag) VALUES "
        "('03001002', '李秀英', '中山路20号1单元', '13800002222', '00', '03-001', 0, 0, 0)",
        "INSERT INTO CH_Forfeit (CustID, CustName, CustAddr, CustPhone, MeterNo, CompCode, YearMonth, ForfeitType, "
        "ForfeitTon, ForfeitTotail, RecNos, DerateDesc, CreateDate, CreateUser, Audited) VALUES ('03001001', '王建国', "
        "'中山路18号3单元', '13800001111', '0300100101', '00', 202603, 1, 0, 25.20, 1, '表后漏水未计量', "
        "'2026-03-05 00:00:00', 'admin', 0)",
        "INSERT INTO CH_Forfeit (CustID, CustName, CustAddr, CustPhone, MeterNo, CompCode, YearMonth, ForfeitType, "
        "ForfeitTon, ForfeitTotail, RecNos, DerateDesc, CreateDate, CreateUser, Audited) VALUES ('03001002', '李秀英', "
        "'中山路20号1单元', '13800002222', '0300100201', '00', 202603, 1, 0, -12.50, 4, '抄错表减免', "
        "'2026-03-12 00:00:00', 'admin', 0)",
        "INSERT INTO CH_Type (TypeCode, TypeName, DeTotail, TypeDesc, IsSystem) VALUES ('01', '开户费', 200, '', 1)",
        "INSERT INTO CH_Type (TypeCode, TypeName, DeTotail, TypeDesc, IsSystem) VALUES ('02', '移表费', 120, '', 0)",
        "INSERT INTO CH_Other (MeterNo, CustID, CustName, CustAddr, CustPhone, YearMonth, TypeCode, TypeName, Totail, "
        "CreateDate, CreateUser, Audited, Charged, CompCode, mcDesc) VALUES ('0300100101', '03001001', '王建国', "
        "'中山路18号3单元', '13800001111', 202603, '02', '移表费', 120, '2026-03-08 00:00:00', 'admin', 0, 0, '00', '')",
        "INSERT INTO CH_Other (MeterNo, CustID, CustName, CustAddr, CustPhone, YearMonth, TypeCode, TypeName, Totail, "
        "CreateDate, CreateUser, Audited, Charged, CompCode, mcDesc) VALUES ('0300100201', '03001002', '李秀英', "
        "'中山路20号1单元', '13800002222', 202603, '01', '开户费', 200, '2026-03-15 00:00:00', 'admin', 0, 0, '00', "
        "'新装')",
    };
    session.seed(seed);
    // Run apart from the seed array because FixDate is bound as a parameter. This is the meter
    // number the first dialog looks up.
    db.query(QStringLiteral("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixAddr, FixDate, Cycle, "
                            "WRKinds, WRRate, PRKinds, PRRate, PNumber, ReMove) "
                            "VALUES ('0300100101', '03001001', 'DN15', '', '', :d, '1', '01', 100, '01', 100, 3, 0)"),
             {{QStringLiteral("d"), QDateTime(QDate(2020, 1, 1), QTime())}});
    // Readings chain from month to month: each last equals the previous now. The late fees are
    // literals that must agree with tons, price, days and the seeded ratio of 0.1 percent a day:
    // 18 tons * 2.80 = 50.40, and 50.40 * 0.001 * 90 = 4.536, stored as 4.54.
    const struct {
        int ym, last, now;
        const char* date;
        double wrLF, prLF;
        int days;
    } months[] = {{202512, 1200, 1218, "2025-12-05", 4.54, 1.54, 90}, {202601, 1218, 1233, "2026-01-05", 2.48, 0.84, 59},
                  {202602, 1233, 1251, "2026-02-05", 1.51, 0.51, 30}};
    for (const auto& m : months) {
        const int tons = m.now - m.last;
        // The prices repeat those of the seeded kinds and the literals in the INSERT, so a change
        // must be made in all three places. December gives 50.40 + 17.10 + 4.54 + 1.54 = 73.58 as
        // SumTotail.
        const double wr = tons * 2.80, pr = tons * 0.95;
        db.query(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, Audited, Charged, Banked, LastTon, "
                                "ThisTon, ThisDate, CountTon, WRCode, WRTon, WRPrice, WRTotail, PRCode, PRTon, PRPrice, "
                                "PRTotail, WRLFTotail, PRLFTotail, LFDate, LFDays, SumTotail) VALUES (:ym, '0300100101', "
                                "'03001001', '00', 1, 0, 0, :l, :n, :d, :t, '01', :t, 2.80, :wr, '01', :t, 0.95, :pr, :wl, "
                                ":pl, :lfd, :days, :s)"),
                 {{QStringLiteral("ym"), m.ym},
                  {QStringLiteral("l"), m.last},
                  {QStringLiteral("n"), m.now},
                  {QStringLiteral("d"), QDateTime(QDate::fromString(QString::fromLatin1(m.date), Qt::ISODate), QTime())},
                  {QStringLiteral("t"), tons},
                  {QStringLiteral("wr"), wr},
                  {QStringLiteral("pr"), pr},
                  {QStringLiteral("wl"), m.wrLF},
                  {QStringLiteral("pl"), m.prLF},
                  {QStringLiteral("lfd"), QDateTime(QDate(2026, 3, 6), QTime())},
                  {QStringLiteral("days"), m.days},
                  {QStringLiteral("s"), wr + pr + m.wrLF + m.prLF}});
    }
    if (!session.login(true))
        return 1;
    TMainDM& dm = *module;
    // Reopened so that the dataset holds the scales of 2 written by the seed, whatever it had read
    // before.
    dm.SY_Params->close();
    dm.SY_Params->open();

    {
        TCH_ForfeitFrm list(dm, msg);
        list.resize(1100, 560);
        list.show();
        shots.save(list, "adjust-forfeit-list.png");
        TCH_ForfeitDlgFrm dlg(dm, msg);
        dlg.EditMode = QStringLiteral("A");
        dlg.show();
        dlg.edMeterNo->setText(QStringLiteral("0300100101"));
        // Setting the text sends no key event, so the lookup is called by hand. It fills in the
        // customer, which the pick below relies on.
        dlg.MeterKeyPress();
        // The picker opens inside PickClick, so its handler has to be in place before that call.
        // It confirms without ticking anything, which in single-pick mode takes the current row.
        msg.setDialogHandler([](QDialog& d) {
            if (auto* picker = qobject_cast<TCH_WRQueryDlgFrm*>(&d))
                picker->BitBtn1Click();
            // Read after the click, since confirming is what sets the result; a dialog of another
            // type passes through untouched.
            return d.result();
        });
        dlg.PickClick();
        dlg.edTotail->setText(QStringLiteral("25.2"));
        dlg.edDesc->setText(QStringLiteral("表后漏水未计量"));
        shots.save(dlg, "adjust-forfeit-dialog.png");
    }
    {
        TCH_LFDeratesDlgFrm dlg(dm, msg);
        dlg.EditMode = QStringLiteral("A");
        dlg.show();
        dlg.edCustID->setText(QStringLiteral("03001001"));
        // Replaces the handler of the previous block; this one has to tick rows before confirming.
        msg.setDialogHandler([](QDialog& d) {
            if (auto* picker = qobject_cast<TCH_WRQueryDlgFrm*>(&d)) {
                const int sel = picker->cdsDetail->fieldIndex(QStringLiteral("Selected"));
                // Ticks every row the picker lists, so the waiver covers all the arrears offered
                // and not just one month.
                for (int r = 0; r < picker->cdsDetail->recordCount(); ++r)
                    picker->cdsDetail->setValueAt(r, sel, true);
                picker->BitBtn1Click();
            }
            return d.result();
        });
        dlg.PickClick();
        dlg.edEndDate->setDate(QDate(2026, 2, 20));
        // Recalculation needs both the picked rows and the end date, so it comes after them. 20
        // February is 14 days before the seeded LFDate of 6 March; the description set next names
        // the same day and must change with it.
        dlg.CalcClick();
        dlg.edDesc->setText(QStringLiteral("低保户,滞纳金按2月20日计"));
        shots.save(dlg, "adjust-lfderates-dialog.png");
    }
    {
        TCH_OtherFrm list(dm, msg);
        list.resize(1100, 520);
        list.show();
        shots.save(list, "adjust-other-list.png");
    }
    return shots.exitCode();
}
