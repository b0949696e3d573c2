/*
 * Asks for nick and password in turn, stopping at the first empty or refused answer, and returns
 * what modConnection.Login reports.
 */
#include "shell/dlgLogin.h"

#include "shell/App.h"

bool dlgLogin::IsValidNickname(const QString& Nick) {
    if (Nick.isEmpty())
        return false;
    const QString reserved = QStringLiteral(" System Local ");
    // The spaces round both texts make whole names match: "system" is refused, while "Sys" passes.
    return !reserved.contains(" " + Nick + " ", Qt::CaseInsensitive);
}

bool dlgLogin::Show() {
    const QString nick =
        app_.ui.InputBox("Benutzername:", "Login", app_.modSettings.ReadSetting("User", "Name"));
    if (nick.isEmpty())
        return false;
    if (!IsValidNickname(nick)) {
        app_.ui.MsgBox("Der Benutzername enthält ungültige Zeichen.", UiService::Exclamation,
                       "Login");
        return false;
    }
    const QString password = app_.ui.PasswordBox("Passwort:", "Login");
    if (password.isEmpty())
        return false;
    return app_.modConnection.Login(nick, password);
}
