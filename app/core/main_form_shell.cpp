// The tray icon and minimizing, the toolbar glyphs, and the help commands
// (user's guide, mail and web commands, the about box).
#include <QBitmap>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QUrlQuery>

#include "about_box.h"
#include "app_icons.h"
#include "app_info.h"
#include "app_paths.h"
#include "frame_logic.h"
#include "main_form.h"

// Links the main window to the desktop around it: the tray icon, the toolbar glyphs and the help
// commands. The tray icon is made only where the desktop has a tray, so the minimizing code asks
// TrayAvailable before it hides the window. The mail and web commands build a QUrl through the
// small helpers Mail, Product and Page and pass it to OpenUrl. The about box gets two of these
// commands as callbacks, so its links and the menu take the same path.
void TMainForm::BuildTrayIcon() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    TrayIcon = new QSystemTrayIcon(AppIcons::ProgramIcon(), this);
    TrayIcon->setToolTip(QGuiApplication::applicationDisplayName().left(63));
    TrayIcon->setContextMenu(PopMenu_SysTray);
    connect(TrayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Trigger is a plain click; the context menu set above needs no handling here.
                if (reason == QSystemTrayIcon::Trigger) Guarded([this] { ToggleWindowVisible(); });
            });
    TrayIcon->show();
}

// The pointer is tested first because BuildTrayIcon returns without making an icon where there is
// no tray.
bool TMainForm::TrayAvailable() const {
    return TrayIcon && TrayIcon->isVisible();
}

void TMainForm::ToggleWindowVisible() {
    if (isVisible() && !isMinimized()) {
        // Must be stored on the way down: the restoring half below picks showMaximized or
        // showNormal by this flag alone.
        wasMaximized_ = isMaximized();
        showMinimized();
        // With a tray icon only the icon stays; without one the task bar keeps the window.
        if (TrayAvailable()) hide();
        return;
    }
    if (wasMaximized_)
        showMaximized();
    else
        showNormal();
    // Showing a window does not by itself put it in front of others or give it the keyboard.
    raise();
    activateWindow();
}

void TMainForm::LoadToolbarGlyphs() {
    const QString folder = FrameLogic::GlyphFolder(ProgramDir_, ConfigOptions.BtnGlyph.path);
    // The loop calls setIcon on these pointers without a test, so the actions must exist before
    // this runs.
    const std::pair<QAction *, const char *> glyphs[] = {
        {Button(QStringLiteral("Menu_NewDoc")), "new_32x16.bmp"},
        {Button(QStringLiteral("Menu_OpenDoc")), "open_32x16.bmp"},
        {Button(QStringLiteral("Menu_SaveDoc")), "save_32x16.bmp"},
        {Command(QStringLiteral("Btn_Delete")), "delete_32x16.bmp"},
        {Button(QStringLiteral("Menu_FindPrev")), "findprev_32x16.bmp"},
        {Button(QStringLiteral("Menu_Find")), "find_32x16.bmp"},
        {Button(QStringLiteral("Menu_FindNext")), "findnext_32x16.bmp"},
        {Button(QStringLiteral("Menu_SaveMinimize")), "savemin_32x16.bmp"},
        {Button(QStringLiteral("Menu_CloseDoc")), "close_32x16.bmp"},
        {Button(QStringLiteral("Menu_About")), "about_32x16.bmp"},
    };
    // One bad bitmap does not stop the others; the flag gathers failures into a single message
    // after the loop.
    bool failed = false;
    for (const auto &[button, name] : glyphs) {
        QString file = folder + u'/' + QString::fromLatin1(name);
        if (!QFileInfo(file).isFile()) continue; // a missing glyph keeps the built-in one
        QImage image(file);
        if (image.isNull() || image.width() < 1 || image.height() < 1) {
            failed = true;
            continue;
        }
        // The states lie side by side in equal widths: with two states in a 32 pixel wide image w
        // is 16, so state 0 covers columns 0 to 15 and state 1 columns 16 to 31.
        const int states = FrameLogic::GlyphStateCount(image.width());
        const int w = image.width() / states;
        // The division rounds down, so more states than pixels would give empty slices.
        if (w < 1) {
            failed = true;
            continue;
        }
        // The bitmap's bottom-left pixel gives the transparent colour of every state.
        const QRgb transparent = image.pixel(0, image.height() - 1);
        auto slice = [&](int state) {
            QImage part = image.copy(state * w, 0, w, image.height());
            QPixmap pm = QPixmap::fromImage(part);
            pm.setMask(QBitmap::fromImage(part.createMaskFromColor(transparent)));
            return pm;
        };
        QIcon icon(slice(0));
        // With a single state Qt derives the disabled look from the normal picture; states after
        // the second are not read.
        if (states >= 2) icon.addPixmap(slice(1), QIcon::Disabled);
        button->setIcon(icon);
    }
    if (failed)
        Prompt().Message(QStringLiteral("Error occurs while loading toolbar glyphs."),
                         TMsgIcon::Information);
}

