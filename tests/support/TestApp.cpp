/*
 * Gives a test its own services and its own home folder. PrivateHome changes the environment of
 * the whole process, so it has to exist before the program looks up its folders, and its
 * destructor puts the old values back.
 */
#include "tests/support/TestApp.h"

#include <QDir>
#include <QFile>

TestFakes::TestFakes() {
    services_ = Services::Real();
    auto ui_ = std::make_unique<ScriptedUi>();
    auto sound_ = std::make_unique<RecordingSound>();
    // The plain pointers are taken before the moves, which leave the local owners empty. They stay
    // good only while the moved services live.
    ui = ui_.get();
    sound = sound_.get();
    services_.ui = std::move(ui_);
    services_.sound = std::move(sound_);
}

Services TestFakes::Take() {
    return std::move(services_);
}

namespace {
const char* const kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                                  "XDG_RUNTIME_DIR"};
}

PrivateHome::PrivateHome() {
    for (const char* name : kVariables) {
        saved_.append({name, qgetenv(name)});
        const QString sub = QString::fromLatin1(name).toLower();
        // HOME is the temporary folder itself and the others lie below it under their lower-case
        // names, which SettingsFile() relies on.
        const QString path = QString(name) == "HOME" ? dir_.path() : dir_.filePath(sub);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(name, QFile::encodeName(path));
    }
}

PrivateHome::~PrivateHome() {
    for (const auto& [name, value] : saved_) {
        // An unset variable was saved as an empty value, so empty means unset again.
        if (value.isEmpty())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }
}

QString PrivateHome::SettingsFile() const {
    return dir_.filePath("xdg_config_home/Quorvel/Dovadarav/settings.ini");
}
