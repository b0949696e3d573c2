#pragma once

#include "controls/clsTabStrip.h"
#include "controls/TwipsPerPixel.h"
#include "shell/common/modCommon.h"

#include <memory>
#include <QDialog>

class modCredits;
class PictureBox;
class QFrame;
class QPushButton;
class VbTimer;

// The about box: the tab "Info" shows the logo, the program icon and the
// version; the tab "Credits" plays the credits list. Shown not modal; its
// button, the close box and Escape unload it. Places in twips unless named
// pixels.
class dlgAbout : public QDialog, private clsTabStripEvents {
    Q_OBJECT
public:
    // An owner keeps the box out of the taskbar (it stands for the owner's
    // window) and takes it along when it goes.
    dlgAbout(modCredits& credits, TwipsPerPixel twips, bool themeActive = modCommon::ThemeActive(),
             QWidget* owner = nullptr);

    // "Quorvel Dovadarav " and the program's major, minor and revision.
    static QString VersionText();
    // The credits' closing entry begins with this: major and minor only.
    static QString ShortVersionText();

    PictureBox* picLogo = nullptr;
    PictureBox* picIcon = nullptr;
    PictureBox* picVersionInfo = nullptr;
    PictureBox* picCredits = nullptr;
    PictureBox* picText = nullptr;
    VbTimer* tmrStartCredits = nullptr;
    QWidget* Pic_ButtonArea = nullptr;
    QPushButton* Cmd_Control[1] = {nullptr};
    QFrame* Line1 = nullptr;
    QFrame* Line2 = nullptr;
    std::unique_ptr<clsTabStrip> tbsInfo;

    void Cmd_Control_Click(int Index);
    void tbsInfo_TabClick(int32_t mIndex) { TabClick(mIndex); }
    void tmrStartCredits_Timer();

    // The places Form_Resize gives, in twips, from the tab strip's place and
    // the frame's border sizes.
    struct Layout {
        QRect credits, tabStrip;
        int logoWidth, areaLeft, areaTop, width, height;
    };
    static Layout ComputeLayout(QPoint tabStrip, int borderX, int borderY, int twipsPerPixelX);

    // The outline drawn round the logo under the desktop's style.
    static const QColor kLogoOutline;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void TabClick(int32_t mIndex) override;
    void Form_Load();
    void Form_Resize();
    void Form_QueryUnload();
    void Form_Unload();
    void LoadPictures();
    void DrawLogoOutline();
    void DrawVersion();
    void SetInfoControlsVisible(bool visible);
    QRect Pixels(const QRect& twips) const;

    modCredits& credits_;
    TwipsPerPixel twips_;
    bool themeActive_;
    bool laying_ = false;
    // The play runs inside the timer's tick; the box is deleted only after
    // it has returned.
    bool playing_ = false;
    bool unloaded_ = false;
};