void TMainForm::ShowAboutBox(QWidget *owner) {
    TDlgBox_About box(owner ? owner : this,
                      AppPaths::FindProgramFile(ProgramDir_, QStringLiteral("acknowledgment.txt")));
    // The callbacks have to be set before ExecDialog runs the box, which is a local and ends with
    // this method.
    box.OnWebSite = [this] { Guarded([this] { Menu_WebsiteClick(); }); };
    box.OnEmail = [this] { Guarded([this] { Menu_EmailSupportClick(); }); };
    box.OnOpenLink = [this](const QString &url) { OpenUrl(QUrl(url)); };
    Prompt().ExecDialog(box, QStringLiteral("TDlgBox_About"));
}

void TMainForm::Menu_AboutClick() {
    ShowAboutBox(this);
}

void TMainForm::Menu_UsersGuideClick() {
    QString guide = AppPaths::FindProgramFile(ProgramDir_, QStringLiteral("Quillmark.html"));
    // An empty path means there is no guide to open, and the command then does nothing.
    if (!guide.isEmpty()) OpenUrl(QUrl::fromLocalFile(guide));
}

namespace {

// An empty recipient is allowed and gives "mailto:?subject=...", which leaves the address to the
// user; an empty body adds no body field.
QUrl Mail(const QString &to, const QString &subject, const QString &body = QString()) {
    QUrl url(QStringLiteral("mailto:") + to);
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("subject"), subject);
    if (!body.isEmpty()) q.addQueryItem(QStringLiteral("body"), body);
    url.setQuery(q);
    return url;
}

QString Product() {
    return QString::fromLatin1(kProductName) + u' ' + QString::fromLatin1(kVersionText);
}

// The two parts are joined as they are, so a path brings its own leading slash and may carry a
// query; an empty path gives the site's address itself.
QUrl Page(const char *path) {
    return QUrl(QString::fromLatin1(kWebSite) + QString::fromLatin1(path));
}

} // namespace

void TMainForm::Menu_EmailSupportClick() {
    OpenUrl(Mail(QString::fromLatin1(kSupportMail), Product() + QStringLiteral(" support")));
}

void TMainForm::Menu_FeedbackClick() {
    OpenUrl(Mail(QString::fromLatin1(kSupportMail), Product() + QStringLiteral(" feedback")));
}

void TMainForm::Menu_RecommendClick() {
    // No recipient: the user chooses whom to write to.
    OpenUrl(Mail(QString(), QStringLiteral("Have a look at Quillmark"),
                 QStringLiteral("Quillmark keeps notes, files and links in one document: ") +
                     QString::fromLatin1(kWebSite)));
}

void TMainForm::Menu_MailingListClick() {
    OpenUrl(Page("/mailing-list"));
}

void TMainForm::Menu_WebsiteClick() {
    OpenUrl(Page(""));
}

void TMainForm::Menu_CheckVersionClick() {
    OpenUrl(Page("/download?version=1.51"));
}
