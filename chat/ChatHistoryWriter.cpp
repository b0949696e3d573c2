/*
 * Appends one shown chat line to a member's history file, provided saving is on and the history
 * folder exists or can be created. WriteMessageHistory makes these checks first, then lets
 * ChatHistoryFile choose the file, format the line and write it. The setting and the folder are
 * looked up on each call, so a change takes effect with the next line.
 */
#include "chat/ChatHistoryWriter.h"

#include "chat/ChatHistoryFile.h"
#include "platform/Clock.h"
#include "platform/vb.h"
#include "platform/VbError.h"
#include "protocol/ClientRecord.h"
#include "protocol/modClient.h"
#include "shell/common/ISettings.h"
#include "shell/common/modFileSystem.h"

bool ChatHistoryWriter::SaveHistory() const {
    if (!ctx_.Settings)
        return false;
    try {
        // A VbError while reading or converting the setting counts as off.
        return vb::CBool(ctx_.Settings->ReadSetting(QStringLiteral("MessageWindow"),
                                                    QStringLiteral("SaveHistory")));
    } catch (const VbError&) {
        return false;
    }
}

void ChatHistoryWriter::WriteMessageHistory(const ClientRecord& Client, const QString& Text,
                                            const QString& Name, const QString& Time) {
    if (Client.NickName.isEmpty() || !ctx_.clock || !ctx_.Client || !SaveHistory())
        return;
    const QString& folder = ctx_.Client->HistoryFolder;
    if (folder.isEmpty() ||
        (!modFileSystem::FolderExists(folder) && !modFileSystem::CreatePrivateFolder(folder)))
        return;
    const ChatHistoryFile::Line line{vb::FormatDate(ctx_.clock->Now().date()), Time, Name, Text};
    ChatHistoryFile::AppendText(ChatHistoryFile::FileName(folder, Client.NickName),
                                ChatHistoryFile::FormatLine(line));
}
