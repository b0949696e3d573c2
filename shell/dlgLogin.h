#pragma once

#include <QString>

class App;

// The log-in as the toolbar's "Login" asks for it, in its least form: the
// nick (the stored one offered) and the password in two boxes of the UI
// service, then the log-in at the community server. Cancelling either box
// (or leaving it empty) logs nobody in. Remembering the log-in data, the
// animation and the form of its own come with the log-in dialog.
class dlgLogin {
public:
    explicit dlgLogin(App& app) : app_(app) {}

    // True when the log-in succeeded; every failure has told the user why.
    bool Show();

    // Refused: the empty nick and the names the program's own lines use.
    static bool IsValidNickname(const QString& Nick);

private:
    App& app_;
};
