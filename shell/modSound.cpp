/*
 * Keeps the sound settings as text and turns an event into a played file. LoadSoundSettings must
 * run first, and again after a change, because events play from the copies; empty copies make no
 * sound.
 */
#include "shell/modSound.h"

#include "platform/UserPaths.h"
#include "shell/App.h"
#include "shell/common/modFileSystem.h"

void modSound::LoadSoundSettings() {
    SoundGotMsg = app_.modSettings.ReadSetting("Sound", "GotMsg");
    SoundGotFile = app_.modSettings.ReadSetting("Sound", "GotFile");
    SoundGotCode = app_.modSettings.ReadSetting("Sound", "GotCode");
    SoundGotStateMsg = app_.modSettings.ReadSetting("Sound", "GotStateMsg");
    SoundGotNewUsr = app_.modSettings.ReadSetting("Sound", "GotNewUsr");
}

// Text under three characters has no room for a path after "1,", so it is silent. With
// "1,sound\gotmsg.wav" the mark is cut off and the rest is looked up under the install data
// folder.
void modSound::PlayEventSound(const QString& setting) {
    if (setting.size() < 3 || setting.startsWith(QStringLiteral("0,")))
        return;
    QString path =
        UserPaths::Normalize(setting.startsWith(QStringLiteral("1,")) ? setting.mid(2) : setting);
    // A drive letter or a leading "/" makes the path absolute.
    const bool absolute = path.startsWith(u'/') || (path.size() > 1 && path[1] == u':');
    if (!absolute)
        path = modFileSystem::NormalizeFolderPath(UserPaths::InstallDataFolder()) + path;
    if (!app_.sound.Play(path))
        app_.sound.Beep();
}

void modSound::PlayEventSound(EventSound sound) {
    switch (sound) {
    case EventSound::GotNewUsr:
        PlayEventSound(SoundGotNewUsr);
        break;
    case EventSound::GotFile:
        PlayEventSound(SoundGotFile);
        break;
    case EventSound::GotMsg:
        PlayEventSound(SoundGotMsg);
        break;
    case EventSound::GotCode:
        PlayEventSound(SoundGotCode);
        break;
    }
}
