// The grid against the plain dataset model in a QTableView, on 100 000 rows
// (or the count given): first paint, scroll to the end, sort by two keys,
// group by one column with its group footers and summary footer computed,
// and the grid's own memory against the dataset's. Each comparison takes
// several rounds, the two sides in turn (each first in every other round),
// after a warm-up of both; prints medians with their 25th-75th percentile
// spread and the ratio of the medians. Runs offscreen by itself (unless
// QT_QPA_PLATFORM names another platform): grid_bench [rows].
//
// Goals: paint and scroll within 1.5 x the plain view; grouping with its
// footers within 2 x one dataset sort of the same rows; the grid's own
// memory at most 32 bytes a row (the dataset keeps a row in about 100).

#include "platform/dataset/DataSetModel.h"
#include "platform/grid/DBGrid.h"
#include "bench/support/BenchRounds.h"
#include "bench/support/BenchSetup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableView>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <memory>

namespace {

using aq::ClientDataSet;
using aq::FieldType;

size_t heapInUse()
{
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

aq::DataPacket makePacket(int rows)
{
    auto def = [](const char* n, FieldType t, int size = 0) {
        aq::FieldDef f;
        f.name = QString::fromLatin1(n);
        f.type = t;
        f.size = size;
        return f;
    };
    aq::DataPacket p;
    p.fields = {def("ID", FieldType::Integer),        def("Code", FieldType::String, 10),
                def("Name", FieldType::WideString, 20), def("Area", FieldType::String, 4),
                def("Amount", FieldType::Decimal),      def("Day", FieldType::Date)};
    p.rows.reserve(rows);
    quint32 seed = 12345;
    auto rnd = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xffffff;
    };
    for (int i = 0; i < rows; ++i) {
        p.rows.append(aq::Row{i + 1, QStringLiteral("%1").arg(rnd() % 1000000, 7, 10, QLatin1Char('0')),
                              QStringLiteral("用户%1").arg(rnd() % 50000),
                              QStringLiteral("A%1").arg(rnd() % 50, 2, 10, QLatin1Char('0')),
                              QVariant::fromValue(aq::Decimal::fromUnits(qint64(rnd() % 100000000))),
                              QDate(2024, 1, 1).addDays(rnd() % 365)});
    }
    return p;
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

constexpr int kRounds = 7;

/// Both measurements (each answers its own milliseconds), warmed once, then
/// kRounds rounds in turn.
std::pair<aq::bench::Stats, aq::bench::Stats> measurePair(const std::function<double()>& a,
                                                          const std::function<double()>& b)
{
    const auto times = aq::bench::alternateTimed(kRounds, {a, b});
    return {aq::bench::stats(times[0]), aq::bench::stats(times[1])};
}

struct Plain {
    std::unique_ptr<ClientDataSet> ds = std::make_unique<ClientDataSet>();
    std::unique_ptr<aq::DataSetModel> model;
    std::unique_ptr<QTableView> view;

    /// The plain view on the opened dataset, shown and painted once.
    void show()
    {
        model = std::make_unique<aq::DataSetModel>(ds.get());
        view = std::make_unique<QTableView>();
        view->setModel(model.get());
        view->resize(1200, 800);
        view->show();
        view->grab();
    }
};

struct Grid {
    std::unique_ptr<ClientDataSet> ds = std::make_unique<ClientDataSet>();
    std::unique_ptr<aq::DBGrid> grid;

    /// The set-up grid on the opened dataset, shown and painted once.
    void show()
    {
        grid->setDataSet(ds.get());
        grid->show();
        grid->grab();
    }
};

/// One column a field, 90 pixels wide.
void addColumns(aq::DBGrid& grid)
{
    for (const char* f : {"ID", "Code", "Name", "Area", "Amount", "Day"})
        grid.addColumn(QString::fromLatin1(f), QString(), 90);
}

void setUpGrid(Grid& g, bool footer = true)
{
    g.grid = std::make_unique<aq::DBGrid>();
    addColumns(*g.grid);
    g.grid->resize(1200, 800);
    if (!footer)
        return;
    g.grid->setShowFooter(true);
    g.grid->setColumnFooter(4, aq::SummaryKind::Sum, QStringLiteral("0.00"));
    g.grid->setColumnFooter(0, aq::SummaryKind::Count, QStringLiteral("共:#0 条"));
    g.grid->resize(1200, 800);
}

void report(const char* what, const std::pair<aq::bench::Stats, aq::bench::Stats>& m, const char* goal,
            const char* base = "plain")
{
    const aq::bench::Stats& p = m.first;
    const aq::bench::Stats& g = m.second;
    std::printf("%-34s %s %8.1f ms [%.1f-%.1f]   grid %8.1f ms [%.1f-%.1f]   ratio %5.2f   (goal %s)\n", what, base,
                p.median, p.low, p.high, g.median, g.low, g.high, p.median > 0 ? g.median / p.median : 0.0, goal);
}

} // namespace

int main(int argc, char** argv)
{
    // No display needed: offscreen unless the caller chose a platform.
    aq::bench::offscreenUnlessChosen();
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 9));
    const int rows = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 100000;
    const aq::DataPacket packet = makePacket(rows);
    std::printf("grid_bench: %d rows, six fields, %d rounds each side in turn; ms: median [25%%-75%%]\n", rows, kRounds);
    QElapsedTimer t;

    // ---- first paint
    const auto paint = measurePair([&] {
        Plain p;
        p.ds->openFromPacket(packet);
        t.start();
        p.show();
        return t.nsecsElapsed() / 1e6;
    }, [&] {
        Grid g;
        g.ds->openFromPacket(packet);
        t.start();
        setUpGrid(g);
        g.show();
        return t.nsecsElapsed() / 1e6;
    });
    report("first paint, sum and count footer", paint, "<= 1.5");
    const auto paintBare = measurePair([&] {
        Plain p;
        p.ds->openFromPacket(packet);
        t.start();
        p.show();
        return t.nsecsElapsed() / 1e6;
    }, [&] {
        Grid g;
        g.ds->openFromPacket(packet);
        t.start();
        setUpGrid(g, false);
        g.show();
        return t.nsecsElapsed() / 1e6;
    });
    report("first paint, no summary footer", paintBare, "<= 1.5");

    // ---- scroll to the end
    const auto scroll = measurePair([&] {
        Plain p;
        p.ds->openFromPacket(packet);
        p.show();
        settle();
        t.start();
        p.view->scrollToBottom();
        p.view->grab();
        return t.nsecsElapsed() / 1e6;
    }, [&] {
        Grid g;
        g.ds->openFromPacket(packet);
        setUpGrid(g);
        g.show();
        settle();
        t.start();
        g.grid->view()->scrollToBottom();
        g.grid->grab();
        return t.nsecsElapsed() / 1e6;
    });
    report("scroll to the end", scroll, "<= 1.5");

    // ---- sort by two keys
    const QList<ClientDataSet::SortKey> twoKeys{{QStringLiteral("Area"), false, true},
                                                {QStringLiteral("Amount"), true, true}};
    const auto sort = measurePair([&] {
        Plain p;
        p.ds->openFromPacket(packet);
        p.show();
        t.start();
        p.ds->setSort(twoKeys);
        p.view->grab();
        return t.nsecsElapsed() / 1e6;
    }, [&] {
        Grid g;
        g.ds->openFromPacket(packet);
        setUpGrid(g);
        g.show();
        std::vector<aq::GridColumn> cols;
        for (int i = 0; i < g.grid->columnCount(); ++i)
            cols.push_back(g.grid->column(i));
        cols[3].sort = aq::ColumnSort::Ascending;
        cols[3].sortIndex = 0;
        cols[4].sort = aq::ColumnSort::Descending;
        cols[4].sortIndex = 1;
        t.start();
        g.grid->setColumns(cols);
        g.grid->grab();
        return t.nsecsElapsed() / 1e6;
    });
    report("sort by two keys", sort, "about 1");

    // ---- group by one column with footers, against one sort of the same rows
    int groups = 0;
    const auto group = measurePair([&] {
        Plain p;
        p.ds->openFromPacket(packet);
        p.show();
        t.start();
        p.ds->setSort({{QStringLiteral("Area"), false, true}});
        p.view->grab();
        return t.nsecsElapsed() / 1e6;
    }, [&] {
        Grid g;
        g.ds->openFromPacket(packet);
        setUpGrid(g);
        g.grid->setShowGroupFooter(true);
        g.grid->setColumnGroupSummary(4, aq::SummaryKind::Sum, QStringLiteral("0.00"));
        g.grid->setColumnGroupSummary(0, aq::SummaryKind::Count, QStringLiteral("共:#0 条"));
        g.show();
        t.start();
        g.grid->groupByColumn(3);
        // Every group footer and the summary footer, not only those on screen.
        const aq::GridModel* m = g.grid->model();
        groups = int(m->groups().size());
        for (int gi = 0; gi < groups; ++gi) {
            m->groupSummaryText(gi, 4);
            m->groupSummaryText(gi, 0);
        }
        m->footerText(4);
        g.grid->fullExpand();
        g.grid->grab();
        return t.nsecsElapsed() / 1e6;
    });
    report("group by one column with footers", group, "<= 2; groups expanded", "sort");
    std::printf("  (%d groups)\n", groups);

    // ---- memory: what a view holds for its rows. The views live in one
    // host window that has been shown before (its backing store, fonts,
    // glyphs and style caches are the process's, not a grid's), and one view
    // of each kind has been shown once.
    {
        const size_t before = heapInUse();
        auto ds = std::make_unique<ClientDataSet>();
        ds->openFromPacket(packet);
        const size_t dataset = heapInUse() - before;
        QWidget host;
        host.resize(1200, 800);
        host.show();
        settle();
        auto showPlain = [&] {
            auto model = std::make_unique<aq::DataSetModel>(ds.get());
            auto view = std::make_unique<QTableView>(&host);
            view->setModel(model.get());
            view->resize(1200, 800);
            view->show();
            host.grab();
            settle();
            return std::make_pair(std::move(model), std::move(view));
        };
        auto showGrid = [&](bool grouped) {
            auto g = std::make_unique<aq::DBGrid>(&host);
            addColumns(*g);
            g->setShowFooter(true);
            g->setColumnFooter(4, aq::SummaryKind::Sum, QStringLiteral("0.00"));
            g->resize(1200, 800);
            g->setDataSet(ds.get());
            if (grouped) {
                g->setShowGroupFooter(true);
                g->setColumnGroupSummary(4, aq::SummaryKind::Sum, QStringLiteral("0.00"));
                g->groupByColumn(3);
                g->fullExpand();
            }
            g->show();
            host.grab();
            settle();
            return g;
        };
        showPlain();
        showGrid(true).reset();
        ds->setSort({});
        size_t mark = heapInUse();
        auto plain = showPlain();
        const size_t plainBytes = heapInUse() - mark;
        plain = {};
        mark = heapInUse();
        auto flat = showGrid(false);
        const size_t flatBytes = heapInUse() - mark;
        flat.reset();
        ds->setSort({});
        mark = heapInUse();
        auto grouped = showGrid(true);
        const size_t groupedBytes = heapInUse() - mark;
        std::printf("memory: dataset %.1f MB (%.0f B a row); plain view %.1f MB (%.2f x); grid %.1f MB (%.0f B a "
                    "row), grouped and expanded %.1f MB (%.0f B a row)   (goal <= 32 B a row)\n",
                    dataset / 1048576.0, double(dataset) / rows, plainBytes / 1048576.0,
                    double(plainBytes) / double(dataset), flatBytes / 1048576.0, double(flatBytes) / rows,
                    groupedBytes / 1048576.0, double(groupedBytes) / rows);
        grouped.reset();
    }
    return 0;
}
