/*
 * Turns the text of an HTTP answer into a ServerAnswer record with a verdict on how far it can be
 * used. Read judges the status line first, then whether the body came whole, and only then has
 * ReadBody run the parser over it. The parser's handlers are a Staging object, which collects
 * addresses, parameters and users in the record, so a caller can look at the status before
 * applying them.
 */
#include "protocol/ServerAnswer.h"

#include "protocol/CParser.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace {

// Two characters, a backslash and a zero, not a NUL character.
const QString EmptyParameter = QStringLiteral("\\0");

// A parameter the server left empty reads as "\0".
bool Given(const QString& value) {
    return !value.isEmpty() && value != EmptyParameter;
}

// An IPv4 address in its plain dotted form.
bool IsDottedIPv4(const QString& text) {
    QHostAddress address;
    // Comparing with the address written back refuses spellings that parse but are not the plain
    // form.
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv4Protocol &&
           address.toString() == text;
}

// Writes the lines of the body into the record instead of applying them.
class Staging : public IServerAnswerHandlers, public IClientListHandler {
public:
    explicit Staging(ServerAnswer& answer) : answer_(answer) {}

    void SetLocalRemoteIP(const QString& RemoteIP) override { answer_.OwnIP = RemoteIP; }
    void SetServerParameter(const QString& Value, const QString& Name) override {
        answer_.Params.append({Name, Value});
    }
    void SetClient(const CommandSender&, const QString& NickName, const QString& RemoteIP,
                   int32_t iOnlineState, const QString& LAN_IP, bool) override {
        answer_.Users.append({NickName, RemoteIP, iOnlineState, LAN_IP});
    }

private:
    ServerAnswer& answer_;
};

} // namespace

ServerAnswer ServerAnswer::Read(const QString& response, bool needSessionId) {
    ServerAnswer answer;
    const qsizetype eol = response.indexOf(QStringLiteral("\r\n"));
    answer.StatusLine = eol < 0 ? response : response.left(eol + 1);
    if (!answer.StatusLine.contains(QStringLiteral("200 OK"), Qt::CaseInsensitive)) {
        answer.status = response.startsWith(QStringLiteral("HTTP/1."), Qt::CaseInsensitive)
                            ? Status::NotOk
                            : Status::Unknown;
        return answer;
    }
    answer.status = IsCut(response) ? Status::Cut : answer.ReadBody(response, needSessionId);
    return answer;
}

// The server closes the connection at the end of its answer; an answer whose
// head announces more than came was closed midway.
bool ServerAnswer::IsCut(const QString& response) {
    const qsizetype headEnd = response.indexOf(QStringLiteral("\r\n\r\n"));
    // Without the blank line that ends the head there is no length to compare, so the answer does
    // not count as cut.
    if (headEnd < 0)
        return false;
    const QString head = response.left(headEnd);
    static const QRegularExpression length(QStringLiteral("\r\nContent-Length:[ \t]*(\\d+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = length.match(head);
    // The 4 skips the blank line: with headEnd 100 and 154 characters in all, 50 are body, and a
    // Content-Length of 60 means cut. A head without that field passes.
    return m.hasMatch() && response.size() - (headEnd + 4) < m.captured(1).toLongLong();
}

ServerAnswer::Status ServerAnswer::ReadBody(QString body, bool needSessionId) {
    CParser::CropHeader(body);
    Staging staging(*this);
    CommandHandlers handlers;
    handlers.ClientList = &staging;
    handlers.Server = &staging;
    CParser parser;
    parser.SetHandlers(handlers);
    parser.Parse(body, CommandSender::Server());
    // An error reported by the server goes before the completeness checks, so its description is
    // kept even when the own address is missing.
    if (parser.Error()) {
        ErrorDescription = parser.ErrorDescription();
        return Status::ServerError;
    }
    if (parser.BadLines() > 0 || !IsDottedIPv4(OwnIP))
        return Status::Incomplete;
    if (needSessionId && !Given(SessionID()))
        return Status::Incomplete;
    return Status::Complete;
}

// The last "sessid" wins when several came; without one the result is empty, which ReadBody treats
// like the "\0" of an empty parameter.
QString ServerAnswer::SessionID() const {
    QString id;
    for (const Param& p : Params)
        if (p.Name.compare(QLatin1String("sessid"), Qt::CaseInsensitive) == 0)
            id = p.Value;
    return id;
}
