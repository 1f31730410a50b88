// The update check's pieces: version comparison, the control file, and an
// HTTP location served from this process on a loopback port.

#include "MainFrm/Updater.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace aq;

namespace {

/// Answers GET requests from a table of paths; 404 for the rest.
class TinyHttp : public QObject {
public:
    // Keyed by the exact request path, such as "/upd/setup.sh"; the value is the response body.
    QHash<QByteArray, QByteArray> files;
    QTcpServer server;

    // Listens on a free loopback port and answers from signal handlers in the test's own thread.
    // Replies are therefore sent only while the code under test runs an event loop as it waits.
    TinyHttp()
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // Several connections may be pending when the signal arrives, so all of them are
            // taken.
            while (QTcpSocket* s = server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // A request can arrive in pieces. They are gathered per socket until the blank
                    // line that ends the headers.
                    m_buffers[s] += s->readAll();
                    if (!m_buffers[s].contains("\r\n\r\n"))
                        return;
                    // "GET /upd/setup.sh HTTP/1.1" split at the spaces has the path at index 1.
                    // take() also removes the buffer, as the request is complete.
                    const QByteArray path = m_buffers.take(s).split(' ').value(1);
                    const auto it = files.constFind(path);
                    QByteArray reply = it == files.cend()
                        ? QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                        : "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(it->size())
                              + "\r\nConnection: close\r\n\r\n" + *it;
                    s->write(reply);
                    // Closes only after the pending reply has been written. Each connection thus
                    // serves one request, as the Connection: close header announces.
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString url(const char* folder) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2/").arg(server.serverPort()).arg(QLatin1String(folder));
    }

private:
    // Request bytes received so far, for sockets whose headers are not yet complete.
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

} // namespace

TEST(Updater, VersionsCompareByNumbers)
{
    EXPECT_LT(Updater::compareVersions(QStringLiteral("01.00.00.09"), QStringLiteral("1.0.0.10")), 0);
    EXPECT_EQ(Updater::compareVersions(QStringLiteral("1.2"), QStringLiteral("01.02.00.00")), 0);
    EXPECT_GT(Updater::compareVersions(QStringLiteral("2"), QStringLiteral("1.9.9.9")), 0);
    // Without a version there is no offer, even if files are listed.
    EXPECT_FALSE(Updater::parseControl("[update]\nfiles=a\n").has_value());
    // Section and key names match in either case, the blank after the semicolon is dropped, and
    // the digest comes back in lower case, the form that toHex() produces.
    const auto offer = Updater::parseControl("[Update]\nVersion=1.0.0.2\nfiles=a.sh; b.txt\n[SHA256]\na.sh=ABC\n");
    ASSERT_TRUE(offer.has_value());
    EXPECT_EQ(offer->files, (QStringList{QStringLiteral("a.sh"), QStringLiteral("b.txt")}));
    EXPECT_EQ(offer->sha256.value(QStringLiteral("a.sh")), QStringLiteral("abc"));
}

TEST(Updater, SetupProgramMustBeAPlainName)
{
    QTemporaryDir dir;
    const QString app = dir.path() + u'/';
    // With no update.INF in the folder the default name applies.
    EXPECT_EQ(Updater::setupProgramName(app), QStringLiteral("setup.exe"));
    QFile inf(app + QStringLiteral("update.INF"));
    ASSERT_TRUE(inf.open(QIODevice::WriteOnly));
    // A name with path parts could lead out of the program's folder, so the answer is empty and
    // not the default.
    inf.write("[application]\nappname=../../bin/sh\n");
    // Closing flushes the text to disk before setupProgramName() reads the file.
    inf.close();
    EXPECT_EQ(Updater::setupProgramName(app), QString());
}

TEST(Updater, FetchesACheckedOfferFromTheSecondHttpLocation)
{
    TinyHttp http;
    const QByteArray setup = "echo updated\n";
    const QByteArray digest = QCryptographicHash::hash(setup, QCryptographicHash::Sha256).toHex();
    // Both files are listed with the digest of setup.sh. The content served for evil.sh differs,
    // so its check has to fail.
    http.files.insert("/upd/aquabill.upd",
                      "[update]\nversion=1.0.0.1\nfiles=setup.sh;evil.sh\n[sha256]\nsetup.sh=" + digest
                          + "\nevil.sh=" + digest + "\n");
    http.files.insert("/upd/setup.sh", setup);
    http.files.insert("/upd/evil.sh", "rm -rf /\n");

    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    // The port must be read while the server still listens; after close() nothing answers at this
    // address.
    const QString dead = QStringLiteral("http://127.0.0.1:%1/upd/").arg(closed.serverPort());
    closed.close();

    auto make = [](int kind, const QString& location) { return makeUpdateSource(kind, location); };
    // A dead first location with no second one gives no source; with the HTTP folder as second,
    // the next call gets one.
    EXPECT_EQ(Updater::connect(0, dead, QString(), make), nullptr);
    auto source = Updater::connect(0, dead, http.url("upd"), make);
    ASSERT_NE(source, nullptr);
    EXPECT_FALSE(Updater::newerOffer(*source, QStringLiteral("01.00.00.01")).has_value());
    const auto offer = Updater::newerOffer(*source, QStringLiteral("01.00.00.00"));
    ASSERT_TRUE(offer.has_value());

    QTemporaryDir dir;
    QStringList refused;
    // One refused file makes the result false, yet setup.sh, whose digest matches, is still
    // written. A stopped transfer differs: it leaves nothing behind.
    EXPECT_FALSE(Updater::install(*source, *offer, dir.path() + u'/', &refused));
    EXPECT_EQ(refused, QStringList{QStringLiteral("evil.sh")});
    QFile f(dir.filePath(QStringLiteral("setup.sh")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), setup);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("evil.sh"))));
}

