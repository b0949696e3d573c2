/*
 * Checks the fields of one request, builds its HTTP text and keeps the error of a failed exchange.
 * LoginAction selects both the fields that IsDataOK demands and the query that Target builds, so a
 * new action has to be added to both.
 */
#include "protocol/clsLoginData.h"

#include "protocol/CEncoding.h"

namespace {

QString Field(const char* name, const QString& value) {
    return QLatin1String(name) + CEncoding::URLEncode(value);
}

} // namespace

void clsLoginData::SetError(int32_t SetErrorNumber, const QString& SetErrorDescription) {
    // The flag is separate from the number, so an error with number 0 still counts as one.
    errorOccoured_ = true;
    errorNumber_ = SetErrorNumber;
    errorDescription_ = SetErrorDescription;
}

bool clsLoginData::IsDataOK() const {
    if (Version.isEmpty())
        return false;
    // A logout is exempt, since its query carries no state.
    if (OnlineState <= 0 && LoginAction != 2)
        return false;
    switch (LoginAction) {
    case 0:
        return !Password.isEmpty() && !UserName.isEmpty() && !LanIP.isEmpty();
    case 1:
    case 2:
        return !SessionID.isEmpty();
    default:
        return false;
    }
}

QString clsLoginData::Target() const {
    const QString script = QStringLiteral("/cgi-bin/dovadarav/dovadarav.pl?");
    const QString state = QString::number(OnlineState);
    switch (LoginAction) {
    case 0:
        return script + "cmd=login" + Field("&user=", UserName) + Field("&pw=", Password) +
               Field("&lanip=", LanIP) + Field("&state=", state) + Field("&v=", Version);
    case 1:
        return script + "cmd=refresh" + Field("&sessid=", SessionID) + Field("&state=", state) +
               Field("&v=", Version);
    case 2:
        return script + "cmd=logout" + Field("&sessid=", SessionID) + Field("&v=", Version);
    default:
        // An unknown action gives an empty target; IsDataOK refuses such a record beforehand.
        return {};
    }
}

QString clsLoginData::GetHTTPHeader(const QString& Host, bool ViaProxy) const {
    const QString target = Target();
    // The proxy form puts the scheme and Host, including any port, before the path. An empty
    // target stays empty in both forms.
    const QString uri = ViaProxy && !target.isEmpty() ? "http://" + Host + target : target;
    return "GET " + uri + " HTTP/1.0\r\nPragma: no-cache\r\nHost: " + Host + "\r\n\r\n";
}
