/*
 * Turns one request payload into one encoded reply. dispatchRequest decodes the payload, sends
 * open and fetch through a writer that takes rows as they are read, and gives the other operations
 * to handle(), which checks the arguments and calls the provider service. Failures become error
 * replies here instead of reaching the connection loop, with the request's id once decoding has
 * succeeded and 0 before that.
 */
#include "platform/appserver/server/Dispatcher.h"

#include "platform/appserver/protocol/Codec.h"

#include <QDebug>
#include <QScopeGuard>
#include <new>

namespace aq::server {

using namespace aq::protocol;

// Also used by the socket server for notices that belong to no request; those carry id 0.
QByteArray errorReply(qint64 id, const QString& code, const QString& message) {
    Reply r;
    r.id = id;
    r.failed = true;
    r.errorCode = code;
    r.errorMessage = message;
    return encodeReply(r);
}

namespace {
namespace dispatcher_cpp {

// A missing argument becomes an undefined value, which fails the type checks of textArg and
// intArg, so too short a list ends in a protocol error and not in a read past its end.
QCborValue at(const QCborArray& args, qsizetype i) { return i < args.size() ? args.at(i) : QCborValue(); }

QString textArg(const QCborArray& args, qsizetype i) {
    const QCborValue v = at(args, i);
    if (!v.isString())
        throw Error(err::kProtocol, QStringLiteral("argument %1 must be a text").arg(i + 1));
    return v.toString();
}

qint64 intArg(const QCborArray& args, qsizetype i) {
    const QCborValue v = at(args, i);
    // A floating-point number is refused as well. The message counts from 1, so index 0 is
    // reported as argument 1.
    if (!v.isInteger())
        throw Error(err::kProtocol, QStringLiteral("argument %1 must be an integer").arg(i + 1));
    return v.toInteger();
}

QCborValue handle(ProviderService& s, const Request& r) {
    const QCborArray& a = r.args;
    if (r.op == QStringLiteral("close")) {
        s.closeCursor(intArg(a, 0));
        return QCborValue(QCborValue::Null);
    }
    if (r.op == QStringLiteral("execute"))
        return QCborValue(s.execute(textArg(a, 0), decodeMap(at(a, 1))));
    if (r.op == QStringLiteral("apply"))
        return encodeApplyResult(s.applyUpdates(textArg(a, 0), decodeDelta(at(a, 1)), int(intArg(a, 2))));
    if (r.op == QStringLiteral("proc"))
        return encodeCallResult(s.callProcedure(textArg(a, 0), decodeList(at(a, 1))));
    if (r.op == QStringLiteral("func"))
        return encodeValue(s.callFunction(textArg(a, 0), decodeList(at(a, 1))));
    if (r.op == QStringLiteral("method")) {
        QVariantList outputs;
        const QVariant v = s.callMethod(textArg(a, 0), decodeList(at(a, 1)), &outputs);
        // A method has both a result and output values, so the reply is a map with the result
        // under "v" and the outputs under "o".
        QCborMap m;
        m.insert(QStringLiteral("v"), encodeValue(v));
        m.insert(QStringLiteral("o"), encodeList(outputs));
        return m;
    }
    if (r.op == QStringLiteral("ping"))
        return QCborValue(true);
    throw Error(err::kProtocol, QStringLiteral("unknown operation \"%1\"").arg(r.op));
}

} // namespace dispatcher_cpp
} // namespace

QByteArray dispatchRequest(ProviderService& service, const QByteArray& payload, const QString& logContext) {
    using namespace dispatcher_cpp;
    // Declared outside the first try block, so the handlers of the second can put its id and
    // operation into replies and log lines.
    Request request;
    try {
        request = decodeRequest(payload);
    } catch (const CodecError& e) {
        qWarning().noquote() << logContext << "malformed request:" << e.message();
        return errorReply(0, QString::fromLatin1(err::kProtocol), e.message());
    } catch (const std::bad_alloc&) {
        qWarning().noquote() << logContext << "out of memory decoding a request";
        return errorReply(0, QString::fromLatin1(err::kLimit), QStringLiteral("服务器内存不足,请求被拒绝!"));
    } catch (...) {
        qWarning().noquote() << logContext << "unexpected failure decoding a request";
        return errorReply(0, QString::fromLatin1(err::kInternal), QStringLiteral("internal server error"));
    }
    try {
        // Packets, possibly large, are written straight to CBOR as their
        // rows are read, without holding them.
        if (request.op == u"open" || request.op == u"fetch") {
            // The writer must outlive the sink that refers to it. The guard is declared after it
            // and so runs first, detaching the sink on a normal return and on an exception alike.
            PacketReplyWriter writer;
            service.setRowSink([&writer](const Row& row) { writer.row(row); });
            const auto unset = qScopeGuard([&service] { service.setRowSink(nullptr); });
            const DataPacket head =
                request.op == u"open"
                    ? service.open(textArg(request.args, 0), decodeMap(at(request.args, 1)),
                                   int(intArg(request.args, 2)), decodeRowQuery(at(request.args, 3)))
                    : service.fetchMore(intArg(request.args, 0), int(intArg(request.args, 1)));
            // Nothing is returned before this point, so when reading fails halfway the rows
            // written so far are dropped and the client gets just the error reply.
            return writer.finish(request.id, head);
        }
        Reply reply;
        reply.id = request.id;
        reply.result = handle(service, request);
        return encodeReply(reply);
    } catch (const Error& e) {
        // Other codes go back to the client without a log line.
        if (e.code() == QStringLiteral("internal") || e.code() == QStringLiteral("protocol"))
            qWarning().noquote() << logContext << request.op << e.message() << "at" << e.location();
        return errorReply(request.id, e.code(), e.message());
    } catch (const CodecError& e) {
        qWarning().noquote() << logContext << request.op << "malformed arguments:" << e.message();
        return errorReply(request.id, QString::fromLatin1(err::kProtocol), e.message());
    } catch (const std::bad_alloc&) {
        qWarning().noquote() << logContext << request.op << "out of memory";
        return errorReply(request.id, QString::fromLatin1(err::kLimit), QStringLiteral("服务器内存不足,请求被拒绝!"));
    } catch (const std::exception& e) {
        // The exception's text goes to the log only; the client gets a general message.
        qWarning().noquote() << logContext << request.op << "unexpected failure:" << e.what();
        return errorReply(request.id, QString::fromLatin1(err::kInternal), QStringLiteral("internal server error"));
    } catch (...) {
        qWarning().noquote() << logContext << request.op << "unexpected failure";
        return errorReply(request.id, QString::fromLatin1(err::kInternal), QStringLiteral("internal server error"));
    }
}

} // namespace aq::server