TEST(Updater, ProgressIsReportedAndAStoppedTransferWritesNothing)
{
    QTemporaryDir from;
    const QByteArray a(100 * 1024, 'a');
    const QByteArray b(200 * 1024, 'b');
    // Each QFile is closed at the end of its round, so the bytes are on disk before a source reads
    // them.
    for (const auto& [name, bytes] : {std::pair{"a.bin", a}, std::pair{"b.bin", b}}) {
        QFile f(from.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Built by hand, as no control file is read here; the digests must match or install() would
    // refuse the files.
    UpdateOffer offer;
    offer.version = QStringLiteral("9");
    offer.files = {QStringLiteral("a.bin"), QStringLiteral("b.bin")};
    offer.sha256.insert(QStringLiteral("a.bin"), QString::fromLatin1(QCryptographicHash::hash(a, QCryptographicHash::Sha256).toHex()));
    offer.sha256.insert(QStringLiteral("b.bin"), QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex()));

    // Going through: every file reports up to its full size.
    QTemporaryDir to;
    auto source = makeFolderSource(from.path());
    QMap<QString, qint64> last;
    // Returning true lets the transfer go on. `last` keeps the latest count per file, so comparing
    // it with the size shows that the reports reached the end, 102400 bytes for a.bin.
    source->setProgress([&](const QString& file, qint64 done, qint64 total) {
        EXPECT_EQ(total, file == QLatin1String("a.bin") ? a.size() : b.size());
        last[file] = done;
        return true;
    });
    EXPECT_TRUE(Updater::install(*source, offer, to.path() + u'/', nullptr));
    EXPECT_EQ(last.value(QStringLiteral("a.bin")), a.size());
    EXPECT_EQ(last.value(QStringLiteral("b.bin")), b.size());

    // Stopped during the second file: the first, fetched whole, is not written either.
    QTemporaryDir none;
    auto stopped = makeFolderSource(from.path());
    // Stops at the first report of progress on b.bin. As a.bin comes first in the offer, it has
    // been fetched by then.
    stopped->setProgress([](const QString& file, qint64 done, qint64) { return !(file == QLatin1String("b.bin") && done > 0); });
    EXPECT_FALSE(Updater::install(*stopped, offer, none.path() + u'/', nullptr));
    // Tells a stop by the user from a failed transfer, as install() returns false for both.
    EXPECT_TRUE(stopped->cancelled());
    EXPECT_TRUE(QDir(none.path()).entryList(QDir::Files).isEmpty());

    // A stopped first location is not followed by the second.
    int made = 0;
    // Counts the sources made; each one stops at its first progress report. Had connect() gone on
    // to location "b", the count would be 2.
    auto make = [&](int, const QString&) {
        ++made;
        auto s = makeHttpSource(QStringLiteral("http://127.0.0.1:1/x/"));
        s->setProgress([](const QString&, qint64, qint64) { return false; });
        return s;
    };
    EXPECT_EQ(Updater::connect(0, QStringLiteral("a"), QStringLiteral("b"), make), nullptr);
    EXPECT_EQ(made, 1);
}
