/*
 * Plays one sound file at a time through a single effect object that is created on first use and
 * then reused.
 */
#include "platform/SoundService.h"

#include <QApplication>
#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

SoundService::SoundService() = default;
SoundService::~SoundService() = default;

bool SoundService::Play(const QString& file) {
    if (!QFileInfo(file).isFile())
        return false;
    // A missing device counts as success, so the caller does not fall back to a beep.
    if (QMediaDevices::audioOutputs().isEmpty())
        return true;
    if (!effect_)
        effect_ = std::make_unique<QSoundEffect>();
    effect_->stop();
    effect_->setSource(QUrl::fromLocalFile(file));
    effect_->play();
    return true;
}

void SoundService::Beep() {
    QApplication::beep();
}
